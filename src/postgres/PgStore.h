#pragma once

#include <memory>

#include "engine/TableStore.h"

namespace engine {

class PgConnection;

// A table on a PostgreSQL server, in the same order and with the same
// optimistic locking as on a file.
std::shared_ptr<TableStore> openPgTable(PgConnection& connection, const QString& table);

} // namespace engine
