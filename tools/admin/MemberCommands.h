#pragma once

#include <QStringList>

// lieferanten-admin mitglied liste ADRESSE
int memberCommand(const QStringList& args);
