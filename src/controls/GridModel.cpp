#include "controls/GridModel.h"

#include "controls/ActionBoundary.h"

using namespace dataset;

namespace controls {

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

GridModel::~GridModel() { setLink(nullptr); }

void GridModel::setLink(DataLink* link) {
    if (m_table && m_link)
        m_table->removeLink(m_link);
    m_link = link;
    if (m_table && m_link)
        m_table->addLink(m_link);
}

void GridModel::setDataSource(DataSource* source) {
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (m_source)
        connect(m_source, &DataSource::dataSetChanged, this, &GridModel::attach);
    attach();
}

void GridModel::setColumns(QList<GridColumn> columns) {
    beginResetModel();
    m_columns = std::move(columns);
    m_cache.clear();
    endResetModel();
}

void GridModel::attach() {
    if (m_table) {
        disconnect(m_table, nullptr, this, nullptr);
        if (m_link)
            m_table->removeLink(m_link);
    }
    m_table = m_source ? m_source->dataSet() : nullptr;
    if (m_table) {
        if (m_link)
            m_table->addLink(m_link);
        connect(m_table, &DaoTable::rowsChanged, this, &GridModel::rowsChanged);
        connect(m_table, &DaoTable::rowsAppended, this, &GridModel::rowsAppended);
        connect(m_table, &DaoTable::recordChanged, this, &GridModel::recordChanged);
        connect(m_table, &DaoTable::stateChanged, this, &GridModel::recordChanged);
        connect(m_table, &DaoTable::aboutToRefresh, this, &GridModel::aboutToReread);
        connect(m_table, &DaoTable::refreshed, this, &GridModel::reread);
    }
    beginResetModel();
    m_cache.clear();
    m_cachePlacement = m_table ? m_table->rowPlacement() : 0;
    m_rowsRead = 0;
    m_rows = m_table ? m_table->displayRowCount() : 0;
    endResetModel();
    emit currentRowChanged();
}

Field* GridModel::field(int column) const {
    return (m_table && column >= 0 && column < m_columns.size()) ? m_table->findField(m_columns[column].fieldName)
                                                                 : nullptr;
}

void GridModel::dropRowsThatMoved() {
    if (!m_table || m_table->rowPlacement() == m_cachePlacement)
        return;
    m_cache.clear();
    m_cachePlacement = m_table->rowPlacement();
}

void GridModel::markAllStale() {
    dropRowsThatMoved();
    m_staleBefore = m_turn;
    // What is on screen is read anew once the change is complete, even when no
    // scroll or resize asks for it: entries may have moved to other rows.
    if (!m_missingSignalled) {
        m_missingSignalled = true;
        emit rowsMissing();
    }
}

void GridModel::readingDone() {
    if (m_turnEnds)
        return;
    m_turnEnds = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            ++m_turn;
            m_turnEnds = false;
        },
        Qt::QueuedConnection);
}

void GridModel::fetchRows(int first, int last) {
    if (!m_table || !m_table->active() || m_rows == 0)
        return;
    first = std::clamp(first, 0, m_rows - 1);
    last = std::clamp(last, first, m_rows - 1);
    dropRowsThatMoved();
    // A table scrolled far and wide keeps only what is near the screen.
    if (m_cache.size() > 2000) {
        for (auto it = m_cache.begin(); it != m_cache.end();)
            it = (it.key() < first - 500 || it.key() > last + 500) ? m_cache.erase(it) : std::next(it);
    }
    std::vector<const dataset::Field*> fields;
    for (int c = 0; c < m_columns.size(); ++c)
        fields.push_back(field(c));
    const int currentRow = m_table->currentDisplayRow();
    std::vector<int> rows;
    for (int row = first; row <= last; ++row) {
        const auto it = m_cache.constFind(row);
        if (row != currentRow && (it == m_cache.cend() || it->readIn < m_staleBefore))
            rows.push_back(row);
    }
    if (rows.empty()) {
        m_missingSignalled = false;
        return;
    }
    // The rows of a screen are read in one go.
    std::vector<QStringList> texts = m_table->displayTexts(rows, fields);
    int changedFirst = -1;
    int changedLast = -1;
    m_rowsRead += int(rows.size());
    readingDone();
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto it = m_cache.find(rows[i]);
        if (it == m_cache.end() || it->values != texts[i]) {
            changedFirst = changedFirst < 0 ? rows[i] : changedFirst;
            changedLast = rows[i];
        }
        m_cache.insert(rows[i], CachedRow{std::move(texts[i]), m_turn});
    }
    if (changedFirst >= 0)
        emit dataChanged(index(changedFirst, 0), index(changedLast, columnCount() - 1));
    m_missingSignalled = false;
}

void GridModel::rowsChanged() {
    const int rows = m_table ? m_table->displayRowCount() : 0;
    // Rows may have moved (an entry added or removed): what was read belongs to other rows now.
    if (rows != m_rows)
        m_cache.clear();
    markAllStale();
    if (rows != m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    } else if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
    }
    emit currentRowChanged();
}

void GridModel::rowsAppended() {
    // Keys read later stand after those known: the rows shown keep their places.
    // While keys are still being read, the grid grows only as far as a move
    // takes the current entry; the rest joins at once when all are read, so
    // the view is not made to grow in steps.
    const int rows = m_table ? m_table->displayRowCount() : 0;
    if (rows <= m_rows || (!m_table->allKeysRead() && m_table->currentDisplayRow() < m_rows))
        return;
    beginInsertRows({}, m_rows, rows - 1);
    m_rows = rows;
    endInsertRows();
}

void GridModel::recordChanged() {
    // Rows are read anew whenever the current entry moves or changes; until
    // then they show what was read last. The current entry's row is shown from
    // memory, so what was read for it before is out of date once it is saved.
    markAllStale();
    if (m_table)
        m_cache.remove(m_table->currentDisplayRow());
    if (m_rows > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, columnCount() - 1));
        emit headerDataChanged(Qt::Vertical, 0, m_rows - 1);
    }
    emit currentRowChanged();
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int GridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_columns.size()); }

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!m_table || !index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    // The current entry is held in memory; every other row comes from what was read.
    if (index.row() == m_table->currentDisplayRow()) {
        const Field* f = field(index.column());
        return f ? m_table->displayText(index.row(), f) : QString();
    }
    const auto it = m_cache.constFind(index.row());
    if (it == m_cache.cend() || m_table->rowPlacement() != m_cachePlacement) {
        if (!m_missingSignalled) {
            m_missingSignalled = true;
            emit const_cast<GridModel*>(this)->rowsMissing();
        }
        return QString();
    }
    return it->values.value(index.column());
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section < m_columns.size() ? m_columns[section].title : QVariant();
    if (!m_table || section != m_table->currentDisplayRow())
        return QString();
    switch (m_table->state()) {
    case DataSetState::Edit: return QStringLiteral("I");
    case DataSetState::Insert: return QStringLiteral("*");
    // A pointer every usual font has (its "▶" cousin made the start search the system's fonts for it).
    default: return QStringLiteral("\u25BA");
    }
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags; // the space around the rows
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const Field* fld = field(index.column());
    if (m_table && m_table->canModify() && fld && !fld->readOnly())
        f |= Qt::ItemIsEditable;
    return f;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    Field* f = field(index.column());
    if (role != Qt::EditRole || !f || !m_table)
        return false;
    // An editor closed unchanged sets nothing; a refused value is reported and not taken.
    return runAction([&] {
        if (f->asString() != value.toString())
            f->setAsString(value.toString());
    });
}

} // namespace controls
