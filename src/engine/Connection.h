#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

#include "crypto/FieldCipher.h"
#include "engine/TableSql.h"
#include "engine/TableStore.h"
#include "engine/TextRows.h"

namespace engine {

// One open database of a backend: the file engine or a server.
class Connection {
public:
    virtual ~Connection() = default;
    virtual const SqlDialect& sqlDialect() const = 0;
    virtual bool updatable() const = 0;
    virtual std::shared_ptr<TableStore> openTable(const QString& name) = 0;
    virtual bool hasTable(const QString& name) {
        return query(sqlDialect().tableExists, {name}).value(0).value(0).toInt() > 0;
    }
    // The table's name as a statement that creates it names it: with its schema on a server.
    virtual QString qualified(const QString& name) const { return quoteIdentifier(name); }
    // What a server holds under the tables' names but the program refused to use, and why.
    virtual QStringList refusedObjects() { return {}; }
    // Empty when nobody between here and the server can read along; else the warning.
    virtual QString transportWarning() { return {}; }
    // Where the tables are, on a server; empty on a file.
    virtual QString schema() const { return {}; }
    // A server table whose fields the program encrypts opens only with the
    // company password: whether it still needs it, and whether `password` opens it.
    virtual bool isLocked(const QString&) { return false; }
    virtual bool unlock(const QString&, const QString&) { return true; }
    // Whether the program may have encrypted fields of a table itself (on a server).
    virtual bool fieldsMayBeEncrypted() const { return false; }
    // The cipher of an unlocked table; null where the fields are stored as they are.
    virtual std::shared_ptr<const FieldCipher> cipher(const QString&) const { return nullptr; }
    // After this connection gave a table a new key itself: it reads and writes with that one.
    virtual void adoptCipher(const QString&, std::shared_ptr<const FieldCipher>) {}
    // Inside the caller's transaction, on an unlocked table: its key lists
    // `column` (limit in characters of the plain text; 0: none) among the
    // encrypted ones, and this connection encrypts it from now on.
    virtual void encryptAlso(const QString& table, const QString& column, int limit);

    // Whether another user committed a change since the last call (the first
    // call: no). Cheap enough to ask every second: a file compares a counter,
    // a server looks only at what it already sent (see watchChanges).
    virtual bool othersChanged() { return false; }
    // On a server: to be told of every change to `table`, which its change
    // trigger announces; after a lost connection, on reconnect.
    virtual void watchChanges(const QString&) {}
    // Whether a statement waits a few seconds for another user's lock (the
    // default) or fails at once: what runs by itself in the background never
    // holds the window for a colleague's long write.
    virtual void setWaitForLocks(bool) {}

    // SQL with parameters $1, $2, ... (each used once, in order).
    virtual void execute(const QString& sql, const QVariantList& params = {}) = 0;
    virtual QList<QVariantList> query(const QString& sql, const QVariantList& params = {}) = 0;
    // The same rows as text, for reading a whole table at once.
    virtual std::unique_ptr<TextRows> queryTexts(const QString& sql) {
        return std::make_unique<CopiedTextRows>(query(sql));
    }
    // A write transaction: on a file it takes the write lock at once.
    virtual void begin() { execute(sqlDialect().beginWrite); }
    void commit() { execute(QStringLiteral("COMMIT")); }
    virtual void rollback() { execute(QStringLiteral("ROLLBACK")); }
};

// Inside it the connection does not wait for another user's lock.
class NoLockWait {
public:
    explicit NoLockWait(Connection& connection) : m_connection(connection) { m_connection.setWaitForLocks(false); }
    ~NoLockWait() { m_connection.setWaitForLocks(true); }
    NoLockWait(const NoLockWait&) = delete;
    NoLockWait& operator=(const NoLockWait&) = delete;

private:
    Connection& m_connection;
};

// Rolls back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& c) : m_c(c) { m_c.begin(); }
    ~WriteTransaction() {
        if (!m_done) {
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        m_c.commit();
        m_done = true;
    }

private:
    Connection& m_c;
    bool m_done = false;
};

bool isServerAddress(const QString& path);

} // namespace engine
