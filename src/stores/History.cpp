/*
 * Builds the SQL that keeps earlier versions of a table's rows in a companion history table: the
 * table with two indexes and, on a dialect that keeps history itself, a server trigger and restore
 * function. On other dialects the program writes each version itself with recordStatement or
 * keepStatement, bound with keptAs. Each version carries an action, a UTC time, the user and the
 * host beside the copied columns.
 */
#include "stores/History.h"
#include "stores/ServerTriggers.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace engine::history {

namespace {

QString columnType(const SqlDialect& dialect, const Column& c) {
    switch (c.type) {
    // A text column without a size gets 255; a type outside the four cases falls through to TEXT.
    case ColumnType::Text: return dialect.textType.arg(c.size > 0 ? c.size : 255);
    case ColumnType::Memo: return dialect.memoType;
    case ColumnType::Integer: return QStringLiteral("SMALLINT");
    case ColumnType::Long: return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

} // namespace

namespace {
// On unless a benchmark turns it off through setKeepingVersionsForBenchmark.
bool s_kept = true;
} // namespace

bool keepingVersions() { return s_kept; }
void setKeepingVersionsForBenchmark(bool keep) { s_kept = keep; }

QString tableName(const QString& table) { return table + QStringLiteral("Verlauf"); }

QString entryIndexName(const QString& table) { return tableName(table) + QStringLiteral("Eintrag"); }

QString triggerName(const QString& table) { return tableName(table) + QStringLiteral("Fuehren"); }

QString restoreFunctionName(const QString& table) { return table + QStringLiteral("Zurueckholen"); }

namespace {
// Doubles each single quote, so O'Neil becomes 'O''Neil'.
QString literal(const QString& text) { return u'\'' + QString(text).replace(u'\'', QLatin1String("''")) + u'\''; }
} // namespace

QString deletedCondition(const SqlDialect& dialect) {
    // Typed on the server: text = text is the server's own operator, whatever another role made.
    return QStringLiteral("\"Aktion\"%1 = %2").arg(dialect.textCast, literal(deleted));
}

namespace {

// The server writes every version itself, as the owner of the tables: a
// SECURITY DEFINER function with its own search path, so neither the caller's
// path nor another role's objects take part.
QStringList serverStatements(const Connection& connection, const QString& table, const QString& keyName,
                             const QStringList& copied) {
    // Returns five statements in order: the trigger function, the drop of any old trigger, the row
    // trigger, the restore function and the revoke; dropping before creating lets the list run
    // again on a table that has them.
    const QString history = connection.qualified(tableName(table));
    const QString trigger = connection.qualified(triggerName(table));
    const QString restore = connection.qualified(restoreFunctionName(table));
    const QString fields = copied.join(QLatin1String(", "));
    QStringList old;
    // The copied columns prefixed with OLD., the row's values before the update or delete.
    for (const QString& c : copied)
        old << QStringLiteral("OLD.") + c;
    const QString meta = QStringLiteral("\"Aktion\", \"Zeit\", \"Benutzer\", \"Rechner\"");
    const QString now = serverNowSql();
    const QString host = serverHostSql();
    const QString definer = QStringLiteral("LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp");
    // Two values count as the same when their text forms match with NULL taken as empty, or when
    // both begin with a v, a digit and a colon, so encrypted values only need both to be
    // encrypted.
    QStringList sameValues;
    for (const QString& c : copied)
        sameValues << QStringLiteral("(COALESCE(t.%1::text, '') OPERATOR(pg_catalog.=) COALESCE(h.%1::text, '') "
                                     "OR (pg_catalog.\"left\"(t.%1::text, 3) "
                                     "OPERATOR(pg_catalog.~) '^v[0-9]:' AND pg_catalog.\"left\"(h.%1::text, 3) "
                                     "OPERATOR(pg_catalog.~) '^v[0-9]:'))")
                          .arg(c);
    // arg replaces only a % followed by a digit, so the lone % marks of RAISE EXCEPTION reach the
    // server unchanged. The first check of the restore function accepts only a row whose xmin is
    // the current transaction's id; the copied version's action names the new id, and a version
    // number that matches nothing raises P0002.
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger %2 AS $body$\n"
                       "BEGIN\n"
                       "  INSERT INTO %3 (%4, %5, %6) VALUES (OLD.%4, CASE WHEN TG_OP = 'DELETE' THEN %7 ELSE %8 "
                       "END, %9, session_user, %10, %11);\n"
                       "  RETURN NULL;\n"
                       "END\n$body$")
            .arg(trigger, definer, history, keyName, meta, fields, literal(deleted), literal(changed), now, host,
                 old.join(QLatin1String(", "))),
        QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
            .arg(quoteIdentifier(triggerName(table)), connection.qualified(table)),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %3()")
            .arg(quoteIdentifier(triggerName(table)), connection.qualified(table), trigger),
        // A restore is kept as a version of the old entry: the program adds the
        // entry (encrypting it for its new ID), the server keeps the version,
        // only for an entry this very transaction added.
        // The entry must also hold the version's values: plain ones equal, an
        // encrypted one encrypted (the server cannot compare those), so no
        // deletion can be marked restored into an entry that is something else.
        QStringLiteral("CREATE OR REPLACE FUNCTION %1(version bigint, new_id integer) RETURNS void %2 AS $body$\n"
                       "BEGIN\n"
                       "  IF NOT EXISTS (SELECT 1 FROM %3 t WHERE t.%6 = new_id AND t.xmin = "
                       "pg_catalog.pg_current_xact_id()::xid) THEN\n"
                       "    RAISE EXCEPTION 'entry % was not added by this transaction', new_id USING ERRCODE = "
                       "'42501';\n"
                       "  END IF;\n"
                       "  IF NOT EXISTS (SELECT 1 FROM %3 t, %4 h WHERE t.%6 = new_id AND h.\"Version\" = version AND "
                       "%10) THEN\n"
                       "    RAISE EXCEPTION 'entry % does not hold version %', new_id, version USING ERRCODE = "
                       "'42501';\n"
                       "  END IF;\n"
                       "  INSERT INTO %4 (%6, %7, %5) SELECT h.%6, 'zurückgeholt als ' || new_id::text, %8, "
                       "session_user, %9, %5 FROM %4 h WHERE h.\"Version\" = version;\n"
                       "  IF NOT FOUND THEN\n"
                       "    RAISE EXCEPTION 'no version %', version USING ERRCODE = 'P0002';\n"
                       "  END IF;\n"
                       "END\n$body$")
            .arg(restore, definer, connection.qualified(table), history, fields, keyName, meta, now, host,
                 sameValues.join(QLatin1String(" AND "))),
        // Only the roles the administrator names may restore.
        QStringLiteral("REVOKE ALL ON FUNCTION %1(bigint, integer) FROM PUBLIC").arg(restore),
    };
}

} // namespace

