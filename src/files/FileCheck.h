#pragma once

#include <QString>

namespace engine {

// Looks at a database file before it is opened and refuses, naming the file
// and the cause, what cannot be one of ours: a folder, an unreadable or empty
// file, an Access file, an unencrypted SQLite file. Reads only; never writes.
void checkDatabaseFile(const QString& path);

// Refuses a file that cannot be looked at because a folder on its way may not
// be entered by this user (no search right on it), naming that folder; a file
// that simply does not exist passes.
void checkFolderCanBeEntered(const QString& path);

// The message for a file that opened but could not be read as ours.
QString unreadableFileMessage(const QString& path, const QString& cause);

} // namespace engine
