#pragma once

#include <QString>
#include <QStringList>

#include "sqlite/FileFormat.h"

namespace engine {

// Copies a database file that others may be working in into `target`,
// consistently: through SQLite's online backup, as of one moment (writers
// wait for the copy, readers go on). The copy is written under a temporary
// name beside the target and takes its name only when complete, replacing
// an older copy of that name; a failure leaves no partial file. Mode 0660.
void backupDatabaseFile(const QString& source, const QString& target, const QString& key);

// Gives the file a new key: every page is rewritten in one transaction, so a
// failure or a killed process leaves the file opening with its old key (the
// next one to open it rolls the half-done change back from its journal). A
// file of the earlier format is written anew in the current one, as
// upgradeDatabaseFile does. Throws when `oldKey` does not open the file, and
// while anyone else has it open (their programs still hold the old key).
void changeDatabaseKey(const QString& path, const QString& oldKey, const QString& newKey);

// Writes a file of the earlier format anew in the current one, with the same
// key, mode and owners: a complete copy beside it, checked and flushed, then
// renamed over it, so a killed process leaves the original whole. Refuses
// while anyone else has the file open. Returns the format the file had.
FileFormat upgradeDatabaseFile(const QString& path, const QString& key);

// True when the key opens the file as a database.
bool keyOpens(const QString& path, const QString& key);

// What a look through a whole file found.
struct FileHealth {
    QStringList problems; // empty when the file is intact
    QString format;       // the file format, in words
    int pageSize = 0;
    qint64 pageCount = 0;
};

// Reads every page of the file and checks its structure (SQLite's integrity
// check). Throws only when the file cannot be opened as a database at all.
FileHealth checkDatabaseIntegrity(const QString& path, const QString& key);

} // namespace engine