// Uses the same trigger name that createStatements gives, so it tells whether the server writes
// this table's versions.
bool keptByServer(Connection& connection, const QString& table) {
    return hasEnabledTrigger(connection, table, triggerName(table));
}

QStringList createStatements(const Connection& connection, const QString& table, const std::vector<Column>& columns) {
    const SqlDialect& dialect = connection.sqlDialect();
    // The key column is stored as INTEGER NOT NULL and left out of the copied columns, so each
    // other column appears once.
    const int key = keyColumnOf(columns, table);
    QStringList defs;
    // "Zeit" has 20 characters, the length of the nowUtc and serverNowSql form: 10 for the date,
    // the T, 8 for the time and the Z.
    defs << QStringLiteral("\"Version\" ") + dialect.versionKeyType
         << quoteIdentifier(columns[size_t(key)].name) + QStringLiteral(" INTEGER NOT NULL")
         << QStringLiteral("\"Aktion\" VARCHAR(40) NOT NULL") << QStringLiteral("\"Zeit\" VARCHAR(20) NOT NULL")
         << QStringLiteral("\"Benutzer\" VARCHAR(255)") << QStringLiteral("\"Rechner\" VARCHAR(255)");
    for (int c = 0; c < int(columns.size()); ++c)
        if (c != key)
            defs << quoteIdentifier(columns[size_t(c)].name) + u' ' + columnType(dialect, columns[size_t(c)]);
    const QString name = tableName(table);
    const QString qualifiedName = connection.qualified(name);
    QStringList statements{
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(qualifiedName, defs.join(QLatin1String(", "))),
        // An entry's versions are listed by its key, newest first.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, \"Version\")")
            .arg(quoteIdentifier(entryIndexName(table)), qualifiedName, quoteIdentifier(columns[size_t(key)].name)),
        // The deleted entries are listed without reading every version.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"Version\") WHERE %3")
            .arg(quoteIdentifier(name + QStringLiteral("Geloescht")), qualifiedName, deletedCondition(dialect))};
    // The key's name is passed quoted, as the copied names are.
    if (dialect.keepsHistoryItself) {
        QStringList copied;
        for (int c = 0; c < int(columns.size()); ++c)
            if (c != key)
                copied << quoteIdentifier(columns[size_t(c)].name);
        statements << serverStatements(connection, table, quoteIdentifier(columns[size_t(key)].name), copied);
    }
    return statements;
}

