#pragma once

#include "ImportSource.h"

// Limits for reading an Access file that may be hostile.
struct SourceLimits {
    qint64 memoryBytes = qint64(1) << 30; // address space of the reading process; half of it for what this one takes
    int seconds = 60;
    qint64 rows = 1000000; // more is no supplier list, but a file whose rows repeat
};

// Reads the table as readAccessTable does, but in a child process (the
// program itself, started with `childArgument`) with a memory and a time limit:
// a damaged or hostile file that makes mdbtools grow, loop or crash ends in a
// German message, never in this process. Anything mdbtools reports on its
// error output fails the read too, since it goes on after some failures with
// rows missing or cut.
SourceTable readAccessTableIsolated(const QString& path, const QString& table, const SourceLimits& limits,
                                    const std::function<void(qint64 done, qint64 total)>& progress = {});

// The argument that makes the program the child of readAccessTableIsolated.
inline constexpr const char* childArgument = "--access-lesen";

// The child's side: reads the table and writes it to standard output. The
// arguments are the path and the table. Returns the exit code.
int serveAccessTable(const QString& path, const QString& table);
