/*
 * Maps the grid's row numbers onto recordset positions while a new entry may be pending. In insert
 * state one extra row sits at m_insertRow, and every display row below it is one position further
 * down the recordset. Texts come from the table's pending values for the entry being edited or
 * inserted, and from stored rows otherwise; displayTexts gathers the stored reads into one
 * readRows call.
 */
#include "dataset/DaoTable.h"

#include "dataset/TableText.h"

namespace dataset {

// The rows as a grid shows them: the stored entries, and a pending new one at its place.

int DaoTable::displayRowCount() {
    if (!active())
        return 0;
    // E.g. 10 known rows in insert state give 11 display rows.
    return m_rs->knownCount() + (m_state == DataSetState::Insert ? 1 : 0);
}

int DaoTable::currentDisplayRow() {
    if (!active())
        return -1;
    if (m_state == DataSetState::Insert)
        return m_insertRow;
    return m_rs->absolutePosition();
}

QString DaoTable::displayText(int row, const Field* field) {
    if (!active() || row < 0)
        return {};
    int position = row;
    if (m_state == DataSetState::Insert) {
        if (row == m_insertRow)
            return fieldText(field);
        // With the new row at 3, display row 5 reads position 4.
        if (row > m_insertRow)
            --position;
    }
    // The current entry shows its pending values; in insert state those belong to the new row.
    if (position == m_rs->absolutePosition() && m_state != DataSetState::Insert)
        return fieldText(field);
    if (position >= m_rs->knownCount())
        return {};
    const auto values = m_rs->readRow(m_rs->bookmarkAt(position));
    return values ? textIn(*values, field->m_column) : QString();
}

std::vector<QStringList> DaoTable::displayTexts(const std::vector<int>& rows, const std::vector<const Field*>& fields) {
    std::vector<QStringList> out(rows.size());
    if (!active())
        return out;
    std::vector<size_t> stored;
    std::vector<engine::Bookmark> bookmarks;
    for (size_t i = 0; i < rows.size(); ++i) {
        const int row = rows[i];
        int position = row;
        if (m_state == DataSetState::Insert && row > m_insertRow)
            --position;
        const bool pending = (m_state == DataSetState::Insert && row == m_insertRow) ||
                             (m_state != DataSetState::Insert && position == m_rs->absolutePosition());
        // Negative, pending and out-of-range rows go through displayText one field at a time; the
        // rest are read together below, and a null field gives empty text.
        if (row < 0 || pending || position >= m_rs->knownCount()) {
            for (const Field* f : fields)
                out[i] << (f ? displayText(row, f) : QString());
        } else {
            stored.push_back(i);
            bookmarks.push_back(m_rs->bookmarkAt(position));
        }
    }
    // values[k] belongs to bookmarks[k], hence to out[stored[k]]; a row that cannot be read leaves
    // empty texts.
    const auto values = m_rs->readRows(bookmarks);
    for (size_t k = 0; k < stored.size(); ++k)
        for (const Field* f : fields)
            out[stored[k]] << (values[k] && f ? textIn(*values[k], f->m_column) : QString());
    return out;
}

void DaoTable::moveToDisplayRow(int row) {
    if (m_state == DataSetState::Insert) {
        // Choosing the new row itself does not move; below it, e.g. display row 4 with the new row
        // at 2 becomes position 3, record number 4.
        if (row == m_insertRow)
            return;
        if (row > m_insertRow)
            --row;
    }
    setRecNo(row + 1);
}

} // namespace dataset
