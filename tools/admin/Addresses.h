#pragma once

#include <QStringList>

// A database path or server address as the tool prints it: never with a password.
QString shownAddress(const QString& path);

// Said once on standard error for each server address on the command line:
// that the connection does not check the server, and that a password in the
// address can be read by every user of the computer while the tool runs.
void warnAboutAddresses(const QStringList& args);
