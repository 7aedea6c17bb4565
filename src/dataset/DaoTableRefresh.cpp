#include <QCoreApplication>
#include <QEvent>

#include "dataset/DaoDatabase.h"
#include "dataset/DaoTable.h"

namespace dataset {

// Reading the rows anew after others' changes: a second set of keys read in
// steps while the first stays shown, then put in its place in one turn.

namespace {
// Well inside one frame, so painting and typing go on between steps.
constexpr int stepMilliseconds = 5;
const QEvent::Type refreshStepEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

void DaoTable::watchOthers(int milliseconds) {
    if (!m_watch) {
        m_watch = new QTimer(this);
        connect(m_watch, &QTimer::timeout, this, &DaoTable::lookForOthersChanges);
    }
    m_watch->start(milliseconds);
}

void DaoTable::lookForOthersChanges() {
    if (!active())
        return;
    // A look never waits for a colleague's lock: the file busy or the server away, it looks again next time.
    const engine::NoLockWait noWait(database->handle()->connection());
    try {
        if (database->handle()->connection().othersChanged())
            m_refreshWanted = true;
        if (m_refreshWanted)
            refresh();
    } catch (const std::exception&) {
    }
}

void DaoTable::refresh() {
    if (!active())
        return;
    m_refreshWanted = true;
    if (m_state != DataSetState::Browse || m_next)
        return; // read once the entry is saved or dropped, or once the refresh under way is in
    m_next = sortedRecordset();
    m_next->reserveKeys(m_rs->knownCount() + m_rs->knownCount() / 64 + 64); // about as many as before
    m_refreshWanted = false;
    queueRefreshStep();
}

void DaoTable::queueRefreshStep() {
    QCoreApplication::postEvent(this, new QEvent(refreshStepEvent), Qt::LowEventPriority);
}

void DaoTable::refreshStep() {
    if (!m_next)
        return;
    if (!m_next->allKeysRead()) {
        const engine::NoLockWait noWait(database->handle()->connection());
        try {
            m_next->readMoreKeys(stepMilliseconds);
        } catch (const std::exception&) {
            m_next.reset();
            m_refreshWanted = true; // tried again at the next look
            return;
        }
        queueRefreshStep(); // the last keys and taking the rows are a step each
        return;
    }
    takeRefreshedRows();
    if (m_refreshWanted) // others changed more while these were read
        lookForOthersChanges();
}

void DaoTable::takeRefreshedRows() {
    std::unique_ptr<engine::Recordset> next = std::move(m_next);
    if (!active() || m_state != DataSetState::Browse) {
        m_refreshWanted = true;
        return;
    }
    const int before = m_rs->absolutePosition();
    const std::optional<engine::RowId> current = before >= 0 ? std::optional(m_rs->bookmark()) : std::nullopt;
    // Found by going through the keys: the index of places is built when a search needs it, not here.
    int at = current ? next->scanForBookmark(*current) : -1;
    // The current entry gone: the one now in its place.
    if (at < 0)
        at = std::min(std::max(before, 0), next->recordCount() - 1);
    emit aboutToRefresh();
    m_rs->close();
    m_rs = std::move(next);
    bindFields();
    if (at >= 0)
        m_rs->setAbsolutePosition(at);
    loadCurrent();
    ++m_rowPlacement;
    notifyAll();
    emit refreshed();
}

} // namespace dataset
