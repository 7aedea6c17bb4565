/*
 * Shows a table's entries in a QTableView whose current row follows the table's current entry, and
 * turns grid actions into table calls. The model's signals drive syncCurrentRow and
 * fetchVisibleRows. Scrolling, resizing and the reread pair keep the rows on screen read and the
 * current entry on its screen line. A user move of the current cell goes from currentChanged to
 * moveToDisplayRow and back through syncCurrentRow, and m_syncing and m_moving keep these two
 * paths from feeding each other. Editing first asks the data source for edit state, and each key
 * press runs inside runAction.
 */
#include "controls/DbGrid.h"

#include "controls/ActionBoundary.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>

#include "controls/CharLimit.h"
#include "controls/GridHeader.h"
#include "controls/ReportLater.h"
#include "dataset/Field.h"
#include "desktop/MessageBox.h"

using namespace dataset;

namespace controls {

namespace {

// Cell editor limited to the field's size.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(GridModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}

    // Only line editors are changed; any other editor the base delegate makes is returned as it
    // is.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* w = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            const Field* f = m_model->field(index.column());
            // For a String field, CharLimit gets the field's size; any other type, or a column
            // without a field, gets 255.
            line->setValidator(new CharLimit(f && f->dataType() == FieldType::String ? f->size() : 255, line));
            line->setFrame(false);
        }
        return w;
    }

private:
    // Not owned; it is used only to look up the field behind a column.
    GridModel* m_model;
};

} // namespace

