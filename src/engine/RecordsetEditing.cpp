#include "EngineError.h"
#include "Recordset.h"
#include "TextLength.h"
#include <algorithm>
#include <climits>

namespace engine {

// Changing the rows: editing and adding with the conflict check, deleting.

void Recordset::edit() {
    requireCurrent();
    if (!updatable())
        throw EngineError(ErrNotUpdatable, QStringLiteral("Die Datenbank oder das Objekt ist schreibgeschützt"));
    std::optional<Row> row = m_store->readRow(m_keys[m_pos], true);
    if (!row)
        throwRecordDeleted();
    m_original = *row;
    m_buffer = *row;
    m_set.assign(m_buffer.size(), false);
    m_editMode = dbEditInProgress;
    m_current.reset();
}

void Recordset::addNew() {
    readAllKeys(); // a new row stands after the last
    if (!updatable())
        throw EngineError(ErrNotUpdatable, QStringLiteral("Die Datenbank oder das Objekt ist schreibgeschützt"));
    m_buffer.assign(m_store->columns().size(), QVariant());
    m_original.clear();
    m_set.assign(m_buffer.size(), false);
    m_editMode = dbEditAdd;
}

void Recordset::update() {
    if (m_editMode == dbEditNone)
        throw EngineError(ErrUpdateWithoutEdit,
                          QStringLiteral("Aktualisieren ohne vorheriges Bearbeiten oder Hinzufügen"));
    readAllKeys(); // no write while the file's keys are still being read
    ColumnValues values;
    for (int i = 0; i < int(m_set.size()); ++i)
        if (m_set[i])
            values.emplace_back(i, m_buffer[i]);
    if (m_editMode == dbEditInProgress) {
        const RowId id = m_keys[m_pos];
        try {
            m_store->update(id, m_original, values);
        } catch (const EngineError& e) {
            if (e.number() == ErrWriteConflict)
                rebase(id);
            throw;
        }
        m_changedHere.insert(id);
        m_lastModified = id;
    } else {
        const RowId id = m_store->insert(values);
        m_keys.push_back(id);
        indexKeys(m_keys.size() - 1);
        m_changedHere.insert(id);
        m_lastModified = id;
    }
    leaveEdit();
    m_current.reset();
}

void Recordset::rebase(RowId id) {
    // The version the user was just warned about becomes the base of the next
    // save: it goes through only if nobody changes the row again meanwhile.
    std::optional<Row> row;
    try {
        row = m_store->readRow(id, true);
    } catch (const EngineError&) {
        return; // the old base stays: the next save is refused again
    }
    if (!row)
        return;
    m_original = *row;
    for (size_t i = 0; i < m_buffer.size(); ++i)
        if (!m_set[i])
            m_buffer[i] = (*row)[i];
}

void Recordset::cancelUpdate() {
    if (m_editMode == dbEditNone)
        throw EngineError(ErrUpdateWithoutEdit, QStringLiteral("Abbrechen ohne vorheriges Bearbeiten oder Hinzufügen"));
    leaveEdit();
    m_current.reset();
}

void Recordset::deleteCurrent() {
    requireCurrent();
    readAllKeys();
    if (!updatable())
        throw EngineError(ErrNotUpdatable, QStringLiteral("Die Datenbank oder das Objekt ist schreibgeschützt"));
    const RowId id = m_keys[m_pos];
    bool goneAlready = false;
    try {
        m_store->remove(id);
    } catch (const EngineError& e) {
        if (e.number() != ErrRecordDeleted)
            throw;
        goneAlready = true;
    }
    // The row is gone either way: drop it from the keyset; the following row becomes current.
    m_keys.erase(m_keys.begin() + m_pos);
    if (m_pos < m_sortedCount)
        --m_sortedCount;
    m_posIndexValid = false;
    m_changedHere.remove(id);
    leaveEdit();
    m_current.reset();
    if (m_pos >= int(m_keys.size()))
        m_pos = int(m_keys.size()) - 1;
    if (goneAlready)
        throwRecordDeleted();
}

} // namespace engine
