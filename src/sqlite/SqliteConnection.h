#pragma once

#include <memory>
#include <optional>

#include "engine/Connection.h"
#include "files/FileUseLock.h"
#include "sqlite/FileFormat.h"
#include "sqlite/SqliteStatement.h"

namespace engine {

// An SQLCipher file.
class SqliteConnection : public Connection {
public:
    // Opens the file with the key, in whichever format it has; `create` makes
    // a new file in the current format. Holds the file's use lock shared
    // unless `announceUse` is false (a caller that holds it exclusively) or
    // the file is new (nobody else knows it yet). A new file is made in
    // `newFormat` (a page-for-page copy must have its source's).
    SqliteConnection(const QString& path, const QString& key, bool readOnly, bool create, bool announceUse = true,
                     FileFormat newFormat = FileFormat::Current);
    ~SqliteConnection() override;

    const SqlDialect& sqlDialect() const override { return sqliteDialect; }
    bool updatable() const override;
    bool othersChanged() override;
    void watchChanges(const QString&) override { othersChanged(); }
    void setWaitForLocks(bool wait) override;
    std::unique_ptr<TextRows> queryTexts(const QString& sql) override;
    std::shared_ptr<TableStore> openTable(const QString& name) override;
    void execute(const QString& sql, const QVariantList& params = {}) override;
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {}) override;

    void begin() override;

    sqlite3* handle() const { return m_db; }
    FileFormat format() const { return m_format; }
    // Opens the file anew with its new key, after someone else changed it or
    // replaced the file; throws ErrNotADatabase when the key does not open it.
    // Statements prepared on the old handle are prepared again.
    void reopen(const QString& key);
    // Counts the openings, so a table's statements know to follow.
    int opening() const { return m_opening; }

    // Statements that read a list's keys, given back by a reader that stopped (or read them all) for the next
    // reader of the same keys: the window's list after the open ahead read its first screen, or the list read
    // anew after others' changes. Preparing one parses the sort expression, most of the cost of a short read.
    // Held by the connection; a reader keeps only a weak link, as it may outlive it.
    class KeyStatements {
    public:
        explicit KeyStatements(sqlite3* db) : m_db(db) {}
        // The statement of `sql`, reset, if one was given back; else an invalid one.
        Statement take(const QByteArray& sql);
        // Keeps `statement`, reset, unless it was prepared on an earlier handle of the file.
        void giveBack(const QByteArray& sql, Statement statement);

    private:
        friend class SqliteConnection;
        sqlite3* m_db;
        std::vector<std::pair<QByteArray, Statement>> m_kept;
    };
    std::weak_ptr<KeyStatements> keyStatements() const { return m_keyStatements; }

private:
    // Opens and keys the file for one format and reads its schema; false when
    // the key does not open it in that format.
    bool tryOpen(const QByteArray& file, int flags, const QByteArray& key, FileFormat format);
    // The format the file's size allows first, then the other; false when neither opens it.
    bool openInEitherFormat(const QByteArray& file, int flags, const QByteArray& key);

    sqlite3* m_db = nullptr;
    QString m_path;
    int m_flags = 0;
    int m_opening = 0;
    FileFormat m_format = FileFormat::Current;
    std::unique_ptr<FileUseLock> m_useLock;
    std::optional<qint64> m_dataVersion; // the file's count of others' commits, as last seen
    std::shared_ptr<KeyStatements> m_keyStatements;

    // Statements with parameters, kept prepared: an import or a generated file runs one insert many times, and
    // preparing it takes milliseconds where triggers (the search index's) come with it.
    struct Kept {
        QString sql;
        std::unique_ptr<Statement> statement;
        bool inUse = false; // run again from inside itself (a wait for a lock that lets events through)
    };
    std::vector<Kept> m_kept;
    // Runs `use` on the statement of `sql` with `params` bound, reset afterwards.
    void withStatement(const QString& sql, const QVariantList& params, const std::function<void(Statement&)>& use);
};

} // namespace engine
