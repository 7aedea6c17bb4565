#pragma once

namespace engine {

// Makes SQLite's own opens of files refuse a FIFO instead of waiting for a
// writer that never comes: a colleague may put one under a name between our
// check of it and SQLite's open (a temporary file's name, say). Done once,
// before the first file is opened; later calls do nothing.
void refuseFifosInSqliteOpens();

} // namespace engine
