#pragma once

#include <QSet>
#include <algorithm>
#include <memory>
#include <optional>

#include "engine/TableStore.h"

namespace engine {

enum LockType { dbPessimistic = 2, dbOptimistic = 3 };

using Bookmark = RowId;

// A recordset of the dynaset kind: the set of rows and their order are fixed
// when it opens (a keyset of row keys); values are read by key each time a
// row becomes current, when an edit begins, and for long data on every read.
// Rows added through this recordset stand after the last.
//
// It holds no pending edit: the caller keeps the values typed and the stored
// version they were typed over, and hands both over in one write.
//
// The keys are read in batches: the first screen's at once, the rest as a
// move, a count or a search needs them, or step by step through
// readMoreKeys, so the first rows of a large table show at once.
class Recordset {
public:
    Recordset(std::shared_ptr<TableStore> store, LockType lockType, std::vector<SortKey> order = {});

    bool updatable() const { return m_store->writable(); }
    bool bookmarkable() const { return true; }
    // Pessimistic locking would lock at Edit; this engine locks only while it writes.
    bool lockEdits() const { return m_lockType == dbPessimistic; }

    QString sort() const { return m_sortText; }
    void setSort(const QString& text);
    // A new dynaset over the same table, ordered by `sort()`.
    std::unique_ptr<Recordset> openRecordset() const;
    void close();

    int fieldCount() const { return int(m_store->columns().size()); }
    const Column& column(int index) const { return m_store->columns()[index]; }
    int columnIndex(const QString& name) const;

    QVariant value(int column);

    // The number of rows; reads every key.
    int recordCount();
    bool isEmpty();
    // The keys read so far, and whether that is all of them.
    int knownCount();
    bool allKeysRead() const { return m_allKeys; }
    // Reads keys until at least n are known or all are; the number known.
    int countAtLeast(int n);
    // Reads keys for about the given time; true once all are read.
    bool readMoreKeys(int milliseconds);
    // Room for about this many keys at once, so that reading them never waits for the list to grow.
    void reserveKeys(int count) { m_keys.reserve(size_t(std::max(count, 0))); }
    bool bof();
    bool eof();
    int absolutePosition();
    void setAbsolutePosition(int position);
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();
    // Moves by n rows; Move(0) re-reads the current row from the file.
    void move(int rows);
    Bookmark bookmark();
    void setBookmark(Bookmark bookmark);
    // The position of the row with this bookmark, reading keys until it comes; -1 when it is not among them.
    int positionOfBookmark(Bookmark bookmark);
    // The same among the keys read so far, by going through them: a few
    // milliseconds at a million, without building the index of places.
    int scanForBookmark(Bookmark bookmark) const;

    // The current row as stored now, long data included: the base of an edit.
    Row readForEdit();
    // Refuses a value the column cannot take: a key or read-only column, a text too long.
    void checkValue(int column, const QVariant& value) const;
    // Writes the values over the current row if it is still stored as `base`:
    // ErrWriteConflict when another user changed it meanwhile, ErrRecordDeleted
    // when it is gone. Every value is checked before anything is written.
    void updateCurrent(const Row& base, const ColumnValues& values);
    // Adds a row with these values; it stands after the last. Its key.
    RowId addRow(const ColumnValues& values);
    void deleteCurrent();

    // Long data of a row by its bookmark, read from the file, without moving
    // the cursor. Empty when the row is gone.
    std::optional<QVariant> readLongData(Bookmark bookmark, int column);

    // The values of a row by its bookmark (long data left null), read from
    // the file without moving the cursor. Empty when the row is gone.
    std::optional<Row> readRow(Bookmark bookmark);
    // The same for several rows in one read, in the bookmarks' order.
    std::vector<std::optional<Row>> readRows(const std::vector<Bookmark>& bookmarks);
    Bookmark bookmarkAt(int position);

    // Memory held for the keyset and its index, in bytes.
    size_t keysetBytes() const { return m_keys.capacity() * sizeof(RowId) + m_posIndex.capacity() * sizeof(qint32); }

    // The position of the first row, in this recordset's order, whose column
    // begins with the text, ignoring case; -1 when none does. Does not move.
    int findFirstPrefix(int column, const QString& text);
    // Whether a row other than `except` holds exactly this text in the column,
    // ignoring case as the search does; rows other users added count too.
    bool anotherRowHolds(int column, const QString& text, RowId except);

private:
    void ensureLoaded();
    void readKeyBatch(int max);
    void needKeys(int count);
    void readAllKeys();
    // Adds the keys from `from` on to the position index while it stays dense.
    void indexKeys(size_t from);
    void ensureOpen() const;
    void requireCurrent();
    void requireUpdatable() const;
    void checkValues(const ColumnValues& values) const;
    void setPosition(int position);
    int positionOf(RowId id);
    void buildPositionIndex();

    std::shared_ptr<TableStore> m_store;
    LockType m_lockType;
    std::vector<SortKey> m_order;
    QString m_sortText;
    bool m_open = true;
    bool m_loaded = false;
    std::unique_ptr<KeyReader> m_reader;
    bool m_allKeys = false;

    std::vector<RowId> m_keys;
    int m_sortedCount = 0; // keys read in the order of the sort; rows added after stand behind them
    int m_pos = -1;        // -1 before the first row, size() after the last
    std::optional<Row> m_current;

    // Key -> position, built on first need (search, bookmarks).
    std::vector<qint32> m_posIndex;
    RowId m_posIndexBase = 0;
    bool m_posIndexValid = false;
    QSet<RowId> m_changedHere;
};

} // namespace engine
