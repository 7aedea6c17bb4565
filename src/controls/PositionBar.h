#pragma once

#include <QScrollBar>

class QTableView;

namespace controls {

class GridModel;

// The grid's vertical scroll bar: its range is the number of entries, its
// value the current entry's number, and moving it moves the current entry.
// It lies over the view's own scroll bar, which still scrolls the rows for
// the mouse wheel, so the view's layout stays Qt's own.
class PositionBar : public QScrollBar {
    Q_OBJECT
public:
    PositionBar(QTableView* grid, GridModel* model);

    // Shows the table's current entry and count; a move of the bar made
    // while showing is not a user's move.
    void showPosition();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTable(int number);
    void followCover();

    QTableView* m_grid;
    GridModel* m_model;
    bool m_showing = false;
};

} // namespace controls
