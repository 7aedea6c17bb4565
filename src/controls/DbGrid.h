#pragma once

#include <QPointer>
#include <QTableView>
#include <functional>

#include "controls/GridModel.h"
#include "controls/PositionBar.h"

namespace controls {

// A grid of the table's entries with in-place editing; its current row is
// the table's current entry.
class DbGrid : public QTableView, public dataset::DataLink {
    Q_OBJECT
public:
    explicit DbGrid(QWidget* parent = nullptr);
    ~DbGrid() override;

    // Commits an open cell editor into the current entry, as leaving the cell does.
    void updateRecord() override;
    // Reads the rows on screen that are not read yet; a failure is reported
    // once, after the current user action, and the rows keep what was read.
    void fetchVisibleRows();
    bool cellEditorOpen() const { return openEditor(); }

    void setDataSource(dataset::DataSource* source);
    void setColumns(const QList<GridColumn>& columns);
    GridModel* gridModel() const { return m_model; }
    // What Strg+Entf runs on an entry: the window's own delete command, so that
    // both ways ask the same question. Without one the grid asks its own.
    void setDeleteCommand(std::function<void()> command) { m_deleteCommand = std::move(command); }
    PositionBar* positionBar() const { return m_positionBar; }

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void handleKey(QKeyEvent* event);
    // Insert, Escape and the keys that move past the first or last row, without modifiers; false for any other.
    bool handleEdgeKey(dataset::DaoTable& table, int key);
    void syncCurrentRow();
    void dropEditorUnlessPending();
    QWidget* openEditor() const;
    bool atLastRow() const;
    bool untouchedInsert() const;

    GridModel* m_model;
    PositionBar* m_positionBar = nullptr;
    QPointer<QWidget> m_editor;
    QPersistentModelIndex m_editorIndex;
    bool m_syncing = false;
    bool m_moving = false;
    int m_currentLine = 0; // the current entry's line on screen while the rows are read anew
    std::function<void()> m_deleteCommand;
};

} // namespace controls
