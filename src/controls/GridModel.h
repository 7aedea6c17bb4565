#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPointer>

#include "dataset/DataSource.h"

namespace controls {

struct GridColumn {
    QString fieldName;
    QString title;
    int width = 64;
};

// The table's rows for a grid. Rows are read by `fetchRows`, which the grid
// calls for the rows on screen as the user scrolls or the table changes;
// painting only shows what was read and never reaches the database, so a
// failed read shows the rows as last read and raises one error, from the user
// action that needed them.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GridModel(QObject* parent = nullptr);
    ~GridModel() override;

    void setDataSource(dataset::DataSource* source);
    void setColumns(QList<GridColumn> columns);
    const QList<GridColumn>& columns() const { return m_columns; }
    dataset::DaoTable* table() const { return m_table; }
    dataset::DataSource* dataSource() const { return m_source; }
    dataset::Field* field(int column) const;

    // Registered with whichever table the model shows, so the table can ask
    // for text still in an open cell editor.
    void setLink(dataset::DataLink* link);

    // Reads the rows in the range that are not current yet; throws the
    // engine's error when a read fails, keeping what was read before.
    void fetchRows(int first, int last);
    // Rows read since the table was opened, for tests and measurements.
    qint64 rowsRead() const { return m_rowsRead; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

signals:
    void currentRowChanged();
    // A row on screen was not read yet (shown empty until it is), or what was
    // read is out of date; the grid answers, queued, by fetching its screen.
    void rowsMissing();
    // The table's rows are about to be read anew / were read anew (others' changes).
    void aboutToReread();
    void reread();

private:
    void attach();
    void rowsChanged();
    void rowsAppended();
    void recordChanged();
    void markAllStale();
    void dropRowsThatMoved();

    struct CachedRow {
        QStringList values;
        quint64 readIn = 0; // the turn of the event loop it was read in
    };
    // A table operation announces its change several times (state, rows,
    // record); rows read in the same turn of the event loop after the change
    // stay current, so one user action reads the screen once.
    void readingDone();
    quint64 m_turn = 1;
    quint64 m_staleBefore = 0;
    bool m_turnEnds = false;

    QPointer<dataset::DataSource> m_source;
    QPointer<dataset::DaoTable> m_table;
    QList<GridColumn> m_columns;
    dataset::DataLink* m_link = nullptr;
    int m_rows = 0;
    QHash<int, CachedRow> m_cache;
    quint64 m_cachePlacement = 0; // the table's row placement the cache was read in
    mutable bool m_missingSignalled = false;
    qint64 m_rowsRead = 0;
};

} // namespace controls
