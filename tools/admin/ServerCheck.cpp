#include "ServerCheck.h"

#include <QTextStream>

#include "Addresses.h"
#include "DbEngine.h"
#include "EngineError.h"
#include "History.h"
#include "PgAddress.h"
#include "SupplierEncryption.h"
#include "SupplierSchema.h"
#include "TableSql.h"

namespace {

const QString supplierTable = QStringLiteral("Lieferanten");

// The statements that move tables from before into a schema of their own;
// "create" then gives them the server's history again.
QString moveInstructions(const QString& from, const QString& address) {
    const QString f = engine::quoteIdentifier(from);
    const QString to = engine::quoteIdentifier(engine::defaultSchema);
    return QStringLiteral("  Umziehen in ein eigenes Schema (als Eigentümer der Tabellen, während niemand arbeitet):\n"
                          "    BEGIN;\n"
                          "    DROP FUNCTION IF EXISTS %1.\"LieferantenVerlaufFuehren\"() CASCADE;\n"
                          "    DROP FUNCTION IF EXISTS %1.\"LieferantenZurueckholen\"(bigint);\n"
                          "    CREATE SCHEMA IF NOT EXISTS %2;\n"
                          "    ALTER TABLE %1.\"Lieferanten\" SET SCHEMA %2;\n"
                          "    ALTER TABLE %1.\"LieferantenVerlauf\" SET SCHEMA %2;\n"
                          "    GRANT USAGE ON SCHEMA %2 TO <Kollegen>;\n"
                          "    COMMIT;\n"
                          "  danach: lieferanten-admin create %3\n")
        .arg(f, to, shownAddress(address));
}

} // namespace

int checkServer(const QString& address) {
    QTextStream out(stdout);
    const engine::ServerAddress parsed = engine::parseServerAddress(address);
    auto db = daten::openSupplierDatabase(address, {}, true);
    engine::Connection& c = db->connection();
    QStringList problems;
    out << shownAddress(address) << ": Server " << parsed.host << "\n";
    if (parsed.checksServer())
        out << "Verbindung: TLS, der Server ist geprüft\n";
    else
        problems << engine::weakTransportWarning(parsed);
    if (!c.hasTable(supplierTable)) {
        problems << QStringLiteral("die Tabelle 'Lieferanten' fehlt im Schema '%1'").arg(c.schema());
    } else {
        out << "Schema: " << c.schema() << "\n";
        out << "Einträge: "
            << c.query(QStringLiteral("SELECT count(*) FROM %1").arg(c.qualified(supplierTable)))
                   .value(0)
                   .value(0)
                   .toLongLong()
            << "\n";
        const bool own = c.schema() != QLatin1String("public") && c.schema() == parsed.schema;
        if (!own)
            problems
                << QStringLiteral("Die Tabellen liegen im Schema '%1', nicht in einem eigenen.\n").arg(c.schema()) +
                       moveInstructions(c.schema(), address);
        // Whoever may create objects beside the tables could plant them there.
        const QList<QVariantList> creators =
            c.query(QStringLiteral(
                        "SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee)::text "
                        "END FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a WHERE n.nspname = $1 "
                        "AND a.privilege_type = 'CREATE' AND a.grantee <> n.nspowner"),
                    {c.schema()});
        for (const QVariantList& role : creators)
            problems << QStringLiteral(
                            "Im Schema '%1' darf auch '%2' Objekte anlegen: REVOKE CREATE ON SCHEMA %3 FROM %4")
                            .arg(c.schema(), role.value(0).toString(), engine::quoteIdentifier(c.schema()),
                                 role.value(0).toString() == QLatin1String("PUBLIC")
                                     ? QStringLiteral("PUBLIC")
                                     : engine::quoteIdentifier(role.value(0).toString()));
        if (daten::supplierTableEncrypted(*db))
            out << "Verschlüsselung: alle Felder außer ID und Firma, mit dem Firmenkennwort\n";
        else
            problems << QStringLiteral("Die Einträge sind nicht verschlüsselt: jeder, der die Tabelle lesen darf, "
                                       "und jede Sicherung des Servers hat alle Kennwörter. lieferanten-admin passwd "
                                       "%1 verschlüsselt sie")
                            .arg(shownAddress(address));
        if (c.hasTable(engine::history::tableName(supplierTable)) && engine::history::keptByServer(c, supplierTable))
            out << "Verlauf: führt der Server\n";
        else
            problems << QStringLiteral("Der Server führt den Verlauf noch nicht; Änderungen werden abgelehnt: "
                                       "lieferanten-admin create %1")
                            .arg(shownAddress(address));
    }
    for (const QString& problem : problems)
        out << "Hinweis: " << problem << "\n";
    out << (problems.isEmpty() ? "Ergebnis: in Ordnung\n" : "Ergebnis: der Administrator hat etwas zu tun\n");
    return problems.isEmpty() ? 0 : 1;
}
