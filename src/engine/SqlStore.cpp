#include "SqlStore.h"

#include "EngineError.h"
#include "History.h"
#include "KeyPages.h"
#include "SortFold.h"

namespace engine {

SqlStore::SqlStore(std::unique_ptr<SqlRunner> runner, const SqlDialect& dialect, const QString& table,
                   std::vector<Column> columns)
    : m_runner(std::move(runner)), m_sql(dialect, table, std::move(columns)), m_table(table),
      m_recordVersion(history::recordStatement(dialect, table, m_sql.columns())) {}

namespace {
bool onServer(const SqlDialect& dialect) { return dialect.name == QLatin1String("postgresql"); }
} // namespace

void SqlStore::prepareHistory() {
    if (m_historyReady)
        return;
    const QString history = history::tableName(m_table);
    // A change is only stored with its version; where the server does not
    // let this user keep it, the message says what the administrator does.
    // (A file that cannot be written says so in its own words.)
    const bool server = onServer(m_sql.dialect());
    if (!m_runner->connection().hasTable(history)) {
        try {
            for (const QString& statement : history::createStatements(m_sql.dialect(), m_table, m_sql.columns()))
                m_runner->execute(statement, {});
        } catch (const EngineError& e) {
            if (!server || e.number() != ErrReadOnly)
                throw;
            throw EngineError(ErrReadOnly, QStringLiteral("Die Änderung wird nicht gespeichert: die Tabelle „%1“ für "
                                                          "die früheren Fassungen fehlt, und dieser Benutzer darf sie "
                                                          "nicht anlegen. Der Administrator legt sie mit "
                                                          "„lieferanten-admin create“ an")
                                               .arg(history));
        }
        return;
    }
    if (!server)
        return;
    const QString mayWrite = QStringLiteral("SELECT has_table_privilege($1::text, 'INSERT')::int");
    if (m_runner->connection().query(mayWrite, {quoteIdentifier(history)}).value(0).value(0).toInt() == 0)
        throw EngineError(ErrReadOnly,
                          QStringLiteral("Die Änderung wird nicht gespeichert: dieser Benutzer darf in die "
                                         "Tabelle „%1“ der früheren Fassungen nicht schreiben. Der "
                                         "Administrator gibt ihm das Recht (GRANT SELECT, INSERT)")
                              .arg(history));
}

qint64 SqlStore::changeKeepingVersion(RowId id, const QString& action, const QString& change,
                                      const QVariantList& params) {
    if (!history::kept())
        return m_runner->execute(change, params);
    prepareHistory();
    const QVariantList version{action, history::nowUtc(), history::userName(), history::hostName(), id};
    if (onServer(m_sql.dialect())) {
        // One round trip for both: the statement's parts all read the row as
        // it was before the change.
        const QString both =
            QStringLiteral("WITH \"Fassung\" AS (%1) %2")
                .arg(history::recordStatement(m_sql.dialect(), m_table, m_sql.columns(), int(params.size()) + 1),
                     change);
        return m_runner->execute(both, params + version);
    }
    m_runner->execute(m_recordVersion, version);
    return m_runner->execute(change, params);
}

std::optional<Row> SqlStore::firstRow(const QString& sql, const QVariantList& params) {
    std::optional<Row> found;
    m_runner->query(sql, params, [&found](Row& row) {
        found = std::move(row);
        return false;
    });
    return found;
}

std::vector<RowId> SqlStore::keys(const std::vector<SortKey>& order) { return m_runner->readKeys(m_sql.keys(order)); }

namespace {

// Keys read by one query, handed out as one batch.
class AllKeys : public KeyReader {
public:
    explicit AllKeys(std::vector<RowId> keys) : m_keys(std::move(keys)) {}
    bool read(std::vector<RowId>& keys, int) override {
        keys.insert(keys.end(), m_keys.begin(), m_keys.end());
        m_keys.clear();
        return false;
    }

private:
    std::vector<RowId> m_keys;
};

} // namespace

std::unique_ptr<KeyReader> SqlStore::readKeys(const std::vector<SortKey>& order) {
    if (auto stepped = m_runner->stepKeys(m_sql.keys(order)))
        return stepped;
    if (TableSql::pageable(order))
        return std::make_unique<KeyPages>(*m_runner, m_sql, order.front());
    return std::make_unique<AllKeys>(keys(order));
}

std::optional<Row> SqlStore::readRow(RowId id, bool withLongData) { return firstRow(m_sql.row(withLongData), {id}); }

std::optional<QVariant> SqlStore::readValue(RowId id, int column) {
    std::optional<Row> row = firstRow(m_sql.value(column), {id});
    if (!row)
        return std::nullopt;
    return row->front();
}

void SqlStore::update(RowId id, const Row& original, const ColumnValues& values) {
    if (values.empty())
        return;
    // The write lock (the row's, on a server) is held from the test to the write.
    WriteTransaction tx(m_runner->connection());
    const std::optional<Row> now = firstRow(m_sql.lockedRow(), {id});
    if (!now)
        throwRecordDeleted();
    if (*now != original)
        throwWriteConflict();
    std::vector<int> columns;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns.push_back(column);
        params << value;
    }
    params << id;
    changeKeepingVersion(id, history::changed, m_sql.update(columns), params);
    tx.commit();
    m_historyReady = m_historyReady || history::kept();
}

RowId SqlStore::insert(const ColumnValues& values) {
    std::vector<int> columns;
    QVariantList params;
    for (const auto& [column, value] : values) {
        columns.push_back(column);
        params << value;
    }
    WriteTransaction tx(m_runner->connection());
    const RowId id = m_runner->insert(m_sql.insert(columns), params);
    tx.commit();
    return id;
}

void SqlStore::remove(RowId id) {
    WriteTransaction tx(m_runner->connection());
    if (changeKeepingVersion(id, history::deleted, m_sql.remove(), {id}) == 0)
        throwRecordDeleted();
    tx.commit();
    m_historyReady = m_historyReady || history::kept();
}

void SqlStore::scanPrefix(int column, const QString& prefix, const std::function<bool(RowId, const QString&)>& visit) {
    // Where folding keeps every case of the prefix, only its range of the sort key is read.
    const bool ranged = sortFoldCoversCase(prefix);
    QVariantList params;
    int checks = 0;
    if (ranged) {
        const QString low = QString::fromUtf8(sortFold(prefix));
        params << low << low + QString::fromUcs4(U"\U0010FFFF"); // above every text that starts with `low`
        // The range also holds the rows that have u where the prefix has ü, ß
        // where it has s, and so on: the places where folding merges letters
        // are checked by the file or server, so those rows are not read at all.
        for (int i = 0; i < prefix.size(); ++i) {
            const auto forms = sortFoldMergedForms(prefix[i]);
            if (forms) {
                params << qint64(i + 1) << QString(forms->first) << QString(forms->second);
                ++checks;
            }
        }
    }
    m_runner->query(
        m_sql.prefixScan(column, ranged, checks), params,
        [&visit](Row& row) { return visit(RowId(row[0].toLongLong()), row[1].toString()); }, true);
}

} // namespace engine
