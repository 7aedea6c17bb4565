#pragma once

#include <QString>

// The program's window started on the supplier file of a program folder, in a process of its own, with every key
// read; then the search over every field opened and a text typed into it, searched to the end. Reports the
// window's peak memory, then the times (open, the keystroke's answer, the first screen, the whole search) and the
// peak memory with the search. The exit code.
int runSearchProbe(const QString& programFolder, const QString& text);
