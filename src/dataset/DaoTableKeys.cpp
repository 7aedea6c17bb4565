#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "dataset/DaoTable.h"

namespace dataset {

// Reading the rest of the keys after the first screen, while the window shows it.

namespace {
// Well inside one frame, so painting and typing go on between steps.
constexpr int stepMilliseconds = 5;
const QEvent::Type keyStepEvent = QEvent::Type(QEvent::registerEventType());
} // namespace

void DaoTable::readKeysLater(int firstAfterMilliseconds) {
    if (!active() || m_rs->allKeysRead() || m_keyStepQueued)
        return;
    m_keyStepQueued = true;
    if (firstAfterMilliseconds > 0) {
        QTimer::singleShot(firstAfterMilliseconds, this, [this] {
            QCoreApplication::postEvent(this, new QEvent(keyStepEvent), Qt::LowEventPriority);
        });
        return;
    }
    QCoreApplication::postEvent(this, new QEvent(keyStepEvent), Qt::LowEventPriority);
}

void DaoTable::customEvent(QEvent* event) {
    if (event->type() == keyStepEvent)
        readKeyStep();
    else
        refreshStep(); // the only other event a table posts itself
}

void DaoTable::readKeyStep() {
    m_keyStepQueued = false;
    if (!active() || m_rs->allKeysRead())
        return;
    try {
        if (!m_rs->readMoreKeys(stepMilliseconds)) {
            readKeysLater();
            return;
        }
    } catch (const std::exception&) {
        // Nobody asked for these keys yet: the move that needs them reads them
        // again and reports a failure to the user who made it.
        return;
    }
    // The rows behind the first screen join the grid in a turn of their own.
    QTimer::singleShot(0, this, [this] {
        if (active())
            emit rowsAppended();
    });
}

void DaoTable::announceKeysRead(int knownBefore) {
    if (active() && m_rs->knownCount() > knownBefore)
        emit rowsAppended();
}

} // namespace dataset
