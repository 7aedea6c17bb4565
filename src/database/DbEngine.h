#pragma once

#include <QString>
#include <memory>

#include "engine/Connection.h"
#include "stores/Recordset.h"

struct sqlite3;

namespace engine {

// Why the engine could not come up at all; the start-up names each in its own words.
class EngineUnavailable : public std::runtime_error {
public:
    enum Kind { LibraryMissing, Unusable, PlatformInit };
    EngineUnavailable(Kind kind, const QString& detail);
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Database {
public:
    Database(std::unique_ptr<Connection> connection, QString name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    QString name() const { return m_name; }
    bool updatable() const;
    std::unique_ptr<Recordset> openRecordset(const QString& name, int lockType = dbOptimistic);
    // SQL for the companion tool and tests, with parameters $1, $2, ...
    void execute(const QString& sql, const QVariantList& params = {});
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {});
    Connection& connection() const;
    void close();
    // The file's SQLite handle; null on a server.
    sqlite3* handle() const;
    // Opens the file anew under its new key, after someone else changed it.
    void reopenFile(const QString& key);

private:
    std::unique_ptr<Connection> m_connection;
    QString m_name;
};

struct OpenOptions {
    bool readOnly = false;
    bool exclusive = false; // no other program may open the file meanwhile
};

// Opens a database file with its key (the built-in one or a company
// password), or a server database at a "postgresql://" address, where the key
// is not used. The key goes to the file's cipher and nowhere else.
std::unique_ptr<Database> openDatabase(const QString& path, const QString& key, OpenOptions options = {});
// Makes a new, empty, encrypted file; refuses to touch an existing one. On
// a server address: connects to the (existing) server database.
std::unique_ptr<Database> createDatabase(const QString& path, const QString& key);

class DbEngine {
public:
    // Brings the engine up; throws EngineUnavailable when it cannot serve.
    DbEngine();
    virtual ~DbEngine() = default;

    // The version of the encryption library, for the start-up check.
    static QString cipherVersion();
};

} // namespace engine
