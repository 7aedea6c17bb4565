#pragma once

#include <QStringList>

class PasswordInput;

// lieferanten-admin verlauf DATEI [--geloescht | --eintrag ID | --kuerzen TAGE] [--kennwoerter]
int historyCommand(const QStringList& args, PasswordInput& input);
// lieferanten-admin wiederherstellen DATEI VERSION
int restoreCommand(const QStringList& args, PasswordInput& input);
