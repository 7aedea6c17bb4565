#pragma once

#include "stores/SqlStore.h"

namespace engine {

// The keys in an order of one column, read page by page, each page one
// bounded query that starts after the last key of the page before: a start
// over a network costs one round trip, not the whole table. Each page sees
// the table as it is then, so a key that moved behind the pages read comes
// again; it is kept once.
class KeyPages : public KeyReader {
public:
    KeyPages(SqlRunner& runner, const TableSql& sql, SortKey key);
    bool read(std::vector<RowId>& keys, int max) override;

private:
    bool seenBefore(RowId id);

    SqlRunner& m_runner;
    const TableSql& m_sql;
    SortKey m_key;
    QString m_first, m_afterValue, m_afterNull;
    bool m_started = false;
    QVariant m_lastValue;
    RowId m_lastKey = 0;
    std::vector<bool> m_seen;
};

} // namespace engine
