#pragma once

#include <QStringList>

class PasswordInput;

// The administrator's commands on a whole file: `backup QUELLE ZIEL`,
// `check DATEI` and `passwd DATEI`. Each returns the process's exit code.
int backupCommand(const QStringList& args, PasswordInput& input);
int checkCommand(const QStringList& args, PasswordInput& input);
// Changes the file's key to a new company password, or with `toBuiltIn` back to the built-in key.
int passwdCommand(const QString& path, bool toBuiltIn, bool newTeamKey, PasswordInput& input);

// Writes a file of the earlier format anew in the current one.
int upgradeCommand(const QString& path, PasswordInput& input);

// Says on standard error when others can read the file or its folder.
void warnIfExposed(const QString& path);
