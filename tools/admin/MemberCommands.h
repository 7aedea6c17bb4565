#pragma once

#include <QStringList>

class PasswordInput;

// lieferanten-admin mitglied liste|einrichten|anfragen|kennwort|aufheben ADRESSE,
// mitglied freigeben ADRESSE ROLLE [KENNUNG], mitglied entfernen ADRESSE ROLLE
int memberCommand(const QStringList& args, PasswordInput& input);