DbGrid::DbGrid(QWidget* parent) : QTableView(parent), m_model(new GridModel(this)) {
    setHorizontalHeader(new GridHeader(Qt::Horizontal, this));
    setVerticalHeader(new GridHeader(Qt::Vertical, this));
    setModel(m_model);
    setItemDelegate(new CellDelegate(m_model, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::DoubleClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    setShowGrid(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setHighlightSections(false);
    // Fixed row heights: a million rows cost no more than a hundred.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setFixedWidth(14);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setSectionsClickable(false);
    connect(m_model, &GridModel::currentRowChanged, this, &DbGrid::syncCurrentRow);
    // Queued, so the fetch runs after the model's current call has returned, not inside it.
    connect(m_model, &GridModel::rowsMissing, this, &DbGrid::fetchVisibleRows, Qt::QueuedConnection);
    // Rows read anew after colleagues' changes: the current entry keeps its line on screen, and with it
    // the entries around it that are still there.
    connect(m_model, &GridModel::aboutToReread, this, [this] {
        DaoTable* t = m_model->table();
        m_currentLine = t ? t->currentDisplayRow() - verticalScrollBar()->value() : 0;
    });
    connect(m_model, &GridModel::reread, this, [this] {
        if (DaoTable* t = m_model->table(); t && t->currentDisplayRow() >= 0)
            verticalScrollBar()->setValue(t->currentDisplayRow() - m_currentLine);
        fetchVisibleRows();
    });
    // The destructor clears this link again, so the model is not left pointing at a destroyed
    // grid.
    m_model->setLink(this);
    m_positionBar = new PositionBar(this, m_model);
}

void DbGrid::fetchVisibleRows() {
    const int rows = m_model->rowCount();
    // No read is tried for an empty grid, or while reportPending() is true.
    if (rows == 0 || reportPending())
        return;
    // rowAt gives -1 when no row lies at that height, so first is clamped to 0.
    const int first = std::max(0, rowAt(0));
    const int bottom = rowAt(viewport()->height() - 1);
    // If the rows end inside the viewport, bottom is -1 and the read runs to the last row: 30 rows
    // in a viewport with room for 40 gives rows 0 to 29.
    const int last = bottom < 0 ? rows - 1 : bottom;
    try {
        m_model->fetchRows(first, last);
    } catch (...) {
        // The exception is not rethrown; reportLater takes it, so a scroll or resize never fails.
        reportLater(std::current_exception());
    }
}

void DbGrid::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    // Only vertical scrolls change which rows show. While m_moving is set, syncCurrentRow reads
    // them after the table has moved.
    if (dy != 0 && !m_moving)
        fetchVisibleRows();
}

void DbGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fetchVisibleRows();
}

DbGrid::~DbGrid() { m_model->setLink(nullptr); }

QWidget* DbGrid::openEditor() const {
    // A model reset releases editors without closing them through us.
    return m_editor && indexWidget(m_editorIndex) == m_editor ? m_editor.data() : nullptr;
}

void DbGrid::updateRecord() {
    QWidget* editor = openEditor();
    if (!editor)
        return;
    commitData(editor); // throws, editor still open, when the field refuses the text
    // NoHint closes the editor without moving to another cell.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void DbGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The tracked editor is forgotten before the base class closes it.
    if (editor == m_editor)
        m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

void DbGrid::dropEditorUnlessPending() {
    // Once the entry is saved or dropped, text left in a cell editor belongs to nothing.
    DaoTable* t = m_model->table();
    QWidget* editor = openEditor();
    // RevertModelCache drops the editor's text without writing it. A missing table counts as not
    // pending.
    if (editor && !(t && (t->state() == DataSetState::Edit || t->state() == DataSetState::Insert)))
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DbGrid::setDataSource(DataSource* source) { m_model->setDataSource(source); }

void DbGrid::setColumns(const QList<GridColumn>& columns) {
    m_model->setColumns(columns);
    // Widths are set by position after the model has its columns: column i gets columns[i].width.
    for (int i = 0; i < columns.size(); ++i)
        setColumnWidth(i, columns[i].width);
}

void DbGrid::syncCurrentRow() {
    // The editor is dropped before the current cell moves, so its text is not left over a
    // different entry.
    dropEditorUnlessPending();
    DaoTable* t = m_model->table();
    const int row = t ? t->currentDisplayRow() : -1;
    // With no current entry, or one beyond the rows the model has, only the visible rows are read.
    if (row < 0 || row >= m_model->rowCount()) {
        fetchVisibleRows();
        return;
    }
    // The current column is kept. Without one, the column shown leftmost is used, because sections
    // can be moved.
    const int column = currentIndex().isValid() ? currentIndex().column() : horizontalHeader()->logicalIndex(0);
    const QModelIndex target = m_model->index(row, std::max(0, column));
    if (currentIndex() != target) {
        // m_syncing makes currentChanged pass the change through without moving the table again.
        m_syncing = true;
        selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
        m_syncing = false;
    }
    scrollTo(target);
    fetchVisibleRows();
}

void DbGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    DaoTable* t = m_model->table();
    // Passes through changes made by syncCurrentRow, and those that stay in the table's current
    // row, such as a move to another column.
    if (m_syncing || !t || !current.isValid() || current.row() == t->currentDisplayRow()) {
        QTableView::currentChanged(current, previous);
        return;
    }
    {
        // The rows scrolled to are read once the move is done, not before it.
        const QScopedValueRollback moving(m_moving, true);
        QTableView::currentChanged(current, previous);
    }
    try {
        t->moveToDisplayRow(current.row());
    } catch (...) {
        // A refused save stops the move: the grid stays on the pending entry.
        reportLater(std::current_exception());
    }
    // Whether or not the move worked, the current cell goes back onto the table's current entry,
    // and the rows now on screen are read.
    syncCurrentRow();
}

bool DbGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Programmatic edit() calls arrive with AllEditTriggers. These, triggers that are not enabled
    // and invalid indexes go to the base class unchanged.
    if (trigger == QAbstractItemView::AllEditTriggers || !(editTriggers() & trigger) || !index.isValid())
        return QTableView::edit(index, trigger, event);
    DaoTable* t = m_model->table();
    // An inactive table or a cell the model marks as not editable opens no editor.
    if (!t || !t->active() || !(m_model->flags(index) & Qt::ItemIsEditable))
        return false;
    if (trigger == QAbstractItemView::AnyKeyPressed) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only printable text without Ctrl or Alt starts an edit by typing, so shortcuts pass on
        // to the view.
        if (key->text().isEmpty() || !key->text().front().isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
    }
    // Typing into a cell asks for edit state first, as a bound field does.
    bool editing = true;
    // In Browse state the data source's edit() runs inside runAction. A failed action, a false
    // from edit(), or no data source at all opens no editor.
    if (t->state() == DataSetState::Browse &&
        !runAction([&] { editing = m_model->dataSource() && m_model->dataSource()->edit(); }))
        return false;
    if (!editing)
        return false;
    if (!QTableView::edit(index, trigger, event))
        return false;
    // Remembered for openEditor. The persistent index follows the cell when rows move.
    m_editor = indexWidget(index);
    m_editorIndex = index;
    return true;
}

// An empty grid with no current cell counts as the last row, since -1 equals 0 - 1.
bool DbGrid::atLastRow() const { return currentIndex().row() == m_model->rowCount() - 1; }

bool DbGrid::untouchedInsert() const {
    DaoTable* t = m_model->table();
    return t && t->state() == DataSetState::Insert && !t->modified();
}

void DbGrid::keyPressEvent(QKeyEvent* event) {
    // Every key is handled inside runAction.
    runAction([&] { handleKey(event); });
}

void DbGrid::handleKey(QKeyEvent* event) {
    DaoTable* t = m_model->table();
    if (!t || !t->active()) {
        QTableView::keyPressEvent(event);
        return;
    }
    // The keypad modifier is ignored, so keypad keys count as plain ones.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    if (mods == Qt::NoModifier && handleEdgeKey(*t, event->key()))
        return;
    if (mods == Qt::ControlModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        // Ctrl+Home and Ctrl+End go to the table's first and last entry.
        event->key() == Qt::Key_Home ? t->first() : t->last();
        return;
    }
    if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier) {
        if (t->isEmpty())
            return;
        if (m_deleteCommand) {
            m_deleteCommand();
            return;
        }
        // The same ShortcutOverride handling in event() makes sure this press reaches the grid.
        if (messageDlg(QStringLiteral("Datensatz löschen?"), BoxType::Confirmation,
                       {BoxButton::Ok, BoxButton::Cancel}) == BoxButton::Ok)
            t->remove();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DbGrid::handleEdgeKey(DaoTable& t, int key) {
    switch (key) {
    // Insert and Escape act on the table wherever the current cell is.
    case Qt::Key_Insert: t.insert(); return true;
    case Qt::Key_Escape: t.cancel(); return true;
    case Qt::Key_Up:
        if (!untouchedInsert())
            return false;
        t.cancel(); // leaving an untouched new row above drops it
        return true;
    case Qt::Key_Down:
        // On the last row Down is always taken. An untouched insert that is not an append is
        // cancelled, an untouched append stays as the single new row, and otherwise a row is
        // appended if the table can be changed.
        if (atLastRow()) {
            if (untouchedInsert()) {
                if (!t.insertIsAppend())
                    t.cancel();
            } else if (t.canModify()) {
                t.append();
            }
            return true;
        }
        // On other rows only an untouched non-append insert is cancelled; every other Down is a
        // normal cell move.
        if (!untouchedInsert() || t.insertIsAppend())
            return false;
        t.cancel();
        return true;
    case Qt::Key_Tab:
        // Tab is handled only in the last row and the column shown rightmost; anywhere else it is
        // normal tab navigation.
        if (!atLastRow() || currentIndex().column() != horizontalHeader()->logicalIndex(m_model->columnCount() - 1))
            return false;
        // After appending, the current cell goes to the leftmost column of the new row. m_syncing
        // keeps currentChanged from moving the table again. On an untouched insert, Tab is taken
        // and nothing happens.
        if (!untouchedInsert() && t.canModify()) {
            t.append();
            const QModelIndex first = m_model->index(t.currentDisplayRow(), horizontalHeader()->logicalIndex(0));
            m_syncing = true;
            setCurrentIndex(first);
            m_syncing = false;
        }
        return true;
    default: return false;
    }
}

bool DbGrid::event(QEvent* event) {
    // Strg+Entf in the grid is the grid's own delete with its own question.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            // An accepted ShortcutOverride makes Qt deliver the key as a key press to this widget
            // instead of starting a window shortcut.
            event->accept();
            return true;
        }
    }
    return QTableView::event(event);
}

void DbGrid::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    QWidget* now = QApplication::focusWidget();
    // Focus that moves into a cell editor inside the grid does not count as leaving.
    const bool stillInside = now && (now == this || isAncestorOf(now));
    // Switching windows, popups and the menu bar take focus only for a while, so the new entry
    // stays.
    if (stillInside || event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::MenuBarFocusReason)
        return;
    // Leaving the grid drops a new entry nobody typed into.
    if (untouchedInsert())
        runAction([this] { m_model->table()->cancel(); });
}

} // namespace controls
