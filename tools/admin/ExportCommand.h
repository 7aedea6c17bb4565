#pragma once

#include <QStringList>

class PasswordInput;

// `export QUELLE ZIEL.csv [--kennwoerter]`: every entry as one line of a CSV
// file, in the window's order, under a header of the field names. The
// passwords only when asked for; then only the file's owner may read it and
// the administrator is warned. Returns the process's exit code.
int exportCommand(const QStringList& args, PasswordInput& input);
