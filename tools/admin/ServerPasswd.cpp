/*
 * Sets or changes the company password that guards the supplier table on a server. The server must
 * already hold the "Lieferanten" table with its history kept by the server, or the function
 * returns 2. An already encrypted table is unlocked first, then the new password is read. Without
 * `newTeamKey` on an encrypted table, only the existing key is rewrapped. Otherwise every row is
 * encrypted again while encryptionProgress reports on standard error.
 */
#include "ServerPasswd.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTextStream>
#include <memory>

#include "Addresses.h"
#include "Passwords.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "stores/History.h"
#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierSchema.h"

std::function<void(qint64)> encryptionProgress() {
    // The timer is held through a shared pointer, so every copy of the returned function shares
    // one clock; the first line appears two seconds after creation at the earliest.
    auto shown = std::make_shared<QElapsedTimer>();
    shown->start();
    return [shown](qint64 done) {
        if (shown->elapsed() < 2000)
            return;
        QTextStream(stderr) << "… " << done << " Zeilen verschlüsselt\n";
        shown->restart();
    };
}

int passwdServer(const QString& address, bool newTeamKey, PasswordInput& input) {
    auto db = suppliers::openSupplierDatabase(address, {});
    engine::Connection& c = db->connection();
    const QString shown = shownAddress(address);
    if (!c.hasTable(QStringLiteral("Lieferanten")) ||
        !engine::history::keptByServer(c, QStringLiteral("Lieferanten"))) {
        QTextStream(stderr) << "Erst die Tabellen einrichten: lieferanten-admin create " << shown << "\n";
        return 2;
    }
    const bool encrypted = suppliers::supplierTableEncrypted(*db);
    if (encrypted)
        unlockServer(*db, input, address);
    QString password = input.readNew(address);
    // The scope guard wipes the password on every way out of the function, returns and exceptions
    // alike.
    const auto forget = qScopeGuard([&password] { engine::wipeSecret(password); });
    QTextStream out(stdout);
    // Only an already encrypted table can keep its key; a plain table always goes to the full
    // encryption below.
    if (encrypted && !newTeamKey) {
        suppliers::rewrapSupplierKey(*db, password);
        out << "Die Lieferanten auf " << shown << " öffnen jetzt mit dem neuen Firmenkennwort.\n"
            << passwordFileReminder(false);
        return 0;
    }
    suppliers::encryptSupplierTable(*db, password, encryptionProgress());
    out << (encrypted
                ? "Alle Einträge und Versionen auf " + shown + " sind jetzt mit einem neuen Schlüssel verschlüsselt.\n"
                : "Alle Einträge und Versionen auf " + shown +
                      " sind jetzt verschlüsselt (bis auf ID und Firma); sie öffnen nur mit dem "
                      "Firmenkennwort.\n")
        << passwordFileReminder(false);
    return 0;
}
