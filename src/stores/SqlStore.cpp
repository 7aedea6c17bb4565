#include "stores/SqlStore.h"

#include "stores/RowLabel.h"

#include <QStringList>
#include <algorithm>
#include <unordered_map>

#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "stores/History.h"
#include "stores/KeyPages.h"
#include "stores/StoredValue.h"
#include "stores/TeamKey.h"

namespace engine {

SqlStore::SqlStore(std::unique_ptr<SqlRunner> runner, const SqlDialect& dialect, const QString& table,
                   std::vector<Column> columns)
    : m_runner(std::move(runner)), m_sql(dialect, table, std::move(columns)), m_table(table),
      m_recordVersion(history::recordStatement(dialect, table, m_sql.columns())) {}

void SqlStore::prepareHistory() {
    if (m_historyReady)
        return;
    Connection& connection = m_runner->connection();
    if (m_sql.dialect().keepsHistoryItself) {
        // The server writes the versions itself; a table whose server does not
        // yet takes no change, as it would not be kept.
        if (!connection.hasTable(history::tableName(m_table)) || !history::keptByServer(connection, m_table))
            throw EngineError(ErrReadOnly,
                              QStringLiteral("Die Änderung wird nicht gespeichert: der Server führt die früheren "
                                             "Fassungen der Tabelle „%1“ noch nicht. Der Administrator richtet "
                                             "das mit „lieferanten-admin create“ ein")
                                  .arg(m_table));
        return;
    }
    // A file made before the history gets it with its first change.
    if (!connection.hasTable(history::tableName(m_table)))
        for (const QString& statement : history::createStatements(connection, m_table, m_sql.columns()))
            m_runner->execute(statement, {});
}

qint64 SqlStore::changeKeepingVersion(RowId id, const QString& action, const QString& change,
                                      const QVariantList& params) {
    if (!history::keepingVersions())
        return m_runner->execute(change, params);
    prepareHistory();
    if (!m_sql.dialect().keepsHistoryItself)
        m_runner->execute(m_recordVersion, history::keptAs(action) << id);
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

QString SqlStore::labelOf(const FieldCipher& cipher, const Row& row) const {
    return rowLabel(cipher, m_sql.columns(), m_sql.keyColumn(), row);
}

QVariant SqlStore::decrypted(const FieldCipher* cipher, const QVariant& stored, RowId id, int column,
                             const QString& label) const {
    // Where a value does not decrypt, a new key from the administrator is the likelier reason.
    return decryptedValue(cipher, stored, id, m_sql.columns()[size_t(column)].name, label, false,
                          [&] { requireCurrentKey(m_runner->connection(), m_table, *cipher); });
}

QVariant SqlStore::encrypted(const FieldCipher* cipher, const QVariant& plain, RowId id, int column,
                             const QString& label) const {
    return encryptedValue(cipher, plain, id, m_sql.columns()[size_t(column)].name, label);
}

void SqlStore::decryptRow(const FieldCipher* cipher, Row& row, RowId id) const {
    if (!cipher)
        return;
    const QString label = labelOf(*cipher, row);
    for (int c = 0; c < int(row.size()); ++c)
        row[size_t(c)] = decrypted(cipher, row[size_t(c)], id, c, label);
}

std::optional<Row> SqlStore::readRow(RowId id, bool withLongData) {
    std::optional<Row> row = firstRow(m_sql.row(withLongData), {id});
    if (row) {
        m_sql.refuseOversized(*row, id);
        decryptRow(cipher().get(), *row, id);
    }
    return row;
}

std::vector<std::optional<Row>> SqlStore::readRows(const std::vector<RowId>& ids) {
    std::vector<std::optional<Row>> rows(ids.size());
    const std::shared_ptr<const FieldCipher> key = cipher();
    const int keyColumn = m_sql.keyColumn();
    for (size_t from = 0; from < ids.size(); from += TableSql::rowsAtOnce) {
        const size_t to = std::min(ids.size(), from + TableSql::rowsAtOnce);
        // Always as many keys as the statement takes, the last repeated: one statement for every batch.
        QVariantList params;
        for (size_t i = from; i < from + TableSql::rowsAtOnce; ++i)
            params << ids[std::min(i, to - 1)];
        std::unordered_map<RowId, Row> read;
        m_runner->query(m_sql.rows(), params, [&read, keyColumn](Row& row) {
            const RowId id = RowId(row[size_t(keyColumn)].toLongLong());
            read.emplace(id, std::move(row));
            return true;
        });
        for (size_t i = from; i < to; ++i) {
            const auto found = read.find(ids[i]);
            if (found == read.end())
                continue;
            rows[i] = found->second; // a key asked twice gets its row twice
            // A screen of the list shows a value too long for its field as empty;
            // the entry itself is refused when it is shown.
            rows[i]->pop_back();
            decryptRow(key.get(), *rows[i], ids[i]);
        }
    }
    return rows;
}

std::optional<QVariant> SqlStore::readValue(RowId id, int column) {
    const std::shared_ptr<const FieldCipher> key = cipher();
    if (key && key->encrypts(m_sql.columns()[size_t(column)].name)) {
        // Its label lies in the other fields of the entry.
        std::optional<Row> row = readRow(id, true);
        if (!row)
            return std::nullopt;
        return (*row)[size_t(column)];
    }
    std::optional<Row> row = firstRow(m_sql.value(column), {id});
    if (!row)
        return std::nullopt;
    m_sql.refuseOversized(*row, id);
    return row->front();
}

void SqlStore::update(RowId id, const Row& original, const ColumnValues& values) {
    if (values.empty())
        return;
    // The write lock (the row's, on a server) is held from the test to the write.
    WriteTransaction tx(m_runner->connection());
    // The key is held before the row: a new key waits for this save, or this
    // save sees the new key and refuses, never writing with the old one.
    const std::shared_ptr<const FieldCipher> key = cipher();
    guardEncryptedWrite(m_runner->connection(), m_table, m_sql.columns()[size_t(m_sql.keyColumn())].name, key.get(),
                        id);
    std::optional<Row> now = firstRow(m_sql.lockedRow(), {id});
    if (!now)
        throwRecordDeleted();
    m_sql.refuseOversized(*now, id);
    decryptRow(key.get(), *now, id);
    if (*now != original)
        throwWriteConflict();
    // The entry as it will be: a changed label (its company) encrypts every encrypted field anew.
    Row next = *now;
    for (const auto& [column, value] : values)
        next[size_t(column)] = value;
    const bool relabelled = key && labelOf(*key, next) != labelOf(*key, *now);
    std::vector<int> columns;
    for (const auto& [column, value] : values)
        columns.push_back(column);
    if (relabelled)
        for (int c = 0; c < int(next.size()); ++c)
            if (key->encrypts(m_sql.columns()[size_t(c)].name) &&
                std::find(columns.begin(), columns.end(), c) == columns.end())
                columns.push_back(c);
    const QString label = key ? labelOf(*key, next) : QString();
    QVariantList params;
    for (const int column : columns)
        params << encrypted(key.get(), next[size_t(column)], id, column, label);
    params << id;
    changeKeepingVersion(id, history::changed, m_sql.update(columns), params);
    tx.commit();
    m_historyReady = m_historyReady || history::keepingVersions();
}

RowId SqlStore::insert(const ColumnValues& values) {
    WriteTransaction tx(m_runner->connection());
    std::vector<int> columns;
    QVariantList params;
    // An encrypted value is bound to its row's key, so the key is taken first.
    const std::shared_ptr<const FieldCipher> cipher = this->cipher();
    std::optional<RowId> key;
    guardEncryptedWrite(m_runner->connection(), m_table, m_sql.columns()[size_t(m_sql.keyColumn())].name, cipher.get(),
                        std::nullopt);
    if (cipher) {
        key = m_runner->reserveKey(m_table, m_sql.columns()[size_t(m_sql.keyColumn())].name);
        columns.push_back(m_sql.keyColumn());
        params << *key;
    }
    Row entry(m_sql.columns().size());
    for (const auto& [column, value] : values)
        entry[size_t(column)] = value;
    const QString label = cipher ? labelOf(*cipher, entry) : QString();
    for (const auto& [column, value] : values) {
        if (key && column == m_sql.keyColumn())
            continue;
        columns.push_back(column);
        params << (key ? encrypted(cipher.get(), value, *key, column, label) : value);
    }
    const RowId id = m_runner->insert(m_sql.insert(columns), params);
    tx.commit();
    return id;
}

void SqlStore::remove(RowId id) {
    WriteTransaction tx(m_runner->connection());
    if (changeKeepingVersion(id, history::deleted, m_sql.remove(), {id}) == 0)
        throwRecordDeleted();
    tx.commit();
    m_historyReady = m_historyReady || history::keepingVersions();
}

void SqlStore::scanPrefix(int column, const QString& prefix, const std::function<bool(RowId, const QString&)>& visit) {
    // Where folding keeps every case of the prefix, only its range of the sort key is read.
    const bool ranged = sortFoldCoversCase(prefix);
    QVariantList params;
    if (ranged) {
        const QString low = QString::fromUtf8(sortFold(prefix));
        params << low << low + QString::fromUcs4(U"\U0010FFFF"); // above every text that starts with `low`
    }
    m_runner->query(
        m_sql.prefixScan(column, ranged), params,
        [&visit](Row& row) { return visit(RowId(row[0].toLongLong()), row[1].toString()); }, true);
}

} // namespace engine
