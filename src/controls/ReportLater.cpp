#include "ReportLater.h"

#include <QTimer>

#include "MessageBox.h"

namespace controls {

void reportLater(QObject* context, std::exception_ptr error) {
    QTimer::singleShot(0, context, [context, error] {
        // Never a second box over one the user is still reading.
        if (MessageBoxes::isOpen()) {
            QTimer::singleShot(50, context, [context, error] { reportLater(context, error); });
            return;
        }
        std::rethrow_exception(error);
    });
}

} // namespace controls
