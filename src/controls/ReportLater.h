#pragma once

#include <exception>

namespace controls {

// Shows a failure from the event loop, after the current Qt call (a focus
// change, a selection) has finished cleanly. One user action gives one box: while a report is pending,
// further ones are dropped, and a failure that reaches the error handler
// directly drops the pending one (it is about the same action).
void reportLater(std::exception_ptr error);
void dropPendingReports();
// True while a failure of the current action waits to be shown: further reads
// for the same action are skipped rather than waiting for the same fault again.
bool reportPending();

} // namespace controls
