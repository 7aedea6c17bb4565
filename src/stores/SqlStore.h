#pragma once

#include "crypto/FieldCipher.h"
#include "engine/Connection.h"
#include "engine/TableSql.h"
#include "engine/TableStore.h"

namespace engine {

// How a backend runs the statements of a table.
class SqlRunner {
public:
    virtual ~SqlRunner() = default;
    // Visits the rows of a query, integers as qint64 and texts as QString,
    // until the visitor returns false. A `long` query may be read in batches.
    virtual void query(const QString& sql, const QVariantList& params, const std::function<bool(Row&)>& visit,
                       bool isLong = false) = 0;
    // The keys a query lists in its first column, read without building rows:
    // every open reads all of them.
    virtual std::vector<RowId> readKeys(const QString& sql) = 0;
    // The same keys read in batches by one statement, which sees the table as
    // it was when it started; none where the backend cannot hold a statement open.
    virtual std::unique_ptr<KeyReader> stepKeys(const QString&) { return nullptr; }
    // Runs a statement; the number of rows it changed.
    virtual qint64 execute(const QString& sql, const QVariantList& params) = 0;
    // Runs an INSERT; the new row's key.
    virtual RowId insert(const QString& sql, const QVariantList& params) = 0;
    // The key the next new row gets, taken now; none where the backend hands it out only at the insert.
    virtual std::optional<RowId> reserveKey(const QString&, const QString&) { return std::nullopt; }
    virtual bool writable() const = 0;
    virtual Connection& connection() = 0;
};

// A table reached by key, with optimistic locking, on any backend: the
// statements come from TableSql, the running from the backend's SqlRunner.
class SqlStore : public TableStore {
public:
    // Where the connection holds a cipher for the table, the columns it
    // encrypts are stored encrypted, each value bound to its row and column.
    SqlStore(std::unique_ptr<SqlRunner> runner, const SqlDialect& dialect, const QString& table,
             std::vector<Column> columns);

    const std::vector<Column>& columns() const override { return m_sql.columns(); }
    int keyColumn() const override { return m_sql.keyColumn(); }
    bool writable() const override { return m_runner->writable(); }

    std::vector<RowId> keys(const std::vector<SortKey>& order) override;
    std::unique_ptr<KeyReader> readKeys(const std::vector<SortKey>& order) override;
    std::optional<Row> readRow(RowId id, bool withLongData) override;
    std::vector<std::optional<Row>> readRows(const std::vector<RowId>& ids) override;
    std::optional<QVariant> readValue(RowId id, int column) override;
    void update(RowId id, const Row& original, const ColumnValues& values) override;
    RowId insert(const ColumnValues& values) override;
    void remove(RowId id) override;
    void scanPrefix(int column, const QString& prefix,
                    const std::function<bool(RowId, const QString&)>& visit) override;

private:
    std::optional<Row> firstRow(const QString& sql, const QVariantList& params);
    // The stored values of row `id` in plain text; refuses a value that is not this row's and column's.
    // The connection's cipher for the table, asked each time: a new company password replaces it.
    std::shared_ptr<const FieldCipher> cipher() const { return m_runner->connection().cipher(m_table); }
    void decryptRow(const FieldCipher* cipher, Row& row, RowId id) const;
    // The label the entry's encrypted values are bound to (FieldCipher::entryLabel).
    QString labelOf(const FieldCipher& cipher, const Row& row) const;
    QVariant decrypted(const FieldCipher* cipher, const QVariant& stored, RowId id, int column,
                       const QString& label) const;
    QVariant encrypted(const FieldCipher* cipher, const QVariant& plain, RowId id, int column,
                       const QString& label) const;
    // Inside a write transaction: runs the change of row `id` (an UPDATE or
    // DELETE of it) and keeps the row's stored version in the history first;
    // the rows the change touched.
    qint64 changeKeepingVersion(RowId id, const QString& action, const QString& change, const QVariantList& params);
    // The history table is there, made if the table has none yet, and on a
    // server this user may write it; else a message for the administrator.
    void prepareHistory();

    std::unique_ptr<SqlRunner> m_runner;
    TableSql m_sql;
    QString m_table;
    QString m_recordVersion;
    bool m_historyReady = false; // seen after a commit; a rolled-back CREATE is asked again
};

} // namespace engine
