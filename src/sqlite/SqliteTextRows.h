#pragma once

#include <memory>
#include <sqlite3.h>

#include "engine/TextRows.h"

namespace engine {

// The rows of a query on a file as text, read straight from SQLite into one buffer: no value is copied twice,
// which is most of the time a whole table takes. The buffer is wiped when it goes.
std::unique_ptr<TextRows> sqliteTextRows(sqlite3* db, const QString& sql);

} // namespace engine
