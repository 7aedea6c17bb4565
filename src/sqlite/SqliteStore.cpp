#include "sqlite/SqliteStore.h"

#include <map>

#include "sqlite/SqliteConnection.h"
#include "sqlite/SqliteStatement.h"
#include "stores/SqlStore.h"

namespace engine {

namespace {

// Steps one statement over the keys, a batch at a time. While it is open the
// file's read lock is held, so every batch comes from the same version of the
// table. After a failure it starts again behind the keys already handed out.
// Its statement comes from, and goes back to, the connection's key statements.
class SteppedKeys : public KeyReader {
public:
    SteppedKeys(SqliteConnection& connection, const QString& sql)
        : m_db(connection.handle()), m_kept(connection.keyStatements()), m_sql(sql.toUtf8()) {}
    ~SteppedKeys() override { giveBack(); }

    bool read(std::vector<RowId>& keys, int max) override {
        // A statement is missing on the first read and after a failure; a kept one is tried before
        // a new one is prepared.
        if (!m_statement.valid()) {
            if (const auto kept = m_kept.lock())
                m_statement = kept->take(m_sql);
            if (!m_statement.valid())
                m_statement = Statement(m_db, m_sql.constData());
            // Example: after 250 keys were handed out and a step failed, the next read prepares
            // again and skips the first 250 rows, so no key reaches the caller twice.
            m_skip = m_handedOut;
        }
        try {
            // n counts only keys handed out, not skipped rows; with max of 0 or less nothing is
            // stepped and true is returned.
            for (int n = 0; n < max;) {
                if (!m_statement.step()) {
                    // At the end of the rows the statement goes back at once rather than in the
                    // destructor, and false tells the caller nothing more follows.
                    giveBack();
                    return false;
                }
                if (m_skip > 0) {
                    --m_skip;
                    continue;
                }
                keys.push_back(RowId(m_statement.columnInt(0)));
                ++m_handedOut;
                ++n;
            }
        } catch (...) {
            m_statement = Statement();
            throw;
        }
        return true;
    }

private:
    void giveBack() {
        if (const auto kept = m_kept.lock())
            kept->giveBack(m_sql, std::move(m_statement));
        // If the KeyStatements still exist the statement was moved out and this assigns an empty
        // one; if they are gone it finalizes the statement here.
        m_statement = Statement(); // finalized, where nobody took it
    }

    sqlite3* m_db;
    std::weak_ptr<SqliteConnection::KeyStatements> m_kept;
    QByteArray m_sql;
    Statement m_statement;
    qint64 m_handedOut = 0;
    qint64 m_skip = 0;
};

// Runs a table's statements on the file, each prepared once.
class SqliteRunner : public SqlRunner {
public:
    explicit SqliteRunner(SqliteConnection& connection)
        : m_connection(connection), m_db(connection.handle()), m_opening(connection.opening()) {}

    // The last parameter is not used. Visiting stops once visit returns false; the reset
    // afterwards readies the statement for its next use.
    void query(const QString& sql, const QVariantList& params, const std::function<bool(Row&)>& visit, bool) override {
        Statement& st = bound(sql, params);
        Row row;
        while (st.step()) {
            row.assign(size_t(st.columnCount()), QVariant());
            for (int i = 0; i < st.columnCount(); ++i)
                row[size_t(i)] = st.column(i);
            if (!visit(row))
                break;
        }
        st.reset();
    }

    std::vector<RowId> readKeys(const QString& sql) override {
        Statement& st = bound(sql, {});
        std::vector<RowId> ids;
        while (st.step())
            ids.push_back(RowId(st.columnInt(0)));
        st.reset();
        ids.shrink_to_fit();
        return ids;
    }

    std::unique_ptr<KeyReader> stepKeys(const QString& sql) override {
        follow();
        return std::make_unique<SteppedKeys>(m_connection, sql);
    }

    qint64 execute(const QString& sql, const QVariantList& params) override {
        Statement& st = bound(sql, params);
        st.step();
        st.reset();
        return sqlite3_changes(m_db);
    }

    RowId insert(const QString& sql, const QVariantList& params) override {
        execute(sql, params);
        return RowId(sqlite3_last_insert_rowid(m_db));
    }

    // sqlite3_db_readonly gives 1 for read-only and -1 when there is no "main" database; both
    // count as not writable here.
    bool writable() const override { return sqlite3_db_readonly(m_db, "main") == 0; }
    Connection& connection() override { return m_connection; }

private:
    // After the file was opened anew (its key changed), statements are prepared on the new handle.
    void follow() {
        // The kept statements were prepared on the handle of an earlier opening; clearing
        // finalizes them, and later ones are prepared on the current handle.
        if (m_opening == m_connection.opening())
            return;
        m_statements.clear();
        m_db = m_connection.handle();
        m_opening = m_connection.opening();
    }

    Statement& bound(const QString& sql, const QVariantList& params) {
        follow();
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, Statement(m_db, sql.toUtf8().constData())).first;
        Statement& st = it->second;
        // The reset also clears earlier bindings, so parameters beyond params.size() are NULL; the
        // values go to $1, $2, … in order.
        st.reset();
        for (int i = 0; i < int(params.size()); ++i)
            st.bind(i + 1, params[i]);
        return st;
    }

    SqliteConnection& m_connection;
    sqlite3* m_db;
    int m_opening;
    std::map<QString, Statement> m_statements;
};

} // namespace

std::shared_ptr<TableStore> openSqliteTable(SqliteConnection& connection, const QString& table) {
    const QByteArray sql = QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(table)).toUtf8();
    Statement info(connection.handle(), sql.constData());
    std::vector<Column> columns;
    while (info.step()) {
        // table_info's columns are cid, name, type, notnull, dflt_value and pk: a NULL default
        // becomes an empty string, and a nonzero pk marks a key column.
        const QString def = info.columnIsNull(4) ? QString() : info.columnText(4);
        columns.push_back(columnFromDeclaration(info.columnText(1), info.columnText(2), info.columnInt(5) != 0, def));
    }
    return std::make_shared<SqlStore>(std::make_unique<SqliteRunner>(connection), sqliteDialect, table,
                                      std::move(columns));
}

} // namespace engine
