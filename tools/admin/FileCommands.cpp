/*
 * Carries out the administrator's whole-file commands: backup, integrity check, key change and
 * format upgrade. When the path is a server address, check and passwd hand over to the server
 * variants and the others refuse. Each file command gets the opening key from keyOpening, wipes it
 * through a scope guard on every exit, runs one engine operation on the file, and calls
 * warnIfExposed when the file or its folder can be read by others. Exit code 0 means success, 1 a
 * failed check, an unreadable file or an unchanged target, and 2 a command used wrongly.
 */
#include "FileCommands.h"

#include "files/FileUseLock.h"
#include "suppliers/Counted.h"

#include <QTextStream>

#include <QScopeGuard>

#include "Passwords.h"
#include "ServerCheck.h"
#include "ServerPasswd.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "settings/Exposure.h"
#include "sqlite/FileMaintenance.h"
#include "suppliers/SupplierSchema.h"

namespace {

// Reads the single count(*) value as a 64-bit number. The query names the table directly, so
// callers check hasTable first.
qint64 entryCount(engine::Database& db) {
    return db.connection().query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong();
}

} // namespace

void warnIfExposed(const QString& path) {
    // A server address has no file permissions to check.
    if (engine::isServerAddress(path))
        return;
    if (const QString warning = settings::exposureWarning(path); !warning.isEmpty())
        QTextStream(stderr) << "Warnung: " << warning << "\n";
}

int backupCommand(const QStringList& args, PasswordInput& input) {
    // Precondition: args holds at least the source and the target, because both are indexed
    // without a check.
    if (engine::isServerAddress(args[0]) || engine::isServerAddress(args[1])) {
        QTextStream(stderr) << "Eine Server-Datenbank sichert der Server (pg_dump); backup sichert Dateien.\n";
        return 2;
    }
    QString key = keyOpening(args[0], input);
    const auto forget = qScopeGuard([&key] { engine::wipeSecret(key); });
    warnIfExposed(args[0]);
    // The copy is opened below with the same key, so the backup opens like its source.
    engine::backupDatabaseFile(args[0], args[1], key);
    QString counted;
    {
        auto copy = suppliers::openSupplierDatabase(args[1], key, true);
        // Both texts end with ')' because the printed line opens the parenthesis and leaves it to
        // this text to close it.
        counted = copy->connection().hasTable(QStringLiteral("Lieferanten"))
                      ? suppliers::countedEntries(entryCount(*copy)) + QStringLiteral(")")
                      : QStringLiteral("keine Tabelle 'Lieferanten')");
    }
    // Reading the copy left its lock file beside it; a backup folder holds backups only.
    engine::FileUseLock::removeCompanionIfUnused(args[1]);
    QTextStream(stdout) << "Gesichert: " << args[0] << " nach " << args[1] << " (" << counted << "\n";
    warnIfExposed(args[1]);
    return 0;
}

int checkCommand(const QStringList& args, PasswordInput& input) {
    const QString& path = args[0];
    QTextStream out(stdout);
    if (engine::isServerAddress(path))
        return checkServer(path);
    engine::FileHealth health;
    QString key;
    const auto forget = qScopeGuard([&key] { engine::wipeSecret(key); });
    // Failure to get the key or to read the file is reported as "nicht lesbar" with exit code 1
    // instead of propagating. EngineError is caught first so that its description is shown.
    try {
        key = keyOpening(path, input);
        health = engine::checkDatabaseIntegrity(path, key);
    } catch (const engine::EngineError& e) {
        out << path << ": nicht lesbar\n" << e.description() << "\n";
        return 1;
    } catch (const std::exception& e) {
        out << path << ": nicht lesbar\n" << QString::fromUtf8(e.what()) << "\n";
        return 1;
    }
    warnIfExposed(path);
    out << path << ": " << health.format << "\n";
    for (const QString& problem : health.problems)
        out << "Fehler: " << problem << "\n";
    // The table is looked at only when the file itself is sound. The second loop prints only
    // problems found here, because the list was empty before.
    if (health.problems.isEmpty()) {
        try {
            auto db = suppliers::openSupplierDatabase(path, key, true);
            if (!db->connection().hasTable(QStringLiteral("Lieferanten")))
                health.problems << QStringLiteral("die Tabelle 'Lieferanten' fehlt");
            else
                out << "Einträge: " << entryCount(*db) << "\n";
        } catch (const engine::EngineError& e) {
            health.problems << e.description();
        }
        for (const QString& problem : std::as_const(health.problems))
            out << "Fehler: " << problem << "\n";
    }
    out << (health.problems.isEmpty() ? "Ergebnis: in Ordnung\n"
                                      : "Ergebnis: BESCHÄDIGT – die letzte Sicherung zurückspielen\n");
    return health.problems.isEmpty() ? 0 : 1;
}

int passwdCommand(const QString& path, bool toBuiltIn, bool newTeamKey, PasswordInput& input) {
    if (engine::isServerAddress(path)) {
        // --standard is refused for servers, and --neuer-schluessel is refused for files below,
        // each with exit code 2.
        if (toBuiltIn) {
            QTextStream(stderr) << "--standard gilt für Dateien; die Einträge auf dem Server bleiben verschlüsselt.\n";
            return 2;
        }
        return passwdServer(path, newTeamKey, input);
    }
    if (newTeamKey) {
        QTextStream(stderr) << "--neuer-schluessel gilt für Server; eine Datei bekommt mit passwd ihren Schlüssel "
                               "ohnehin neu.\n";
        return 2;
    }
    QString oldKey = keyOpening(path, input);
    // The new key is either the built-in key or a password read for this path.
    QString newKey = toBuiltIn ? suppliers::builtInKey() : input.readNew(path);
    const auto forget = qScopeGuard([&] {
        engine::wipeSecret(oldKey);
        engine::wipeSecret(newKey);
    });
    QTextStream out(stdout);
    // When the keys are equal, nothing is rewritten and the result still counts as success (0).
    if (oldKey == newKey) {
        out << "Die Datei hat dieses Kennwort schon; nichts geändert: " << path << "\n";
        return 0;
    }
    engine::changeDatabaseKey(path, oldKey, newKey);
    out << (toBuiltIn ? "Die Datei öffnet jetzt wieder mit dem eingebauten Schlüssel: "
                      : "Die Datei hat jetzt ein Firmenkennwort: ")
        << path << "\n";
    out << passwordFileReminder(toBuiltIn);
    warnIfExposed(path);
    return 0;
}

int upgradeCommand(const QString& path, PasswordInput& input) {
    if (engine::isServerAddress(path)) {
        QTextStream(stderr) << "upgrade wandelt Dateien um; eine Server-Datenbank hat kein Dateiformat.\n";
        return 2;
    }
    QString key = keyOpening(path, input);
    const auto forget = qScopeGuard([&key] { engine::wipeSecret(key); });
    // upgradeDatabaseFile returns the format the file had before, and that choice picks the
    // message; Current means nothing was changed.
    const engine::FileFormat before = engine::upgradeDatabaseFile(path, key);
    QTextStream(stdout) << (before == engine::FileFormat::Current
                                ? "Die Datei hat schon das heutige Format (SQLCipher 4); nichts geändert: "
                                : "Die Datei ist jetzt im Format von SQLCipher 4 geschrieben: ")
                        << path << "\n";
    warnIfExposed(path);
    return 0;
}
