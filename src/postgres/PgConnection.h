#pragma once

#include <QElapsedTimer>
#include <QSet>
#include <libpq-fe.h>
#include <map>

#include "engine/Connection.h"
#include "postgres/PgAddress.h"

namespace engine {

// A result of libpq, freed with its scope.
class PgResult {
public:
    explicit PgResult(PGresult* r = nullptr) : m_r(r) {}
    ~PgResult() { PQclear(m_r); }
    PgResult(PgResult&& o) noexcept : m_r(o.m_r) { o.m_r = nullptr; }
    PgResult& operator=(PgResult&& o) noexcept {
        std::swap(m_r, o.m_r);
        return *this;
    }
    PgResult(const PgResult&) = delete;
    PgResult& operator=(const PgResult&) = delete;
    PGresult* get() const { return m_r; }
    int rows() const { return PQntuples(m_r); }
    int columns() const { return PQnfields(m_r); }
    bool isNull(int row, int col) const { return PQgetisnull(m_r, row, col); }
    QString text(int row, int col) const {
        return QString::fromUtf8(PQgetvalue(m_r, row, col), PQgetlength(m_r, row, col));
    }
    qint64 integer(int row, int col) const { return QByteArray(PQgetvalue(m_r, row, col)).toLongLong(); }
    // Integers as qint64, everything else as text, NULL as an invalid QVariant.
    QVariant value(int row, int col) const;

private:
    PGresult* m_r;
};

// A database on a PostgreSQL server, reached with libpq; values always go as
// bound parameters.
class PgConnection : public Connection {
public:
    explicit PgConnection(const QString& uri);
    ~PgConnection() override;

    // After a failed reconnect, calls within this time fail at once instead of
    // waiting for the server again: one user action waits once.
    static constexpr int reconnectHoldOffMs = 300;

    const SqlDialect& sqlDialect() const override { return postgresDialect; }
    bool updatable() const override { return true; }
    std::shared_ptr<TableStore> openTable(const QString& name) override;
    // In the tables' schema, a trusted plain table; a table from before the
    // schema is found where it was.
    bool hasTable(const QString& name) override;
    QStringList refusedObjects() override;
    QString transportWarning() override;
    QString qualified(const QString& name) const override;
    QString schema() const override { return m_schema; }
    bool isLocked(const QString& table) override;
    bool unlock(const QString& table, const QString& password) override;
    void adoptCipher(const QString& table, std::shared_ptr<const FieldCipher> cipher) override;
    std::shared_ptr<const FieldCipher> cipher(const QString& table) const override;
    void encryptAlso(const QString& table, const QString& column, int limit) override;
    bool fieldsMayBeEncrypted() const override { return true; }
    bool othersChanged() override;
    void watchChanges(const QString& table) override;
    void execute(const QString& sql, const QVariantList& params = {}) override;
    QList<QVariantList> query(const QString& sql, const QVariantList& params = {}) override;
    std::unique_ptr<TextRows> queryTexts(const QString& sql) override;
    // Nothing to roll back on a connection that was lost: the server did it.
    void rollback() override;

    // Runs one statement; throws the engine's error when the server refuses.
    PgResult run(const QString& sql, const QVariantList& params = {});
    PgResult runPrepared(const QByteArray& name, const QString& sql, const QVariantList& params);
    bool inTransaction() const;

private:
    void ensureConnected();
    enum class Presence { Missing, Refused, Trusted };
    Presence tableIn(const QString& schema, const QString& name);
    void settleSchema();
    PgResult checked(PgResult result);
    [[noreturn]] void fail(const PGresult* result);
    [[noreturn]] void connectionLost();

    ServerAddress m_address;
    QString m_schema;
    bool m_schemaSettled = false;
    QStringList m_refused; // objects of the tables' names that were not used, and why
    PGconn* m_conn = nullptr;
    QElapsedTimer m_lastReset; // running after a failed attempt to reconnect
    QSet<QByteArray> m_prepared;
    QString m_channel;            // the channel of the watched table's changes; empty: none watched
    bool m_missedChanges = false; // the connection was lost: what changed meanwhile is unknown
    std::map<QString, std::shared_ptr<const FieldCipher>> m_ciphers;
    std::map<QString, SecretKey> m_wrappings; // the keys the company passwords gave, for binding a key anew
};

std::unique_ptr<Connection> openServer(const QString& uri);

} // namespace engine
