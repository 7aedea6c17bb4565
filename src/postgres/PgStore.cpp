/*
 * Opens a table on a PostgreSQL server as a SqlStore. openPgTable reads the table's columns from
 * information_schema in ordinal order, turns each server type into a declared type, drops defaults
 * of generated columns, widens encrypted columns to the limits stored with the team key and checks
 * the UPDATE privilege. The SqlStore then runs its statements through PgRunner. Short reads go as
 * named prepared statements, and long reads go through a cursor fetched 200 rows at a time. Writes
 * and key reads go through PgConnection::run.
 */
#include "postgres/PgStore.h"

#include <QCryptographicHash>
#include <QHash>

#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "postgres/PgConnection.h"
#include "stores/SqlStore.h"
#include "stores/TeamKey.h"

namespace engine {

namespace {

// Maps an information_schema data type to the declaration that columnFromDeclaration reads. For
// example, ("character varying", "40") gives VARCHAR(40), and an empty length gives VARCHAR(255).
// integer and bigint both become INTEGER, and any type not listed here, such as numeric or date,
// falls back to MEMO like text.
QString declaredType(const QString& dataType, const QString& length) {
    if (dataType == QLatin1String("character varying") || dataType == QLatin1String("character"))
        return QStringLiteral("VARCHAR(%1)").arg(length.isEmpty() ? QStringLiteral("255") : length);
    if (dataType == QLatin1String("text"))
        return QStringLiteral("MEMO");
    if (dataType == QLatin1String("smallint"))
        return QStringLiteral("SMALLINT");
    if (dataType == QLatin1String("integer") || dataType == QLatin1String("bigint"))
        return QStringLiteral("INTEGER");
    return QStringLiteral("MEMO");
}

// Runs a table's statements on the server: reads as prepared statements,
// long reads through a cursor in batches, so a search that stops early reads little.
class PgRunner : public SqlRunner {
public:
    // The runner keeps only a reference to the connection, so the connection must outlive it;
    // writable comes from openPgTable's privilege check.
    PgRunner(PgConnection& connection, bool writable) : m_conn(connection), m_writable(writable) {}

    void query(const QString& sql, const QVariantList& params, const std::function<bool(Row&)>& visit,
               bool isLong) override {
        if (!isLong) {
            const PgResult r = m_conn.runPrepared(statementName(sql), sql, params);
            visitRows(r, visit);
            return;
        }
        // A cursor lives only inside a transaction, so the DECLARE, every FETCH and the CLOSE
        // share this one. A visitor that stops early still reaches the CLOSE and the commit.
        WriteTransaction tx(m_conn);
        // The cursor name is fixed, so while it is open, a second long read on the same connection
        // would be refused by the server. The params bind to the placeholders of the wrapped
        // query.
        m_conn.run(QStringLiteral("DECLARE lieferanten_suche NO SCROLL CURSOR FOR ") + sql, params);
        for (bool more = true; more;) {
            const PgResult r = m_conn.run(QStringLiteral("FETCH 200 FROM lieferanten_suche"));
            // The loop ends when the visitor returns false or a batch comes back short. With 450
            // rows the fetches return 200, 200 and 50, and the short third batch ends the loop;
            // with exactly 400 rows a fourth, empty fetch is needed.
            more = visitRows(r, visit) && r.rows() == 200;
        }
        m_conn.run(QStringLiteral("CLOSE lieferanten_suche"));
        tx.commit();
    }

    // Takes the first column of each row as a key; this statement runs unprepared and without
    // parameters.
    std::vector<RowId> readKeys(const QString& sql) override {
        const PgResult r = m_conn.run(sql);
        std::vector<RowId> ids;
        ids.reserve(size_t(r.rows()));
        for (int i = 0; i < r.rows(); ++i)
            ids.push_back(RowId(r.integer(i, 0)));
        return ids;
    }

    // PQcmdTuples gives the count of affected rows as text, which is empty for commands that
    // report no count; toLongLong turns that into 0.
    qint64 execute(const QString& sql, const QVariantList& params) override {
        return QByteArray(PQcmdTuples(m_conn.run(sql, params).get())).toLongLong();
    }

    // The insert statement has to return the new key in the first column of its first row.
    RowId insert(const QString& sql, const QVariantList& params) override {
        return RowId(m_conn.run(sql, params).integer(0, 0));
    }

