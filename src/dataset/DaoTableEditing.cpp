/*
 * Handles the record states of the current entry: edit copies the stored row into m_values and
 * keeps it as m_base, while insert and append fill in the fields' start values. post runs the
 * beforePost check and then deriveValues, and writes only the set, writable fields that
 * typedValues collects. A new entry goes through addRow; an edit goes through updateCurrent
 * against m_base. A write conflict turns the stored version into the new base and throws an error
 * naming the fields both users changed. A deleted entry can be saved as a new one when
 * m_onEntryGone agrees, and every save or drop ends in backToBrowse, which reloads the current
 * row.
 */
#include "dataset/DaoTable.h"

#include "dataset/DatabaseError.h"
#include "dataset/TableText.h"
#include "engine/EngineError.h"

namespace dataset {

// The record states: editing, inserting, saving, dropping and deleting the current entry.

void DaoTable::checkBrowseMode() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Pending control text is handed over first, so text typed but not yet passed to its field
    // counts as a change.
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

void DaoTable::edit() {
    // Already editing or inserting is not an error; on an empty table edit becomes insert.
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    checkActive();
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    engine::Row base;
    try {
        // If reading fails, the state stays Browse and the error is passed on after the stored
        // values are shown.
        base = m_rs->readForEdit();
    } catch (const engine::EngineError&) {
        // The entry shown may be gone or changed: show what is stored now.
        loadCurrent();
        notifyAll();
        throw;
    }
    // The edit starts from the values stored now, the memo included.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_values[i] = textIn(base, m_fields[i]->m_column);
    m_base = std::move(base);
    m_set.assign(m_fields.size(), false);
    m_modified = false;
    setState(DataSetState::Edit);
    notifyAll();
}

void DaoTable::beginInsert(bool atEnd) {
    checkActive();
    // Any pending entry is saved or dropped first; if that save throws, no insert begins.
    checkBrowseMode();
    checkCanModify();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_values[i] = m_fields[i]->m_startValue;
    // Start values are shown but not marked set, so typedValues writes only those the user
    // changes.
    m_set.assign(m_fields.size(), false);
    m_modified = false;
    const int count = m_rs->recordCount();
    m_insertAtEnd = atEnd || count == 0;
    // An append, or any insert into an empty table, goes at the end; otherwise the new row takes
    // the current place, e.g. with 7 rows and row 3 current, insert gives 3 and append gives 7.
    m_insertRow = m_insertAtEnd ? count : std::max(0, m_rs->absolutePosition());
    setState(DataSetState::Insert);
    notifyAll();
}

void DaoTable::insert() { beginInsert(false); }

void DaoTable::append() { beginInsert(true); }

// False for a field that is not in this table.
bool DaoTable::fieldSet(const Field* field) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].get() == field)
            return m_set[i];
    return false;
}

bool DaoTable::otherEntryHolds(const Field* field, const QString& text) {
    checkActive();
    // With a pending insert or no current row, the id is -1, so every stored row counts as
    // another.
    const engine::RowId current =
        m_state == DataSetState::Insert || m_rs->absolutePosition() < 0 ? -1 : m_rs->bookmark();
    return field->m_column >= 0 && m_rs->anotherRowHolds(field->m_column, text, current);
}

bool DaoTable::anyEntryHolds(const Field* field, const QString& text) {
    checkActive();
    return field->m_column >= 0 && m_rs->anotherRowHolds(field->m_column, text, -1);
}

