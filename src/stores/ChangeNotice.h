#pragma once

#include <QString>
#include <QStringList>

#include "engine/Connection.h"

namespace engine::changeNotice {

// The channel on which a server announces that a table changed: short and
// plain whatever the schema's and table's names (a channel has at most 63 bytes).
QString channel(const QString& schema, const QString& table);

// On a server: a trigger of the table's owner that announces every committed
// insert, update, delete or truncate of the table on its channel, once per
// statement, so that every open window reads the table anew. Empty on a file,
// where each window notices a commit by itself.
QStringList createStatements(Connection& connection, const QString& table);

// Whether the table has that trigger, switched on.
bool announced(Connection& connection, const QString& table);

} // namespace engine::changeNotice
