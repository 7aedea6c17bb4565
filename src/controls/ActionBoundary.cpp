/*
 * Keeps one process-wide reporter and a nesting depth. runAction raises the depth around each
 * action, so a failure inside a nested action is deferred with reportLater. A failure at the
 * outermost level drops any deferred report and goes straight to the reporter.
 */
#include "controls/ActionBoundary.h"

#include <QtGlobal>

#include "controls/ReportLater.h"

namespace controls {

namespace {

std::function<void(std::exception_ptr)>& reporter() {
    // A function-local static, so it exists before its first use.
    static std::function<void(std::exception_ptr)> instance;
    return instance;
}

int depth = 0;

} // namespace

void setFailureReporter(std::function<void(std::exception_ptr)> report) { reporter() = std::move(report); }

void reportFailure(std::exception_ptr error) noexcept {
    if (depth > 0)
        reportLater(error); // after the action this one runs inside
    else
        showFailure(error);
}

void showFailure(std::exception_ptr error) noexcept {
    dropPendingReports(); // one box for one user action
    // With no reporter set, or with a reporter that throws, the failure is only logged through
    // qCritical.
    try {
        if (reporter())
            reporter()(error);
        else
            std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qCritical("Unberichteter Fehler: %s", e.what());
    } catch (...) {
        qCritical("Unberichteter Fehler");
    }
}

bool runAction(const std::function<void()>& action) noexcept {
    struct Inside {
        Inside() { ++depth; }
        ~Inside() { --depth; }
    };
    try {
        // Declared inside the try, so depth is already back down when the catch reports: an
        // outermost action's failure is shown at once instead of being deferred.
        Inside inside;
        action();
        return true;
    } catch (...) {
        reportFailure(std::current_exception());
        return false;
    }
}

} // namespace controls
