#pragma once

#include <QByteArray>
#include <QString>

namespace engine {
class Database;
}

// Generated supplier files for the benchmarks, made once and kept in the
// build folder (or in $LIEFERANTEN_BENCH_DIR).
QString benchFile(int entries);
// Gives each of the `entries` entries of db `versions` kept versions, and keeps a
// thousand entries as deleted since.
void fillHistory(engine::Database& db, int entries, int versions);
// A copy of benchFile(entries) whose every entry has `versions` kept versions,
// and a thousand deleted entries kept as their deletes.
QString benchHistoryFile(int entries, int versions);
// The same without the index that finds one entry's versions: a save then
// writes only its version's row, the least any kept version can add.
QString benchHistoryFileWithoutLookup(int entries, int versions);
// The bare query that lists a supplier file's keys in the list's order: the floor for any start.
QByteArray sortedKeysSql();
// A folder with a settings file that names the file, as the program finds it.
QString benchProgramFolder(int entries);
