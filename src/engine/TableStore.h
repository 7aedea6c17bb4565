#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/Column.h"
#include "engine/SortSpec.h"

namespace engine {

using RowId = qint32;
using ColumnValues = std::vector<std::pair<int, QVariant>>;

// The keys of a table in an order, read a batch at a time, so the first rows
// can show before the last key is read.
class KeyReader {
public:
    virtual ~KeyReader() = default;
    // Appends up to `max` keys; false once the last key was read.
    virtual bool read(std::vector<RowId>& keys, int max) = 0;
};

// What a recordset needs of the storage behind it: one table, reached by key.
// The file backend implements it over SQLCipher; a server backend can stand
// behind the same recordset.
class TableStore {
public:
    virtual ~TableStore() = default;

    virtual const std::vector<Column>& columns() const = 0;
    virtual int keyColumn() const = 0;
    virtual bool writable() const = 0;

    // The keys of all rows, in the given order (ties by key), or in storage order.
    virtual std::vector<RowId> keys(const std::vector<SortKey>& order) = 0;
    // The same keys in batches; a reader holds the file's read lock until it
    // has read the last key or is dropped.
    virtual std::unique_ptr<KeyReader> readKeys(const std::vector<SortKey>& order) = 0;
    // The row as stored now; long-data columns stay null unless asked for.
    virtual std::optional<Row> readRow(RowId id, bool withLongData) = 0;
    virtual std::optional<QVariant> readValue(RowId id, int column) = 0;
    // Several rows at once, long data left null: one for each key, in the
    // keys' order, empty for a row that is gone.
    virtual std::vector<std::optional<Row>> readRows(const std::vector<RowId>& ids) = 0;

    // Writes the values if the row still holds `original`; refuses otherwise
    // (3167 when the row is gone, 3197 when it was changed).
    virtual void update(RowId id, const Row& original, const ColumnValues& values) = 0;
    virtual RowId insert(const ColumnValues& values) = 0;
    // Refuses with 3167 when the row is gone already.
    virtual void remove(RowId id) = 0;

    // Visits, in sort order of the column, every row whose text could begin
    // with the prefix ignoring case (a superset of the matches); stops when
    // the visitor returns false.
    virtual void scanPrefix(int column, const QString& prefix,
                            const std::function<bool(RowId, const QString&)>& visit) = 0;
};

} // namespace engine
