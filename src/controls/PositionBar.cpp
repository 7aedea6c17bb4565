#include "controls/PositionBar.h"

#include <QEvent>
#include <QHeaderView>
#include <QScopedValueRollback>
#include <QTableView>

#include "controls/GridModel.h"
#include "controls/ReportLater.h"
#include "desktop/MessageBox.h"

namespace controls {

PositionBar::PositionBar(QTableView* grid, GridModel* model)
    : QScrollBar(Qt::Vertical, grid->verticalScrollBar()->parentWidget()), m_grid(grid), m_model(model) {
    setObjectName(QStringLiteral("positionBar"));
    // A drag moves the entry once, where the thumb is let go.
    setTracking(false);
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QScrollBar::valueChanged, this, &PositionBar::moveTable);
    connect(model, &GridModel::currentRowChanged, this, &PositionBar::showPosition);
    connect(model, &QAbstractItemModel::modelReset, this, &PositionBar::showPosition);
    connect(model, &QAbstractItemModel::rowsInserted, this, &PositionBar::showPosition);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &PositionBar::showPosition);
    // It covers the view's own bar inside the bar's holder, which Qt lays out.
    parentWidget()->installEventFilter(this);
    followCover(); // shows the position too
}

void PositionBar::showPosition() {
    const QScopedValueRollback showing(m_showing, true);
    dataset::DaoTable* t = m_model->table();
    const int rows = m_model->rowCount();
    const int row = t && rows > 0 ? t->currentDisplayRow() : -1;
    if (row < 0) {
        setRange(0, 0);
        setEnabled(false);
        return;
    }
    setEnabled(true);
    setRange(1, rows);
    const int shown = m_grid->viewport()->height() / std::max(1, m_grid->verticalHeader()->defaultSectionSize());
    setPageStep(std::max(1, shown));
    setValue(row + 1);
}

void PositionBar::moveTable(int number) {
    if (m_showing)
        return;
    dataset::DaoTable* t = m_model->table();
    if (t && t->active() && !MessageBoxes::isOpen()) {
        try {
            t->moveToDisplayRow(number - 1);
        } catch (...) {
            // A held arrow stops at a failed move instead of repeating it behind its box.
            setRepeatAction(SliderNoAction);
            setSliderDown(false);
            reportLater(std::current_exception());
        }
    }
    showPosition();
}

bool PositionBar::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show: followCover(); break;
    default: break;
    }
    return QScrollBar::eventFilter(watched, event);
}

void PositionBar::followCover() {
    setGeometry(parentWidget()->rect());
    raise();
    showPosition();
}

} // namespace controls
