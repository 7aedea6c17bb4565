/*
 * Declares the PostgreSQL TableStore. The constructor reads the table's layout once and the
 * accessors return what it found, while reads and writes go to the server through the given
 * connection.
 */
#pragma once

#include "ReadSql.h"
#include "TableStore.h"

namespace engine {

class PgConnection;

// A table on a PostgreSQL server, in the same order and with the same
// optimistic locking as on a file.
class PgStore : public TableStore {
public:
    PgStore(PgConnection& connection, const QString& table);

    const std::vector<Column>& columns() const override { return m_columns; }
    int keyColumn() const override { return m_key; }
    bool writable() const override { return m_writable; }

    std::vector<RowId> keys(const std::vector<SortKey>& order) override;
    std::optional<Row> readRow(RowId id, bool withLongData) override;
    std::optional<QVariant> readValue(RowId id, int column) override;
    void update(RowId id, const Row& original, const ColumnValues& values) override;
    RowId insert(const ColumnValues& values) override;
    void remove(RowId id) override;
    void scanPrefix(int column, const QString& prefix,
                    const std::function<bool(RowId, const QString&)>& visit) override;

private:
    QString quoted(int column) const;
    QString sortExpression(int column) const;
    Row rowFrom(const class PgResult& r, int row) const;

    // Held by reference, so the connection must outlive the store.
    PgConnection& m_conn;
    QString m_table;
    // The table name quoted once, for use in every statement.
    QString m_tableSql;
    std::vector<Column> m_columns;
    // Index of the key column in m_columns, set by the constructor.
    int m_key = -1;
    bool m_writable = true;
    // Read statements built by the constructor for readRow and readValue.
    ReadSql m_read;
};

} // namespace engine
