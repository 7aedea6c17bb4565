/*
 * Builds the SQL text of one table's statements from its columns and a dialect, so the file and
 * the server differ only in the dialect's fragments. The constructor prepares the row and value
 * reads once; the other methods assemble key lists, keyset pages, writes and prefix scans on each
 * call. Text columns are sorted and ranged by the dialect's sort-key expression, numeric ones by
 * their stored value, and each ordering ends with the key.
 */
#include "TableSql.h"

#include <QStringList>

#include "SortFold.h"

namespace engine {

// A write on a file takes the write lock at once, so the busy timeout applies and two writers never deadlock.
const SqlDialect sqliteDialect{QStringLiteral("sqlite"),
                               QStringLiteral("BEGIN IMMEDIATE"),
                               QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = ?1"),
                               u'?',
                               &sortFoldSql,
                               {},
                               QStringLiteral(" DESC"),
                               {},
                               false,
                               {},
                               {}};
// NULL sorts first ascending on a file; the server is told to do the same.
// Tables are looked up by the connection, in its schema.
const SqlDialect postgresDialect{QStringLiteral("postgresql"),
                                 QStringLiteral("BEGIN"),
                                 {},
                                 u'$',
                                 &pgSortFoldSql,
                                 QStringLiteral(" NULLS FIRST"),
                                 QStringLiteral(" DESC NULLS LAST"),
                                 QStringLiteral(" COLLATE \"C\""),
                                 true,
                                 QStringLiteral(" FOR UPDATE"),
                                 QStringLiteral("pg_catalog.")};

// Doubles each quote, so a"b becomes "a""b", and any name stays one identifier.
QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(u'"', QLatin1String("\"\""));
    return u'"' + q + u'"';
}

TableSql::TableSql(const SqlDialect& dialect, const QString& table, std::vector<Column> columns)
    : m_dialect(dialect), m_table(quoteIdentifier(table)), m_columns(std::move(columns)) {
    m_key = keyColumnOf(m_columns, table);
    const QString where =
        QStringLiteral(" FROM %1 WHERE %2 = %3").arg(m_table, quoted(m_key), m_dialect.placeholder(1));
    // Pass 0 builds the row read that leaves long-data columns as NULL, pass 1 the full one; both
    // take the key as placeholder 1.
    for (int full = 0; full < 2; ++full) {
        QStringList cols;
        for (int c = 0; c < int(m_columns.size()); ++c)
            cols << ((full || !m_columns[size_t(c)].isLongData()) ? quoted(c) : QStringLiteral("NULL"));
        m_row[full] = QStringLiteral("SELECT ") + cols.join(u',') + where;
    }
    for (int c = 0; c < int(m_columns.size()); ++c)
        m_value.push_back(QStringLiteral("SELECT ") + quoted(c) + where);
}

QString TableSql::quoted(int column) const { return quoteIdentifier(m_columns[size_t(column)].name); }

// Long and Integer columns compare as stored; any other type goes through the dialect's folding,
// so keys, pages and scans agree on one order.
QString TableSql::sortExpression(int column) const {
    const ColumnType type = m_columns[size_t(column)].type;
    return type == ColumnType::Long || type == ColumnType::Integer ? quoted(column) : m_dialect.sortKey(quoted(column));
}

QString TableSql::keys(const std::vector<SortKey>& order) const {
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(quoted(m_key), m_table);
    if (order.empty())
        return sql;
    QStringList terms;
    for (const SortKey& k : order)
        terms << sortExpression(k.column) + (k.descending ? m_dialect.descending : m_dialect.ascending);
    terms << quoted(m_key);
    return sql + QStringLiteral(" ORDER BY ") + terms.join(QLatin1String(", "));
}

