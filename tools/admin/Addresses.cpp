/*
 * Prints database paths and server addresses with their secrets masked, and warns on standard
 * error about each server address given on the command line that carries a password or whose
 * transport engine::weakTransportWarning reports as weak.
 */
#include "Addresses.h"

#include <QTextStream>

#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "postgres/PgAddress.h"

QString shownAddress(const QString& path) { return engine::maskSecrets(path); }

void warnAboutAddresses(const QStringList& args) {
    QTextStream err(stderr);
    for (const QString& arg : args) {
        // Plain file paths are skipped, since only a server address can hold a password or a
        // transport setting.
        if (!engine::isServerAddress(arg))
            continue;
        engine::ServerAddress address;
        try {
            address = engine::parseServerAddress(arg);
        } catch (const std::exception&) {
            continue; // the connection says what is wrong with it
        }
        if (address.hasPassword)
            err << "Warnung: Die Adresse enthält ein Kennwort. Solange das Werkzeug läuft, kann jeder Benutzer "
                   "dieses Computers es in der Prozessliste sehen. Das Kennwort gehört in die Kennwortdatei von "
                   "libpq (~/.pgpass, nur für den Besitzer lesbar), nicht in die Adresse.\n";
        if (const QString warning = engine::weakTransportWarning(address); !warning.isEmpty())
            err << "Warnung: " << warning << ".\n";
    }
}
