#pragma once

#include <memory>

#include "engine/TableStore.h"

namespace engine {

class SqliteConnection;

// A table of an SQLCipher file.
std::shared_ptr<TableStore> openSqliteTable(SqliteConnection& connection, const QString& table);

} // namespace engine
