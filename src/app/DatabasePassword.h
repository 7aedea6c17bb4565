#pragma once

#include <QString>
#include <optional>

#include "datamodule/TData.h"

// The box that asks for a database file's or server table's company password,
// or a colleague's own, masked. `attempt` 2 and 3 follow a wrong password and
// say so. A new own password is typed twice, and one easy to guess is
// refused with the reason, until it is given or the colleague cancels.
std::optional<QString> askDatabasePassword(const QString& where, int attempt,
                                           PasswordKind kind = PasswordKind::FileOrCompany);
