/*
 * Builds, for a server table, a statement-level trigger that sends a notification on a channel
 * named after its schema and table, and tells whether that trigger exists and is enabled; on a
 * dialect without tablesInOwnSchema neither does anything.
 */
#include "stores/ChangeNotice.h"

#include <QCryptographicHash>

#include "stores/ServerTriggers.h"

namespace engine::changeNotice {

namespace {

QString triggerName(const QString& table) { return table + QStringLiteral("Melden"); }

} // namespace

QString channel(const QString& schema, const QString& table) {
    // The hex MD5 is 32 characters, so every channel is the 12-character prefix plus 32, 44 bytes
    // in all.
    return QStringLiteral("lieferanten_") +
           QString::fromLatin1(
               QCryptographicHash::hash((schema + u'.' + table).toUtf8(), QCryptographicHash::Md5).toHex());
}

QStringList createStatements(Connection& connection, const QString& table) {
    if (!connection.sqlDialect().tablesInOwnSchema)
        return {};
    // The old trigger is dropped before the new one is made, so running the list again replaces
    // it; the fixed search path and qualified operators build the same channel text as channel().
    const QString function = connection.qualified(triggerName(table));
    // The channel is worked out by the server as the program works it out, from the names the trigger fires for.
    return {
        QStringLiteral(
            "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SET search_path = "
            "pg_catalog, pg_temp AS $body$\n"
            "BEGIN\n"
            "  PERFORM pg_catalog.pg_notify('lieferanten_' OPERATOR(pg_catalog.||) pg_catalog.md5(TG_TABLE_SCHEMA "
            "OPERATOR(pg_catalog.||) '.' OPERATOR(pg_catalog.||) TG_TABLE_NAME), '');\n"
            "  RETURN NULL;\n"
            "END\n$body$")
            .arg(function),
        QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
            .arg(quoteIdentifier(triggerName(table)), connection.qualified(table)),
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON %2 FOR EACH STATEMENT "
                       "EXECUTE FUNCTION %3()")
            .arg(quoteIdentifier(triggerName(table)), connection.qualified(table), function),
    };
}

bool announced(Connection& connection, const QString& table) {
    if (!connection.sqlDialect().tablesInOwnSchema)
        return true;
    return hasEnabledTrigger(connection, table, triggerName(table));
}

} // namespace engine::changeNotice
