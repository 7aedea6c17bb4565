#pragma once

#include <optional>

// The program's own options, answered before any window exists (so they work
// without a display): --help and --version print and end the program with 0;
// an unknown "--" option is named on stderr and ends it with 2. Qt's own
// single-dash options (-platform, -style) are left to Qt. Empty when the
// program should start.
std::optional<int> handleCommandLine(int argc, char** argv);
