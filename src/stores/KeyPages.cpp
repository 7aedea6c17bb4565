#include "stores/KeyPages.h"

namespace engine {

namespace {
// Keys above this are not remembered (they would need too large a map); such tables are rare.
constexpr RowId largestRemembered = 1 << 26;
} // namespace

KeyPages::KeyPages(SqlRunner& runner, const TableSql& sql, SortKey key)
    : m_runner(runner), m_sql(sql), m_key(key), m_first(sql.keyPage(key, TableSql::PageStart::First)),
      m_afterValue(sql.keyPage(key, TableSql::PageStart::AfterValue)),
      m_afterNull(sql.keyPage(key, TableSql::PageStart::AfterNull)) {}

bool KeyPages::seenBefore(RowId id) {
    if (id < 0 || id > largestRemembered)
        return false;
    if (size_t(id) >= m_seen.size())
        m_seen.resize(std::max(size_t(id) + 1, m_seen.size() * 2));
    const bool seen = m_seen[size_t(id)];
    m_seen[size_t(id)] = true;
    return seen;
}

bool KeyPages::read(std::vector<RowId>& keys, int max) {
    QVariantList params{qint64(max)};
    const QString* sql = &m_first;
    if (m_started) {
        sql = m_lastValue.isNull() ? &m_afterNull : &m_afterValue;
        if (!m_lastValue.isNull())
            params << m_lastValue;
        params << qint64(m_lastKey);
    }
    // A page is taken whole or not at all, so a failed one is asked for again.
    std::vector<std::pair<RowId, QVariant>> page;
    m_runner.query(*sql, params, [&page](Row& row) {
        page.emplace_back(RowId(row[0].toLongLong()), row[1]);
        return true;
    });
    m_started = m_started || !page.empty();
    for (auto& [id, value] : page)
        if (!seenBefore(id))
            keys.push_back(id);
    if (!page.empty()) {
        m_lastKey = page.back().first;
        m_lastValue = page.back().second;
    }
    return int(page.size()) == max;
}

} // namespace engine
