#pragma once

#include <QStringList>

class PasswordInput;

// lieferanten-admin bericht DATEI|ADRESSE [--monate N]
int reportCommand(const QStringList& args, PasswordInput& input);
