#include "DaoTable.h"

#include "DaoDatabase.h"
#include "DatabaseError.h"
#include "EngineError.h"
#include "TableText.h"
#include "TextLength.h"

namespace dataset {

// The record states: editing, inserting, saving, dropping and deleting the current entry.

void DaoTable::checkBrowseMode() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    updateRecord();
    if (m_modified)
        post();
    else
        cancel();
}

void DaoTable::edit() {
    if (m_state == DataSetState::Edit || m_state == DataSetState::Insert)
        return;
    checkActive();
    if (isEmpty()) {
        insert();
        return;
    }
    checkCanModify();
    try {
        if (m_rs->editMode() != engine::dbEditInProgress)
            m_rs->edit();
    } catch (const engine::EngineError&) {
        if (m_rs->editMode() == engine::dbEditNone) {
            try {
                m_rs->move(0);
            } catch (const engine::EngineError&) {
            }
            loadCurrent();
            notifyAll();
        }
        throw;
    }
    // The edit starts from the values stored now, the memo included.
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_values[i] = textOf(m_rs->value(m_fields[i]->m_column));
    m_set.assign(m_fields.size(), false);
    m_modified = false;
    setState(DataSetState::Edit);
    notifyAll();
}

void DaoTable::beginInsert(bool atEnd) {
    checkActive();
    checkBrowseMode();
    checkCanModify();
    for (size_t i = 0; i < m_fields.size(); ++i)
        m_values[i] = m_fields[i]->m_startValue;
    m_set.assign(m_fields.size(), false);
    m_modified = false;
    const int count = m_rs->recordCount();
    m_insertAtEnd = atEnd || count == 0;
    m_insertRow = m_insertAtEnd ? count : std::max(0, m_rs->absolutePosition());
    setState(DataSetState::Insert);
    notifyAll();
}

void DaoTable::insert() { beginInsert(false); }

void DaoTable::append() { beginInsert(true); }

bool DaoTable::fieldSet(const Field* field) const {
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].get() == field)
            return m_set[i];
    return false;
}

bool DaoTable::otherEntryHolds(const Field* field, const QString& text) {
    checkActive();
    const engine::RowId current =
        m_state == DataSetState::Insert || m_rs->absolutePosition() < 0 ? -1 : m_rs->bookmark();
    return m_rs->anotherRowHolds(field->m_column, text, current);
}

bool DaoTable::anyEntryHolds(const Field* field, const QString& text) {
    checkActive();
    return m_rs->anotherRowHolds(field->m_column, text, -1);
}

void DaoTable::post() {
    updateRecord();
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        fail(QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"));
    if (m_beforePost)
        m_beforePost();
    const bool inserting = m_state == DataSetState::Insert;
    try {
        if (inserting)
            m_rs->addNew();
        else if (m_rs->editMode() != engine::dbEditInProgress)
            m_rs->edit(); // after a refused save: the stored row is read anew, the set fields go over it
        for (size_t i = 0; i < m_fields.size(); ++i) {
            const Field& f = *m_fields[i];
            if (!m_set[i] || f.m_columnReadOnly)
                continue;
            m_rs->setValue(f.m_column, m_values[i].isEmpty() ? QVariant() : QVariant(m_values[i]));
        }
        m_rs->update();
    } catch (const engine::EngineError& e) {
        // Everything the user entered stays; the engine's half-done add does
        // not. A refused edit stays pending in the engine with the stored
        // version it was refused over as its base, so the next save is checked
        // against that version, not against whatever is stored by then.
        try {
            if (inserting && m_rs->editMode() == engine::dbEditAdd)
                m_rs->cancelUpdate();
            else if (!inserting && e.number() == engine::ErrWriteConflict)
                showStoredVersion();
        } catch (const engine::EngineError&) {
        }
        throw;
    }
    m_rs->setBookmark(m_rs->lastModified());
    setEnds(false, false);
    backToBrowse();
}

void DaoTable::backToBrowse() {
    m_insertRow = -1;
    m_modified = false;
    setState(DataSetState::Browse);
    loadCurrent();
    notifyAll();
}

void DaoTable::showStoredVersion() {
    if (m_rs->editMode() != engine::dbEditInProgress)
        return;
    for (size_t i = 0; i < m_fields.size(); ++i)
        if (!m_set[i])
            m_values[i] = textOf(m_rs->value(m_fields[i]->m_column));
    emit recordChanged();
}

void DaoTable::cancel() {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        return;
    if (m_rs->editMode() != engine::dbEditNone) {
        try {
            m_rs->cancelUpdate();
        } catch (const engine::EngineError&) {
        }
    }
    if (m_state == DataSetState::Insert)
        setEnds(false, false);
    backToBrowse();
}

void DaoTable::remove() {
    checkActive();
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
    ++m_rowPlacement;
    setEnds(false, false);
    setState(DataSetState::Browse);
    loadCurrent();
    notifyAll();
}

} // namespace dataset
