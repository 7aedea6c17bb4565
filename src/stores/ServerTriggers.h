#pragma once

#include <QString>

#include "engine/Connection.h"

namespace engine {

// Whether the server table `table` in the connection's schema has the trigger `trigger`, switched on.
bool hasEnabledTrigger(Connection& connection, const QString& table, const QString& trigger);

} // namespace engine
