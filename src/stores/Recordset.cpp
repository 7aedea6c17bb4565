/*
 * Keeps a dynaset's keyset: row keys read in batches from the store's KeyReader, a cursor position
 * over them, and a lazily read copy of the current row. ensureLoaded starts the reader with a
 * first batch. needKeys, readAllKeys, readMoreKeys and positionOf read further batches only as far
 * as a move, a count or a search needs. A dense key-to-position index is built on first lookup and
 * extended as batches come; sparse keys fall back to a linear search. Values are read from the
 * store by key, so a row deleted meanwhile shows up as an error when it is read.
 */
#include "stores/Recordset.h"

#include "engine/SortFold.h"

#include <QElapsedTimer>
#include <algorithm>
#include <climits>

#include "engine/EngineError.h"

namespace engine {

namespace {

[[noreturn]] void throwNoCurrent() {
    throw EngineError(ErrNoCurrentRecord, QStringLiteral("Kein aktueller Datensatz"));
}

} // namespace

Recordset::Recordset(std::shared_ptr<TableStore> store, LockType lockType, std::vector<SortKey> order)
    : m_store(std::move(store)), m_lockType(lockType), m_order(std::move(order)) {}

void Recordset::ensureOpen() const {
    if (!m_open)
        throw EngineError(ErrInternal, QStringLiteral("Die Datensatzgruppe ist geschlossen"));
}

namespace {
// The first batch covers a screen and then some; later batches read a few
// milliseconds' worth at a time.
constexpr int firstKeys = 1000;
constexpr int stepKeys = 4096;
} // namespace

void Recordset::ensureLoaded() {
    ensureOpen();
    if (m_loaded)
        return;
    m_keys.clear();
    m_sortedCount = 0;
    m_allKeys = false;
    m_posIndexValid = false;
    // A new reader for the current order; afterwards the cursor stands at position 0, even when no
    // key came.
    m_reader = m_store->readKeys(m_order);
    readKeyBatch(firstKeys);
    m_loaded = true;
    m_pos = 0;
    m_current.reset();
}

void Recordset::readKeyBatch(int max) {
    if (m_allKeys)
        return;
    const size_t from = m_keys.size();
    bool more = false;
    try {
        more = m_reader->read(m_keys, max);
    } catch (...) {
        // Keys read before the failure stay; the reader goes on after them next time.
        m_sortedCount = int(m_keys.size());
        indexKeys(from);
        throw;
    }
    // Every key read so far stands in the sort order; rows added through this recordset later
    // stand behind this count.
    m_sortedCount = int(m_keys.size());
    indexKeys(from);
    if (!more) {
        m_allKeys = true;
        m_reader.reset();                                          // gives back the file's read lock
        if (m_keys.capacity() - m_keys.size() > m_keys.size() / 8) // a copy only when it saves much
            m_keys.shrink_to_fit();
    }
}

// Once all keys are in, nothing is read; a closed recordset still goes on to ensureLoaded, which
// throws.
void Recordset::needKeys(int count) {
    if (m_allKeys && m_open)
        return;
    ensureLoaded();
    // Each batch asks for at least stepKeys or the whole shortfall: needing 10000 with 1000 known
    // asks for 9000 at once.
    while (!m_allKeys && int(m_keys.size()) < count)
        readKeyBatch(std::max(stepKeys, count - int(m_keys.size())));
}

void Recordset::readAllKeys() {
    if (m_allKeys && m_open)
        return;
    ensureLoaded();
    while (!m_allKeys)
        readKeyBatch(16 * stepKeys);
}

bool Recordset::readMoreKeys(int milliseconds) {
    ensureLoaded();
    QElapsedTimer clock;
    clock.start();
    // Time is checked only between batches, so a started batch always completes; the caller calls
    // again while false comes back.
    while (!m_allKeys && !clock.hasExpired(milliseconds))
        readKeyBatch(stepKeys / 4); // small enough to stop close to the time given
    return m_allKeys;
}

int Recordset::knownCount() {
    ensureLoaded();
    return int(m_keys.size());
}

int Recordset::countAtLeast(int n) {
    needKeys(n);
    return int(m_keys.size());
}

bool Recordset::isEmpty() {
    needKeys(1);
    return m_keys.empty();
}

void Recordset::setSort(const QString& text) {
    parseSort(text, m_store->columns()); // refuse unknown fields now, not at the next open
    m_sortText = text;
}

std::unique_ptr<Recordset> Recordset::openRecordset() const {
    ensureOpen();
    // The sort text is parsed again, so the order is fixed when the new recordset opens; it reads
    // its first batch at once.
    auto rs = std::make_unique<Recordset>(m_store, m_lockType, parseSort(m_sortText, m_store->columns()));
    rs->ensureLoaded();
    return rs;
}

void Recordset::close() {
    m_open = false;
    m_reader.reset();
    m_keys.clear();
    // clear alone keeps the capacity, which for a million keys is megabytes.
    m_keys.shrink_to_fit();
    m_posIndex.clear();
    m_posIndex.shrink_to_fit();
    m_current.reset();
}

int Recordset::columnIndex(const QString& name) const {
    const auto& cols = m_store->columns();
    for (int i = 0; i < int(cols.size()); ++i)
        if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int Recordset::recordCount() {
    readAllKeys();
    return int(m_keys.size());
}

bool Recordset::bof() {
    // One key is enough to know whether the set is empty.
    needKeys(1);
    return m_keys.empty() || m_pos < 0;
}

bool Recordset::eof() {
    // Reads up to one key past the cursor: at position 999 with 1000 known, the next batch is read
    // first, so eof is true only when no key follows.
    needKeys(std::max(1, m_pos + 1));
    return m_keys.empty() || m_pos >= int(m_keys.size());
}

int Recordset::absolutePosition() {
    ensureLoaded();
    return (m_pos >= 0 && m_pos < int(m_keys.size())) ? m_pos : -1;
}

void Recordset::setPosition(int position) {
    needKeys(position + 1);
    // Clamped to -1 through size, the places before the first and after the last row; the cached
    // row is dropped.
    m_pos = std::clamp(position, -1, int(m_keys.size()));
    m_current.reset();
}

void Recordset::setAbsolutePosition(int position) {
    needKeys(position + 1);
    // Unlike setPosition, an absolute position outside the keys throws instead of clamping.
    if (position < 0 || position >= int(m_keys.size()))
        throwNoCurrent();
    setPosition(position);
}

void Recordset::moveFirst() { setPosition(0); }

void Recordset::moveLast() {
    readAllKeys();
    // On an empty set this sets -1, where both bof and eof hold.
    setPosition(int(m_keys.size()) - 1);
}

void Recordset::moveNext() {
    ensureLoaded();
    // eof reads ahead, so moving past the last key of a batch reads the next one instead of
    // stopping.
    if (eof())
        throwNoCurrent();
    setPosition(m_pos + 1);
}

void Recordset::movePrevious() {
    ensureLoaded();
    if (bof())
        throwNoCurrent();
    setPosition(m_pos - 1);
}

void Recordset::move(int rows) {
    ensureLoaded();
    if (rows == 0) {
        // Move(0) needs a current row and drops the cached copy, so the next value is read again.
        requireCurrent();
        m_current.reset();
        return;
    }
    // Moving by more rows than exist clamps to before the first or after the last, without
    // throwing.
    setPosition(m_pos + rows);
}

void Recordset::requireCurrent() {
    ensureLoaded();
    if (m_pos < 0 || m_pos >= int(m_keys.size()))
        throwNoCurrent();
}

Bookmark Recordset::bookmark() {
    requireCurrent();
    return m_keys[m_pos];
}

void Recordset::setBookmark(Bookmark bookmark) {
    ensureLoaded();
    // positionOf reads keys until the bookmark comes; a key not in this keyset at all gives
    // ErrRecordDeleted.
    const int p = positionOf(bookmark);
    if (p < 0)
        throw EngineError(ErrRecordDeleted, QStringLiteral("Ungültige Textmarke"));
    setPosition(p);
}

int Recordset::scanForBookmark(Bookmark bookmark) const {
    const auto at = std::find(m_keys.begin(), m_keys.end(), bookmark);
    return at == m_keys.end() ? -1 : int(at - m_keys.begin());
}

int Recordset::positionOfBookmark(Bookmark bookmark) {
    ensureLoaded();
    return positionOf(bookmark);
}

QVariant Recordset::value(int column) {
    if (column < 0 || column >= fieldCount())
        throw EngineError(ErrInternal, QStringLiteral("Ungültige Feldnummer %1").arg(column));
    requireCurrent();
    // Long data is never cached: each read goes to the store, and a row gone meanwhile throws.
    if (m_store->columns()[column].isLongData()) {
        const auto v = m_store->readValue(m_keys[m_pos], column);
        if (!v)
            throwRecordDeleted();
        return *v;
    }
    // Other columns come from one read of the whole row, cached until the cursor moves or Move(0).
    if (!m_current) {
        m_current = m_store->readRow(m_keys[m_pos], false);
        if (!m_current)
            throwRecordDeleted();
    }
    return (*m_current)[column];
}

std::optional<QVariant> Recordset::readLongData(Bookmark bookmark, int column) {
    ensureOpen();
    return m_store->readValue(bookmark, column);
}

void Recordset::buildPositionIndex() {
    m_posIndex.clear();
    m_posIndexValid = true;
    if (m_keys.empty())
        return;
    const auto [lo, hi] = std::minmax_element(m_keys.begin(), m_keys.end());
    const qint64 range = qint64(*hi) - *lo + 1;
    // Sparse keys (a row added with a huge key) fall back to a linear search.
    if (range > 8 * qint64(m_keys.size()) + 1024) {
        m_posIndexValid = false;
        return;
    }
    m_posIndexBase = *lo;
    m_posIndex.assign(size_t(range), -1);
    for (int i = 0; i < int(m_keys.size()); ++i)
        m_posIndex[size_t(m_keys[i] - m_posIndexBase)] = i;
}

int Recordset::positionOf(RowId id) {
    if (!m_posIndexValid)
        buildPositionIndex();
    int found = -1;
    if (m_posIndexValid) {
        const qint64 slot = qint64(id) - m_posIndexBase;
        found = (slot >= 0 && slot < qint64(m_posIndex.size())) ? m_posIndex[size_t(slot)] : -1;
    } else {
        const auto it = std::find(m_keys.begin(), m_keys.end(), id);
        found = it == m_keys.end() ? -1 : int(it - m_keys.begin());
    }
    // A key not read yet: read on until it comes or the keys end.
    while (found < 0 && !m_allKeys) {
        const size_t from = m_keys.size();
        // Only the new part needs searching: the keys before it were already searched.
        readKeyBatch(4 * stepKeys);
        const auto it = std::find(m_keys.begin() + qsizetype(from), m_keys.end(), id);
        if (it != m_keys.end())
            found = int(it - m_keys.begin());
    }
    return found;
}

void Recordset::indexKeys(size_t from) {
    if (!m_posIndexValid)
        return;
    for (size_t i = from; i < m_keys.size(); ++i) {
        const qint64 slot = qint64(m_keys[i]) - m_posIndexBase;
        // A key outside the index's range marks the whole index stale; positionOf rebuilds it with
        // the new lowest and highest key.
        if (slot < 0 || slot >= qint64(m_posIndex.size())) {
            m_posIndexValid = false; // rebuilt when next needed
            return;
        }
        m_posIndex[size_t(slot)] = int(i);
    }
}

std::optional<Row> Recordset::readRow(Bookmark bookmark) {
    ensureOpen();
    return m_store->readRow(bookmark, false);
}

std::vector<std::optional<Row>> Recordset::readRows(const std::vector<Bookmark>& bookmarks) {
    ensureOpen();
    return m_store->readRows(bookmarks);
}

Bookmark Recordset::bookmarkAt(int position) {
    needKeys(position + 1);
    if (position < 0 || position >= int(m_keys.size()))
        throwNoCurrent();
    return m_keys[position];
}

bool Recordset::anotherRowHolds(int column, const QString& text, RowId except) {
    bool found = false;
    const QString wanted = matchKey(text);
    // Searches the store, not the keyset, so rows added by others count; returning false stops the
    // scan at the first exact match.
    m_store->scanPrefix(column, text, [&](RowId id, const QString& value) {
        found = id != except && matchKey(value) == wanted;
        return !found;
    });
    return found;
}

int Recordset::findFirstPrefix(int column, const QString& text) {
    needKeys(1);
    if (m_keys.empty())
        return -1;
    // Rows that stand in the sort order come from the store in that order, so
    // the first of them that matches is the first match among them.
    const bool storeOrderIsOurs =
        m_order.size() == 1 && m_order.front().column == column && !m_order.front().descending;
    int best = INT_MAX;
    const QString wanted = matchKey(text);
    m_store->scanPrefix(column, text, [&](RowId id, const QString& value) {
        if (!matchKey(value).startsWith(wanted))
            return true;
        const int p = positionOf(id);
        if (p < 0)
            return true; // added by another user after this recordset opened
        best = std::min(best, p);
        // Stops early only when that order holds, the row lies in the sorted part and was not
        // changed here; otherwise later rows may still stand earlier.
        return !(storeOrderIsOurs && p < m_sortedCount && !m_changedHere.contains(id));
    });
    // Rows changed through this recordset keep their old place.
    for (const RowId id : m_changedHere) {
        const int p = positionOf(id);
        // Only rows that would come before the best found so far are worth reading.
        if (p < 0 || p >= best)
            continue;
        // The value as stored now decides the match, while the row keeps its old position.
        const auto v = m_store->readValue(id, column);
        if (v && matchKey(v->toString()).startsWith(wanted))
            best = p;
    }
    return best == INT_MAX ? -1 : best;
}

} // namespace engine
