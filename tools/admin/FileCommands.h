#pragma once

#include <QStringList>

// The administrator's commands on a whole file: `backup QUELLE ZIEL` and
// `check DATEI`. Each returns the process's exit code.
int backupCommand(const QStringList& args);
int checkCommand(const QStringList& args);
