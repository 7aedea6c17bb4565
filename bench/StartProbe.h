#pragma once

#include <QString>
#include <memory>

class TData;
class Tfmain;

// The program's window on the supplier file of a program folder, shown.
struct ProbeWindow {
    std::unique_ptr<Tfmain> window;
    std::unique_ptr<TData> data;
    ~ProbeWindow();
};
// False when the window was not shown.
bool showProbeWindow(const QString& programFolder, ProbeWindow& shown);

// The program's window started on the supplier file of a program folder, in a
// process of its own: says when its first rows show, then reads the rest of
// the keys and reports its peak memory. The exit code.
int runStartProbe(const QString& programFolder);

// Opens the supplier file with its key and reads its sorted keys, as the
// sqlcipher shell would: the floor for any start. The exit code.
int runKeyFloorProbe(const QString& file);
