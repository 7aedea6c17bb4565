#include "FileCommands.h"

#include <QTextStream>

#include "DbEngine.h"
#include "EngineError.h"
#include "FileMaintenance.h"
#include "SupplierSchema.h"

namespace {

QString supplierKey() { return QString::fromLatin1(daten::databasePassword); }

std::unique_ptr<engine::Database> openReadOnly(const QString& path) {
    engine::DbEngine dbEngine;
    auto ws = dbEngine.createWorkspace(QStringLiteral("DaoWorkspace"), QStringLiteral("Admin"), QString(), 2);
    return ws->openDatabase(path, false, true, daten::supplierConnectString());
}

qint64 entryCount(engine::Database& db) {
    return db.connection().query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong();
}

} // namespace

int backupCommand(const QStringList& args) {
    if (engine::isServerAddress(args[0]) || engine::isServerAddress(args[1])) {
        QTextStream(stderr) << "Eine Server-Datenbank sichert der Server (pg_dump); backup sichert Dateien.\n";
        return 2;
    }
    engine::backupDatabaseFile(args[0], args[1], supplierKey());
    auto copy = openReadOnly(args[1]);
    const bool ours = copy->connection().hasTable(QStringLiteral("Lieferanten"));
    QTextStream(stdout) << "Gesichert: " << args[0] << " nach " << args[1] << " ("
                        << (ours ? QString::number(entryCount(*copy)) + QStringLiteral(" Einträge)") : QStringLiteral("keine Tabelle 'Lieferanten')"))
                        << "\n";
    return 0;
}

int checkCommand(const QStringList& args) {
    const QString& path = args[0];
    QTextStream out(stdout);
    if (engine::isServerAddress(path)) {
        QTextStream(stderr) << "check prüft Dateien; eine Server-Datenbank prüft der Server.\n";
        return 2;
    }
    engine::FileHealth health;
    try {
        health = engine::checkDatabaseIntegrity(path, supplierKey());
    } catch (const engine::EngineError& e) {
        out << path << ": nicht lesbar\n" << e.description() << "\n";
        return 1;
    }
    out << path << ": " << health.format << "\n";
    for (const QString& problem : health.problems)
        out << "Fehler: " << problem << "\n";
    if (health.problems.isEmpty()) {
        try {
            auto db = openReadOnly(path);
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
    out << (health.problems.isEmpty() ? "Ergebnis: in Ordnung\n" : "Ergebnis: BESCHÄDIGT – die letzte Sicherung zurückspielen\n");
    return health.problems.isEmpty() ? 0 : 1;
}