    std::optional<RowId> reserveKey(const QString& table, const QString& keyColumn) override {
        // The dialect's reserveKey statement gets the qualified table name and the key column as
        // parameters and returns the key in row 0, column 0; this path never yields nullopt.
        return RowId(m_conn.run(m_conn.sqlDialect().reserveKey, {m_conn.qualified(table), keyColumn}).integer(0, 0));
    }

    bool writable() const override { return m_writable; }
    Connection& connection() override { return m_conn; }

private:
    // Each statement is prepared once per connection under a name of its own; the
    // names are kept, as every move reads a row through one.
    const QByteArray& statementName(const QString& sql) {
        auto it = m_names.find(sql);
        if (it == m_names.end())
            it = m_names.insert(sql, "q" + QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Md5).toHex());
        return *it;
    }

    // False when the visitor asked to stop.
    static bool visitRows(const PgResult& r, const std::function<bool(Row&)>& visit) {
        // One Row is reused for every result row; assign resets it to as many invalid values as
        // there are columns before each fill, so the next row overwrites what the visitor was
        // given.
        Row row;
        for (int i = 0; i < r.rows(); ++i) {
            row.assign(size_t(r.columns()), QVariant());
            for (int c = 0; c < r.columns(); ++c)
                row[size_t(c)] = r.value(i, c);
            if (!visit(row))
                return false;
        }
        return true;
    }

    PgConnection& m_conn;
    bool m_writable;
    QHash<QString, QByteArray> m_names;
};

} // namespace

std::shared_ptr<TableStore> openPgTable(PgConnection& connection, const QString& table) {
    // Every name and value typed, so that no operator another role made can take part.
    const PgResult info = connection.run(
        QStringLiteral("SELECT column_name::text, data_type::text, coalesce(character_maximum_length::text, ''), "
                       "coalesce(column_default::text, ''), is_identity::text FROM information_schema.columns "
                       "WHERE table_schema::text = $1::text AND table_name::text = $2::text "
                       "ORDER BY ordinal_position::integer"),
        {connection.schema(), table});
    // Encrypted columns are text on the server; their limits are those of the plain text.
    const std::optional<StoredTeamKey> stored = readTeamKey(connection, table);
    std::vector<Column> columns;
    for (int i = 0; i < info.rows(); ++i) {
        const QString def = info.text(i, 3);
        // A column counts as generated when it is an identity column or its default calls nextval,
        // as a serial's does; such a column gets no default.
        const bool generated = info.text(i, 4) == QLatin1String("YES") || def.startsWith(QLatin1String("nextval("));
        QString sqlDefault = generated ? QString() : def;
        // The server shows defaults with a cast, so the cast is cut off: 'abc'::character varying
        // leaves 'abc', and a default without "::" stays whole.
        const int cast = int(sqlDefault.indexOf(QLatin1String("::")));
        if (cast > 0)
            sqlDefault = sqlDefault.left(cast); // 'abc'::character varying
        QString declared = declaredType(info.text(i, 1), info.text(i, 2));
        // A column with a positive limit in the stored team key is declared VARCHAR of that limit
        // instead of its server type; a limit of 60 gives VARCHAR(60).
        if (stored && stored->columns.value(info.text(i, 0)) > 0)
            declared = QStringLiteral("VARCHAR(%1)").arg(stored->columns.value(info.text(i, 0)));
        columns.push_back(columnFromDeclaration(info.text(i, 0), declared, generated, sqlDefault));
    }
    // The boolean read as text is "t" only when the current role may update the table; any other
    // text makes the store read-only.
    const bool writable =
        connection
            .run(QStringLiteral("SELECT pg_catalog.has_table_privilege(c.oid, 'UPDATE') FROM pg_catalog.pg_class c "
                                "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
                                "WHERE n.nspname = $1 AND c.relname = $2"),
                 {connection.schema(), table})
            .text(0, 0) == QLatin1String("t");
    // The SqlStore takes ownership of the runner and uses the same dialect as the connection.
    return std::make_shared<SqlStore>(std::make_unique<PgRunner>(connection, writable), postgresDialect, table,
                                      std::move(columns));
}

} // namespace engine