QString TableSql::keyPage(const SortKey& key, PageStart start) const {
    const QString expr = sortExpression(key.column);
    const QString id = quoted(m_key);
    QString where;
    // The row comparison resumes after the last (sort value, key) pair of the page before, with
    // the dialect's range collation on the bound: after a page ending at ('meier', 17), the next
    // holds higher sort values, or 'meier' with a key above 17.
    if (start == PageStart::AfterValue)
        where = QStringLiteral(" WHERE (%1, %2) > (%3%5, %4)")
                    .arg(expr, id, m_dialect.placeholder(2), m_dialect.placeholder(3), m_dialect.rangeCollation);
    else if (start == PageStart::AfterNull)
        where =
            QStringLiteral(" WHERE (%1 IS NULL AND %2 > %3) OR %1 IS NOT NULL").arg(expr, id, m_dialect.placeholder(2));
    // AfterNull finishes the NULL rows above the last key and then takes every non-NULL row, which
    // holds because NULL sorts first ascending. The ORDER BY matches the WHERE, so pages neither
    // skip nor repeat rows; placeholder 1 is the LIMIT.
    return QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %2%5, %1 LIMIT %6")
        .arg(id, expr, m_table, where, m_dialect.ascending, m_dialect.placeholder(1));
}

// On the server FOR UPDATE holds the row lock until commit; the file's lockRow is empty, as its
// BEGIN IMMEDIATE already holds the write lock.
QString TableSql::lockedRow() const { return m_row[1] + m_dialect.lockRow; }

// Placeholders follow the columns' order and the key takes the next: columns {2, 5} give SET c2 =
// ?1, c5 = ?2 WHERE key = ?3.
QString TableSql::update(const std::vector<int>& columns) const {
    QStringList sets;
    for (int c : columns)
        sets << QStringLiteral("%1 = %2").arg(quoted(c), m_dialect.placeholder(sets.size() + 1));
    return QStringLiteral("UPDATE %1 SET %2 WHERE %3 = %4")
        .arg(m_table, sets.join(QLatin1String(", ")), quoted(m_key), m_dialect.placeholder(sets.size() + 1));
}

// No columns gives DEFAULT VALUES; RETURNING is added only where the dialect's insert hands back
// the key.
QString TableSql::insert(const std::vector<int>& columns) const {
    const QString returning = m_dialect.returnsKey ? QStringLiteral(" RETURNING ") + quoted(m_key) : QString();
    if (columns.empty())
        return QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(m_table) + returning;
    QStringList cols, params;
    for (int c : columns) {
        cols << quoted(c);
        params << m_dialect.placeholder(params.size() + 1);
    }
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(m_table, cols.join(u','), params.join(u',')) +
           returning;
}

QString TableSql::remove() const {
    return QStringLiteral("DELETE FROM %1 WHERE %2 = %3").arg(m_table, quoted(m_key), m_dialect.placeholder(1));
}

// Each check after the range takes three placeholders from 3 on: a 1-based position and two
// characters the raw column may have there. Two checks use 3 to 5 and 6 to 8. Checks are added
// only when ranged, and the dialect's functions prefix names the server's own substr.
QString TableSql::prefixScan(int column, bool ranged, int checks) const {
    const QString expr = sortExpression(column);
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(quoted(m_key), quoted(column), m_table);
    if (ranged)
        sql += QStringLiteral(" WHERE %1 >= %2%4 AND %1 < %3%4")
                   .arg(expr, m_dialect.placeholder(1), m_dialect.placeholder(2), m_dialect.rangeCollation);
    for (int i = 0; ranged && i < checks; ++i)
        sql += QStringLiteral(" AND %5substr(%1, %2, 1) IN (%3, %4)")
                   .arg(quoted(column), m_dialect.placeholder(3 + 3 * i), m_dialect.placeholder(4 + 3 * i),
                        m_dialect.placeholder(5 + 3 * i), m_dialect.functions);
    return sql + QStringLiteral(" ORDER BY %1%2, %3").arg(expr, m_dialect.ascending, quoted(m_key));
}

} // namespace engine
