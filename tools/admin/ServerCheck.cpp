/*
 * Checks a server's supplier table for things an administrator should fix and prints the findings,
 * returning 0 when there are none and 1 otherwise. checkServer opens the table read-only without a
 * key and records the connection's transport. It then calls checkSupplierTable, which counts
 * entries and collects problems from the schema placement, foreignCreators, missingRights, the
 * encryption state and the server-kept history. Sound findings are printed as they come, while
 * problems are gathered and printed at the end as "Hinweis" lines. Nothing on the server is
 * changed; fixes are only shown as SQL statements or admin commands.
 */
#include "ServerCheck.h"

#include <QTextStream>

#include "Addresses.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/TableSql.h"
#include "postgres/PgAddress.h"
#include "stores/History.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierSchema.h"

namespace {

using suppliers::supplierTable;

// The statements that move tables from before into a schema of their own;
// "create" then gives them the server's history again.
QString moveInstructions(const QString& from, const QString& address) {
    // %1 is the old schema, %2 the default schema and %3 the shown address. Both schema names are
    // quoted so that names needing quotes stay valid in the printed SQL.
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

// The rights a colleague's daily work needs, as the README grants them:
// what the connecting role lacks of them, each named.
QStringList missingRights(engine::Connection& c) {
    const QString table = c.qualified(supplierTable);
    const QString history = c.qualified(engine::history::tableName(supplierTable));
    const QString key = c.qualified(engine::keyTableName(supplierTable));
    const QString restore = c.qualified(engine::history::restoreFunctionName(supplierTable));
    // Each right pairs a German label with a query that returns a boolean for the connecting role,
    // plus that query's parameters.
    struct Right {
        QString what, sql;
        QVariantList params;
    };
    // Schema USAGE is always checked, followed by the table's four data privileges and its ID
    // sequence. History, key and member objects are checked only where their tables exist.
    std::vector<Right> rights{{QStringLiteral("USAGE auf dem Schema %1").arg(engine::quoteIdentifier(c.schema())),
                               QStringLiteral("SELECT pg_catalog.has_schema_privilege($1::text, 'USAGE')"),
                               {c.schema()}}};
    for (const char* privilege : {"SELECT", "INSERT", "UPDATE", "DELETE"})
        rights.push_back({QStringLiteral("%1 auf %2").arg(QLatin1String(privilege), table),
                          QStringLiteral("SELECT pg_catalog.has_table_privilege($1::text, $2::text)"),
                          {table, QLatin1String(privilege)}});
    // pg_get_serial_sequence finds the sequence behind column ID, from which inserts draw new IDs.
    rights.push_back({QStringLiteral("USAGE auf der Folge der IDs von %1").arg(table),
                      QStringLiteral("SELECT pg_catalog.has_sequence_privilege(pg_catalog.pg_get_serial_sequence($1::"
                                     "text, 'ID'), 'USAGE')"),
                      {table}});
    if (c.hasTable(engine::history::tableName(supplierTable)))
        rights.push_back({QStringLiteral("SELECT auf %1").arg(history),
                          QStringLiteral("SELECT pg_catalog.has_table_privilege($1::text, 'SELECT')"),
                          {history}});
    if (c.hasTable(engine::keyTableName(supplierTable)))
        rights.push_back({QStringLiteral("SELECT auf %1").arg(key),
                          QStringLiteral("SELECT pg_catalog.has_table_privilege($1::text, 'SELECT')"),
                          {key}});
    // Where each colleague has a key of their own: reading the members and their own key, asking, letting in.
    if (c.hasTable(engine::membersTableName(supplierTable))) {
        for (const QString& t :
             {engine::membersTableName(supplierTable), engine::memberSecretsTableName(supplierTable)})
            rights.push_back({QStringLiteral("SELECT auf %1").arg(c.qualified(t)),
                              QStringLiteral("SELECT pg_catalog.has_table_privilege($1::text, 'SELECT')"),
                              {c.qualified(t)}});
        // Each member function is checked by its full signature, but only the name before '(' is
        // shown.
        for (const QString& f : engine::memberFunctions(c, supplierTable))
            rights.push_back({QStringLiteral("EXECUTE auf der Funktion %1").arg(f.section(u'(', 0, 0)),
                              QStringLiteral("SELECT pg_catalog.has_function_privilege($1::text, 'EXECUTE')"),
                              {f}});
    }
    // to_regprocedure gives NULL when no restore function with (bigint,integer) exists, so its
    // EXECUTE right is required only where the function is installed.
    if (!c.query(QStringLiteral("SELECT pg_catalog.to_regprocedure($1::text)"),
                 {restore + QStringLiteral("(bigint,integer)")})
             .value(0)
             .value(0)
             .isNull())
        rights.push_back({QStringLiteral("EXECUTE auf der Funktion %1").arg(restore),
                          QStringLiteral("SELECT pg_catalog.has_function_privilege($1::text, 'EXECUTE')"),
                          {restore + QStringLiteral("(bigint,integer)")}});
    QStringList missing;
    for (const Right& right : rights)
        if (c.query(right.sql + QStringLiteral("::text"), right.params).value(0).value(0).toString() !=
            QLatin1String("true"))
            missing << right.what;
    return missing;
}

// Roles other than the schema's owner that may create objects beside the tables, and so could plant them there.
QStringList foreignCreators(engine::Connection& c) {
    // aclexplode gives one row per grant in the schema's ACL, and grantee 0 stands for PUBLIC.
    // Only CREATE grants to roles other than the schema owner are kept.
    const QList<QVariantList> creators = c.query(
        QStringLiteral("SELECT CASE WHEN a.grantee = 0 THEN 'PUBLIC' ELSE pg_catalog.pg_get_userbyid(a.grantee)::text "
                       "END FROM pg_catalog.pg_namespace n, pg_catalog.aclexplode(n.nspacl) a WHERE n.nspname = $1 "
                       "AND a.privilege_type = 'CREATE' AND a.grantee <> n.nspowner"),
        {c.schema()});
    QStringList problems;
    // PUBLIC is a keyword in REVOKE and stays unquoted; any other role name is quoted.
    for (const QVariantList& role : creators)
        problems << QStringLiteral("Im Schema '%1' darf auch '%2' Objekte anlegen: REVOKE CREATE ON SCHEMA %3 FROM %4")
                        .arg(c.schema(), role.value(0).toString(), engine::quoteIdentifier(c.schema()),
                             role.value(0).toString() == QLatin1String("PUBLIC")
                                 ? QStringLiteral("PUBLIC")
                                 : engine::quoteIdentifier(role.value(0).toString()));
    return problems;
}

// What is found about the supplier table: printed to `out` where sound, else added to the problems.
QStringList checkSupplierTable(engine::Database& db, const QString& address, QTextStream& out) {
    engine::Connection& c = db.connection();
    const engine::ServerAddress parsed = engine::parseServerAddress(address);
    QStringList problems;
    out << "Schema: " << c.schema() << "\n";
    out << "Einträge: "
        << c.query(QStringLiteral("SELECT count(*) FROM %1").arg(c.qualified(supplierTable)))
               .value(0)
               .value(0)
               .toLongLong()
        << "\n";
    // The tables count as being in their own schema only when it is not 'public' and is the schema
    // named in the address. Tables found in 'public' therefore never count as own.
    const bool own = c.schema() != QLatin1String("public") && c.schema() == parsed.schema;
    if (!own)
        problems << QStringLiteral("Die Tabellen liegen im Schema '%1', nicht in einem eigenen.\n").arg(c.schema()) +
                        moveInstructions(c.schema(), address);
    problems << foreignCreators(c);
    const QStringList missing = missingRights(c);
    if (!missing.isEmpty())
        problems << QStringLiteral("Der Rolle '%1' fehlen Rechte für die tägliche Arbeit (siehe README): %2")
                        .arg(c.query(QStringLiteral("SELECT session_user::text")).value(0).value(0).toString(),
                             missing.join(QStringLiteral(", ")));
    // There are three states: sealed to members, sealed with the company password, or no team key
    // at all. Only the last is reported as a problem.
    if (const auto key = engine::readTeamKey(c, supplierTable); key && engine::sealedToMembers(*key))
        out << "Verschlüsselung: alle Felder außer ID und Firma, mit einem eigenen Schlüssel für jeden Kollegen "
               "(lieferanten-admin mitglied liste)\n";
    else if (key)
        out << "Verschlüsselung: alle Felder außer ID und Firma, mit dem Firmenkennwort\n";
    else
        problems << QStringLiteral("Die Einträge sind nicht verschlüsselt: jeder, der die Tabelle lesen darf, "
                                   "und jede Sicherung des Servers hat alle Kennwörter. lieferanten-admin passwd "
                                   "%1 verschlüsselt sie")
                        .arg(shownAddress(address));
    // Both the history table and keptByServer are required. Without them the message reports that
    // changes are refused.
    if (c.hasTable(engine::history::tableName(supplierTable)) && engine::history::keptByServer(c, supplierTable))
        out << "Verlauf: führt der Server\n";
    else
        problems << QStringLiteral("Der Server führt den Verlauf noch nicht; Änderungen werden abgelehnt: "
                                   "lieferanten-admin create %1")
                        .arg(shownAddress(address));
    return problems;
}

} // namespace

int checkServer(const QString& address) {
    QTextStream out(stdout);
    const engine::ServerAddress parsed = engine::parseServerAddress(address);
    // Opened read-only with an empty key, since the check reads only counts, catalogs and rights,
    // never the encrypted fields.
    auto db = suppliers::openSupplierDatabase(address, {}, true);
    engine::Connection& c = db->connection();
    QStringList problems;
    out << shownAddress(address) << ": Server " << parsed.host << "\n";
    // A transport warning replaces the connection line. Without one, parsed.local decides between
    // the socket line and the TLS line.
    if (const QString warning = c.transportWarning(); !warning.isEmpty())
        problems << warning;
    else if (parsed.local)
        out << "Verbindung: über den Socket dieses Rechners\n";
    else
        out << "Verbindung: TLS, der Server ist geprüft\n";
    if (!c.hasTable(supplierTable))
        problems << QStringLiteral("die Tabelle 'Lieferanten' fehlt im Schema '%1'").arg(c.schema());
    else
        problems << checkSupplierTable(*db, address, out);
    // Objects the connection refused to use are reported as problems as well.
    for (const QString& refused : c.refusedObjects())
        problems << QStringLiteral("Nicht benutzt: ") + refused;
    for (const QString& problem : problems)
        out << "Hinweis: " << problem << "\n";
    out << (problems.isEmpty() ? "Ergebnis: in Ordnung\n" : "Ergebnis: der Administrator hat etwas zu tun\n");
    // The exit code follows the printed result: 0 for "in Ordnung", 1 when any problem was listed.
    return problems.isEmpty() ? 0 : 1;
}