QString keepStatement(const SqlDialect& dialect, const QString& table, const QString& keyName, const QString& fields,
                      const QString& from, const QString& condition) {
    // Placeholders 1 to 4 take action, time, user and host in the order keptAs gives them; from
    // and condition choose the rows copied.
    QString statement = QStringLiteral("INSERT INTO %1 (%2, \"Aktion\", \"Zeit\", \"Benutzer\", \"Rechner\", %3) "
                                       "SELECT %2, %4, %5, %6, %7, %3 FROM %8")
                            .arg(quoteIdentifier(tableName(table)), keyName, fields, dialect.placeholder(1),
                                 dialect.placeholder(2), dialect.placeholder(3), dialect.placeholder(4), from);
    if (!condition.isEmpty())
        statement += QStringLiteral(" WHERE ") + condition;
    return statement;
}

QVariantList keptAs(const QString& action) { return {action, nowUtc(), userName(), hostName()}; }

QString recordStatement(const SqlDialect& dialect, const QString& table, const std::vector<Column>& columns) {
    const int key = keyColumnOf(columns, table);
    QStringList copied;
    for (int c = 0; c < int(columns.size()); ++c)
        if (c != key)
            copied << quoteIdentifier(columns[size_t(c)].name);
    const QString keyName = quoteIdentifier(columns[size_t(key)].name);
    // The condition adds placeholder 5 for the key, so a run binds keptAs(action) and then the
    // row's key, and copies that row's present values.
    return keepStatement(dialect, table, keyName, copied.join(QLatin1String(", ")), quoteIdentifier(table),
                         keyName + QStringLiteral(" = ") + dialect.placeholder(5));
}

// Second precision with a Z suffix, the form serverNowSql gives too, so times written by the
// program and by the server sort alike as text.
QString nowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QString serverNowSql() {
    return QStringLiteral(
        "pg_catalog.to_char(pg_catalog.timezone('UTC', pg_catalog.now()), 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')");
}

QString serverHostSql() {
    // When the first 12 characters of application_name are the prefix, substr from position 13
    // returns the rest, so the prefix followed by pc1 is stored as pc1; any other name is kept
    // whole.
    return QStringLiteral(
        "(SELECT CASE WHEN pg_catalog.\"left\"(a, 12) = 'Lieferanten@' THEN pg_catalog.substr(a, 13) ELSE a END "
        "FROM pg_catalog.current_setting('application_name') a)");
}

QString userName() {
    // The account, not a name anyone could set in the environment; it does not change while the program runs.
    static const QString name = [] {
        // The effective user's passwd entry comes first; USER is read only when there is no entry
        // or no name. The lambda runs once, on the first call.
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }();
    return name;
}

QString hostName() {
    // Read once, on the first call, and kept for the rest of the run.
    static const QString name = QSysInfo::machineHostName();
    return name;
}

} // namespace engine::history
