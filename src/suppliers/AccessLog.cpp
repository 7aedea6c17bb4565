/*
 * Keeps a log of accesses to supplier entries, each line holding time, user, host, entry id and a
 * short text. createAccessLog creates the table. On a server it also adds a SECURITY DEFINER
 * function through which colleagues add lines with the time and role set by the server, and a
 * trigger that refuses every other write but the owner's. recordAccess does nothing without the
 * table; otherwise it goes through that function on a server and writes directly elsewhere. Lines
 * are read newest first, joined to supplier names, and pruned after a given number of days.
 */
#include "suppliers/AccessLog.h"

#include <QDateTime>

#include "database/DbEngine.h"
#include "engine/TableSql.h"
#include "stores/History.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

const QString addFunction = QStringLiteral("LieferantenZugriffMelden");
const QString guardFunction = QStringLiteral("LieferantenZugriffeSchuetzen");

// Zeit is compared as text, so this fixed-width UTC form orders correctly only against lines
// written in the same form. With days = 0 the cutoff is now, so every earlier line counts as
// older.
QString cutoff(int days) {
    return QDateTime::currentDateTimeUtc().addDays(-days).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

} // namespace

bool hasAccessLog(engine::Database& db) { return db.connection().hasTable(accessTable); }

void createAccessLog(engine::Database& db) {
    engine::Connection& c = db.connection();
    const engine::SqlDialect& dialect = c.sqlDialect();
    const QString table = c.qualified(accessTable);
    // Zeit's VARCHAR(20) fits "yyyy-MM-ddTHH:mm:ssZ" exactly (20 characters); accessRecords sorts
    // by "Nummer" descending.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"Nummer\" %2, \"Zeit\" VARCHAR(20) NOT NULL, "
                              "\"Benutzer\" VARCHAR(255), \"Rechner\" VARCHAR(255), \"ID\" INTEGER, "
                              "\"Was\" VARCHAR(200) NOT NULL)")
                   .arg(table, dialect.versionKeyType));
    // A local file has no roles, so only the table is made.
    if (!dialect.keepsHistoryItself)
        return;
    const QString definer = QStringLiteral("LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp");
    // Colleagues add lines only through this: the server sets the time and the role.
    db.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1(eintrag integer, was text) RETURNS void %2 AS $body$\n"
                              "BEGIN\n"
                              "  INSERT INTO %3 (\"Zeit\", \"Benutzer\", \"Rechner\", \"ID\", \"Was\") VALUES (%4, "
                              "session_user, %5, eintrag, pg_catalog.\"left\"(was, 200));\n"
                              "END\n$body$")
                   .arg(c.qualified(addFunction), definer, table, engine::history::serverNowSql(),
                        engine::history::serverHostSql()));
    // Whatever rights an administrator grants later on every table: only the owner writes the lines.
    db.execute(QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET search_path = "
                              "pg_catalog, pg_temp AS $body$\n"
                              "BEGIN\n"
                              "  IF current_user OPERATOR(pg_catalog.<>) (SELECT pg_catalog.pg_get_userbyid(relowner) "
                              "FROM pg_catalog.pg_class WHERE oid OPERATOR(pg_catalog.=) TG_RELID) THEN\n"
                              "    RAISE EXCEPTION 'only the owner writes the access records' USING ERRCODE = "
                              "'42501';\n"
                              "  END IF;\n"
                              "  RETURN NULL;\n"
                              "END\n$body$")
                   .arg(c.qualified(guardFunction)));
    // Dropping first lets createAccessLog run again without failing on an existing trigger.
    db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(engine::quoteIdentifier(guardFunction), table));
    db.execute(QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 FOR EACH "
                              "STATEMENT EXECUTE FUNCTION %3()")
                   .arg(engine::quoteIdentifier(guardFunction), table, c.qualified(guardFunction)));
    db.execute(QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(table));
    // Only the roles the administrator names may add lines.
    db.execute(QStringLiteral("REVOKE ALL ON FUNCTION %1(integer, text) FROM PUBLIC").arg(c.qualified(addFunction)));
}

void recordAccess(engine::Database& db, qint64 entry, const QString& what) {
    if (!hasAccessLog(db))
        return;
    engine::Connection& c = db.connection();
    // Entries of zero or below are stored as NULL, a line about no particular entry.
    const QVariant id = entry > 0 ? QVariant(entry) : QVariant();
    if (c.sqlDialect().keepsHistoryItself) {
        db.query(QStringLiteral("SELECT %1($1::integer, $2::text)").arg(c.qualified(addFunction)), {id, what});
        return;
    }
    // Without a server, the client supplies the time, user and host.
    db.execute(QStringLiteral("INSERT INTO %1 (\"Zeit\", \"Benutzer\", \"Rechner\", \"ID\", \"Was\") VALUES ($1, $2, "
                              "$3, $4, $5)")
                   .arg(c.qualified(accessTable)),
               {engine::history::nowUtc(), engine::history::userName(), engine::history::hostName(), id, what});
}

// A negative entry lists all lines. Entry 0 matches none, since recordAccess stores it as NULL.
// The LEFT JOIN keeps lines whose supplier no longer exists; their company reads as an empty
// string.
std::vector<AccessRecord> accessRecords(engine::Database& db, qint64 entry, int limit) {
    engine::Connection& c = db.connection();
    QVariantList params;
    QString where;
    if (entry >= 0) {
        where = QStringLiteral("WHERE z.\"ID\" = $1");
        params << entry;
    }
    const auto rows = db.query(
        QStringLiteral("SELECT z.\"Nummer\", z.\"Zeit\", z.\"Benutzer\", z.\"Rechner\", z.\"ID\", l.\"Firma\", "
                       "z.\"Was\" FROM %1 z LEFT JOIN %2 l ON l.\"ID\" = z.\"ID\" %3 ORDER BY z.\"Nummer\" "
                       "DESC LIMIT %4")
            .arg(c.qualified(accessTable), c.qualified(supplierTable), where)
            .arg(limit),
        params);
    std::vector<AccessRecord> records;
    for (const QVariantList& r : rows)
        records.push_back({r[0].toLongLong(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toLongLong(),
                           r[5].toString(), r[6].toString()});
    return records;
}

// textCast makes the comparison textual in every dialect.
qint64 accessRecordsOlderThan(engine::Database& db, int days) {
    return db
        .query(QStringLiteral("SELECT count(*) FROM %1 WHERE \"Zeit\"%2 < $1")
                   .arg(db.connection().qualified(accessTable), db.connection().sqlDialect().textCast),
               {cutoff(days)})
        .value(0)
        .value(0)
        .toLongLong();
}

// The count is taken before the delete and returned as the number of lines removed.
qint64 pruneAccessRecords(engine::Database& db, int days) {
    const qint64 going = accessRecordsOlderThan(db, days);
    db.execute(QStringLiteral("DELETE FROM %1 WHERE \"Zeit\"%2 < $1")
                   .arg(db.connection().qualified(accessTable), db.connection().sqlDialect().textCast),
               {cutoff(days)});
    return going;
}

} // namespace suppliers