void DaoTable::post() {
    // Pending text is handed over before the state check, so a control's refusal is reported
    // first.
    updateRecord();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        fail(QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"));
    if (m_beforePost)
        m_beforePost();
    // Values are derived after beforePost has accepted the entry, from the values it checked.
    if (m_deriveValues)
        m_deriveValues();
    if (m_state == DataSetState::Insert) {
        // A refused insert writes nothing; everything the user entered stays.
        m_rs->setBookmark(m_rs->addRow(typedValues()));
    } else {
        try {
            m_rs->updateCurrent(m_base, typedValues());
        } catch (const engine::EngineError& e) {
            // Everything the user entered stays. After a conflict the next
            // save is checked against the version the user is shown now, not
            // against whatever is stored by then.
            if (e.number() == engine::ErrWriteConflict) {
                // The old base is copied before showStoredVersion replaces it, because
                // conflictNaming compares both versions.
                const engine::Row editedFrom = m_base;
                showStoredVersion();
                throw conflictNaming(editedFrom, e);
            }
            // Any other error, or a deleted entry with no handler, propagates and leaves the entry
            // pending.
            if (e.number() != engine::ErrRecordDeleted || !m_onEntryGone)
                throw;
            if (!m_onEntryGone())
                throw Aborted();
            becomeNewEntry();
            const engine::RowId id = m_rs->addRow(typedValues());
            // The deleted entry leaves the rows; the new one is shown.
            backToBrowse();
            // Reading the rows anew removes the deleted entry; showEntry then moves to the new
            // row's id.
            reopenAt(std::max(0, m_rs->absolutePosition()));
            showEntry(id);
            return;
        }
    }
    // After a normal save neither end flag is set.
    setEnds(false, false);
    backToBrowse();
}

void DaoTable::becomeNewEntry() {
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_set[i] = !m_fields[i]->readOnly() && !m_values[i].isEmpty();
    m_insertAtEnd = true;
    m_insertRow = m_rs->recordCount();
    m_modified = true;
    setState(DataSetState::Insert);
}

// A field is named only when it was typed here, is not derived, and both users moved it from the
// base to different values: base "A", theirs "B", yours "C" is named, while yours "B" is not.
// Texts are cut to 80 characters with line breaks turned into spaces.
engine::EngineError DaoTable::conflictNaming(const engine::Row& editedFrom, const engine::EngineError& refusal) const {
    QStringList both;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = *m_fields[i];
        const QString before = textIn(editedFrom, f.m_column);
        const QString theirs = textIn(m_base, f.m_column);
        const QString yours = m_values[i];
        // A derived value changed with what it derives from, which is named.
        if (!m_set[i] || f.derived() || theirs == before || yours == before || yours == theirs)
            continue;
        const auto shown = [&f](const QString& v) {
            return f.masked() ? QStringLiteral("(verdeckt)")
                              : QStringLiteral("„%1“").arg(v.left(80).replace(u'\n', u' '));
        };
        both << QStringLiteral("%1: gespeichert %2, Ihre Eingabe %3").arg(f.fieldName(), shown(theirs), shown(yours));
    }
    if (both.isEmpty())
        return refusal;
    return engine::EngineError(
        refusal.number(),
        QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert, seit Sie ihn bearbeiten. "
                       "Beide haben geändert:\n\n%1\n\nSpeichern Sie erneut, um Ihre Eingaben über seine zu "
                       "schreiben, oder verwerfen Sie Ihre Änderungen")
            .arg(both.join(u'\n')));
}

engine::ColumnValues DaoTable::typedValues() const {
    engine::ColumnValues values;
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const Field& f = *m_fields[i];
        if (m_set[i] && !f.m_columnReadOnly)
            values.emplace_back(f.m_column, m_values[i].isEmpty() ? QVariant() : QVariant(m_values[i]));
    }
    return values;
}

void DaoTable::backToBrowse() {
    m_insertRow = -1;
    m_modified = false;
    // Entering Browse before loading clears m_base and bumps m_rowPlacement when an insert ends.
    setState(DataSetState::Browse);
    loadCurrent();
    notifyAll();
}

void DaoTable::showStoredVersion() {
    try {
        m_base = m_rs->readForEdit();
    } catch (const engine::EngineError&) {
        return; // the old base stays: the next save is refused again
    }
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_set[i])
            m_values[i] = textIn(m_base, m_fields[i]->m_column);
    emit recordChanged();
}

void DaoTable::cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    // Leaving Insert clears the end flags; dropping an edit keeps them.
    if (m_state == DataSetState::Insert)
        setEnds(false, false);
    backToBrowse();
}

void DaoTable::remove() {
    checkActive();
    // Deleting a pending new entry just drops it.
    if (m_state == DataSetState::Insert) {
        cancel();
        return;
    }
    if (isEmpty())
        fail(QStringLiteral("Operation bei leerer Datenmenge nicht ausführbar"));
    try {
        m_rs->deleteCurrent();
    } catch (const engine::EngineError& e) {
        if (e.number() != engine::ErrRecordDeleted)
            throw;
        // Deleted by another user already: done, the rows are read anew.
    }
    m_modified = false;
    // The following rows move up a place, so views must map their rows again.
    ++m_rowPlacement;
    setEnds(false, false);
    setState(DataSetState::Browse);
    loadCurrent();
    notifyAll();
}

} // namespace dataset
