/*
 * Carries out the recordset's three writes: changing the current row, adding a row and deleting
 * the current row. Each write first checks that there is a current row (or, for adding, that the
 * set is loaded) and that the set is updatable, then checks the given values. It then reads every
 * remaining key before calling the store, so `m_keys` is complete when a key is appended or
 * erased. Rows written through this recordset are noted in `m_changedHere`, and `m_current` is
 * reset so the next read does not reuse the old values.
 */
#include "engine/EngineError.h"
#include "engine/TextLength.h"
#include "stores/Recordset.h"

namespace engine {

// Changing the rows: each write is one call with everything it needs, checked against the stored version.

void Recordset::requireUpdatable() const {
    // Throws `ErrNotUpdatable` whenever `updatable()` is false; every write below and
    // `readForEdit` call it before touching the store.
    if (!updatable())
        throw EngineError(ErrNotUpdatable, QStringLiteral("Die Datenbank oder das Objekt ist schreibgeschützt"));
}

Row Recordset::readForEdit() {
    requireCurrent();
    requireUpdatable();
    // Reads the current key's row with its long data; an empty result means the row was removed
    // elsewhere and is reported through `throwRecordDeleted`.
    std::optional<Row> row = m_store->readRow(m_keys[m_pos], true);
    if (!row)
        throwRecordDeleted();
    return *std::move(row);
}

void Recordset::checkValue(int column, const QVariant& value) const {
    // A column number outside 0 to `fieldCount()`-1 is an internal error, not a user error: with 5
    // fields, column 5 throws.
    if (column < 0 || column >= fieldCount())
        throw EngineError(ErrInternal, QStringLiteral("Ungültige Feldnummer %1").arg(column));
    const Column& c = m_store->columns()[column];
    if (!c.dataUpdatable)
        throw EngineError(ErrNotUpdatable, QStringLiteral("Das Feld '%1' kann nicht geändert werden").arg(c.name));
    // Length is checked only for text columns with a positive `charLimit` and a non-null value. A
    // limit of 0 therefore means no limit, and a null is accepted in any text field.
    if (c.isText() && c.charLimit() > 0 && !value.isNull() && charCount(value.toString()) > c.charLimit())
        throw EngineError(ErrFieldTooSmall, QStringLiteral("Der Text ist zu lang für das Feld '%1' (höchstens %2 "
                                                           "Zeichen)")
                                                .arg(c.name)
                                                .arg(c.charLimit()));
}

// All pairs are checked before any write, so one bad column stops the whole change with that
// column's error.
void Recordset::checkValues(const ColumnValues& values) const {
    for (const auto& [column, value] : values)
        checkValue(column, value);
}

void Recordset::updateCurrent(const Row& base, const ColumnValues& values) {
    requireCurrent();
    requireUpdatable();
    checkValues(values);
    // A base whose size differs from the column count, such as an empty `Row` because no edit was
    // started, is refused as an update without a prior edit.
    if (base.size() != m_store->columns().size())
        throw EngineError(ErrUpdateWithoutEdit, QStringLiteral("Aktualisieren ohne vorheriges Bearbeiten"));
    readAllKeys(); // no write while the file's keys are still being read
    const RowId id = m_keys[m_pos];
    // The store is handed `base` so it can compare the write against the stored version. The id is
    // noted and `m_current` reset only if this call returns.
    m_store->update(id, base, values);
    m_changedHere.insert(id);
    m_current.reset();
}

RowId Recordset::addRow(const ColumnValues& values) {
    // Adding needs no current row, only a loaded set.
    ensureLoaded();
    requireUpdatable();
    checkValues(values);
    readAllKeys(); // a new row stands after the last
    const RowId id = m_store->insert(values);
    m_keys.push_back(id);
    // The new key goes at the end, so only that last position is indexed.
    indexKeys(m_keys.size() - 1);
    m_changedHere.insert(id);
    return id;
}

void Recordset::deleteCurrent() {
    requireCurrent();
    readAllKeys();
    requireUpdatable();
    const RowId id = m_keys[m_pos];
    bool goneAlready = false;
    // A row already removed elsewhere arrives as `ErrRecordDeleted`. It is noted, not rethrown, so
    // the keyset is still cleaned up below. Any other error propagates with the keyset untouched.
    try {
        m_store->remove(id);
    } catch (const EngineError& e) {
        if (e.number() != ErrRecordDeleted)
            throw;
        goneAlready = true;
    }
    // The row is gone either way: drop it from the keyset; the following row becomes current.
    m_keys.erase(m_keys.begin() + m_pos);
    // `m_sortedCount` shrinks only when the erased position lay below it.
    if (m_pos < m_sortedCount)
        --m_sortedCount;
    // Every position after `m_pos` moved down by one, so the position index is marked invalid.
    m_posIndexValid = false;
    m_changedHere.remove(id);
    m_current.reset();
    // Deleting the last row makes the new last row current. With 3 keys and `m_pos` 2, the size
    // drops to 2 and `m_pos` becomes 1. An emptied keyset leaves `m_pos` at -1.
    if (m_pos >= int(m_keys.size()))
        m_pos = int(m_keys.size()) - 1;
    // Thrown only after the cleanup, so the caller still learns that the row was already gone.
    if (goneAlready)
        throwRecordDeleted();
}

} // namespace engine
