#pragma once

#include <QString>
#include <optional>

// The box that asks for a database file's company password, masked.
// `attempt` 2 and 3 follow a wrong password and say so.
std::optional<QString> askDatabasePassword(const QString& file, int attempt);
