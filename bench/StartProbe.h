#pragma once

#include <QString>

// The program's window started on the supplier file of a program folder, in a
// process of its own: says when its first rows show, then reads the rest of
// the keys and reports its peak memory. The exit code.
int runStartProbe(const QString& programFolder);

// Opens the supplier file with its key and reads its sorted keys, as the
// sqlcipher shell would: the floor for any start. The exit code.
int runKeyFloorProbe(const QString& file);
