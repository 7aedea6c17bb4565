#include "controls/ReportLater.h"

#include <QCoreApplication>
#include <QTimer>

#include "controls/ActionBoundary.h"
#include "desktop/MessageBox.h"

namespace controls {

namespace {

int generation = 0;
bool pending = false;

// The application object carries the reports, so one never dies with a widget
// and leaves its successors waiting.
void deliver(std::exception_ptr error, int issuedIn) {
    if (issuedIn != generation)
        return; // dropped
    // Never a second box over one the user is still reading.
    if (MessageBoxes::isOpen()) {
        QTimer::singleShot(50, QCoreApplication::instance(), [error, issuedIn] { deliver(error, issuedIn); });
        return;
    }
    pending = false;
    showFailure(error);
}

} // namespace

void reportLater(std::exception_ptr error) {
    if (pending)
        return;
    pending = true;
    const int issuedIn = generation;
    QTimer::singleShot(0, QCoreApplication::instance(), [error, issuedIn] { deliver(error, issuedIn); });
}

bool reportPending() { return pending; }

void dropPendingReports() {
    ++generation;
    pending = false;
}

} // namespace controls
