#pragma once

#include <QString>

namespace settings {

// Warnings about who else can read the suppliers' passwords; empty when
// nothing is to be said. The warnings name the remedy.

// Every user of the machine can read the database file, or replace it: its
// folder is writable by all and not sticky.
QString exposureWarning(const QString& databasePath);

// The settings file holds a password (in the server address) and can be read
// by every user of the machine.
QString settingsExposureWarning(const QString& settingsPath, const QString& address);

} // namespace settings
