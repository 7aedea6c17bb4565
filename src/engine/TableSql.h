#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "engine/Column.h"
#include "engine/SortSpec.h"

namespace engine {

// What the SQL of one backend does its own way: the one place that knows the
// backends apart. Everything else asks it, never for a backend's name.
struct SqlDialect {
    QString beginWrite;                        // starts a write transaction
    QString tableExists;                       // counts the tables named by parameter 1
    QChar placeholderMark;                     // '?' for "?1", '$' for "$1"
    QString (*sortKey)(const QString& column); // the sort key of a text column
    QString ascending;                         // after a sort term: NULL first, as on every backend
    QString descending;
    QString rangeCollation;  // after a bound compared with the sort key
    bool returnsKey = false; // INSERT ... RETURNING gives the new key
    QString lockRow;         // after a SELECT of the row that is about to change
    QString functions;       // before a built-in function's name: the server's own, never another role's
    QString keyType;         // an integer key the backend hands out, the table's primary key
    QString versionKeyType;  // the same for the history's version numbers, which are never given twice
    QString textType;        // a text of at most %1 characters
    QString memoType;        // a text of any length
    QString textCast; // after a column compared with a text: the server's own operator, whatever another role made
    // Every version is kept by the backend itself (a trigger of the tables'
    // owner), never written by the program.
    bool keepsHistoryItself = false;
    // The tables live in a schema of their own, owned by the role that made them.
    bool tablesInOwnSchema = false;
    // Makes the next key follow the highest one of table %1, key column %2
    // (parameters: the table's and the column's names as text); empty where
    // the backend always does so.
    QString keysAfterHighest;
    // Takes the next key of table %1 before its row is written (parameters:
    // the table's and the key column's names as text), where an encrypted
    // value must know its row's key; empty where the backend hands it out
    // only with the insert.
    QString reserveKey;
    // Keeps an index of every part of a table's folded text in the database, kept current by triggers
    // (SQLite's FTS5 with trigrams); a server cannot, where it cannot read the values.
    bool indexesTextParts = false;

    QString placeholder(qsizetype n) const { return placeholderMark + QString::number(n); }
};

extern const SqlDialect sqliteDialect;
extern const SqlDialect postgresDialect;

// "name" as an SQL identifier, quotes inside doubled.
QString quoteIdentifier(const QString& name);

// A text column's value in a statement (`expression`), read as NULL where it
// is longer than the column can hold: such a value is never read whole.
QString guardedValue(const SqlDialect& dialect, const Column& column, const QString& expression);
// 0 unless one of the columns `which` (each read as its expression) holds
// such a value: then the bit of its index in `columns` is set.
QString oversizedMask(const SqlDialect& dialect, const std::vector<Column>& columns, const QStringList& expressions,
                      const std::vector<int>& which);
// Refuses an entry whose mask is not 0, naming the first such column and the entry.
void refuseOversized(qint64 mask, const std::vector<Column>& columns, qint64 id);

// The statements of one table, built once from its columns: every store
// reads, writes and searches through these, so both backends run the same SQL
// but for what their dialect says.
class TableSql {
public:
    TableSql(const SqlDialect& dialect, const QString& table, std::vector<Column> columns);

    const std::vector<Column>& columns() const { return m_columns; }
    int keyColumn() const { return m_key; }
    const SqlDialect& dialect() const { return m_dialect; }

    // The keys in the order (ties by key), or in storage order.
    QString keys(const std::vector<SortKey>& order) const;
    // Keyset pages of the keys in an order of one ascending column: key and
    // sort value, at most parameter 1 rows, each page after the last row of the
    // one before (parameters 2 and 3: its sort value and key; a row with a NULL
    // sort value is followed by parameter 2 alone, its key).
    enum class PageStart { First, AfterValue, AfterNull };
    static bool pageable(const std::vector<SortKey>& order) { return order.size() == 1 && !order.front().descending; }
    QString keyPage(const SortKey& key, PageStart start) const;
    // One row by key (parameter 1), long data read as NULL unless asked for.
    const QString& row(bool withLongData) const { return m_row[withLongData ? 1 : 0]; }
    const QString& value(int column) const { return m_value[size_t(column)]; }
    // Up to `rowsAtOnce` rows by key (parameters 1 to rowsAtOnce, a key may
    // repeat), long data read as NULL: a screen of rows in one statement.
    static constexpr int rowsAtOnce = 32;
    const QString& rows() const { return m_rows; }
    // Each of the row statements above ends in one more column that marks the
    // values too long for their field (read as NULL, never whole): this takes
    // it off the row and refuses the row, naming the field and entry, when one is.
    void refuseOversized(Row& row, qint64 id) const;
    // The whole row by key, locked where the backend locks rows until the commit.
    QString lockedRow() const;
    // Parameters: the values in order, then the key.
    QString update(const std::vector<int>& columns) const;
    // Parameters: the values in order.
    QString insert(const std::vector<int>& columns) const;
    QString remove() const;
    // Key and text of every row in the sort order of the column; with `ranged`
    // only those whose sort key lies in [parameter 1, parameter 2).
    QString prefixScan(int column, bool ranged) const;

private:
    QString quoted(int column) const;
    QString guarded(int column) const;
    QString oversizedMask(const std::vector<int>& columns) const;
    QString sortExpression(int column) const;

    const SqlDialect& m_dialect;
    QString m_table;
    std::vector<Column> m_columns;
    int m_key = -1;
    QString m_row[2];
    QString m_rows;
    std::vector<QString> m_value;
};

} // namespace engine
