/*
 * Asks the PostgreSQL catalog whether a trigger of that name on that table in the connection's
 * schema exists with `tgenabled` other than 'D', the disabled state; any returned row means yes.
 */
#include "stores/ServerTriggers.h"

namespace engine {

bool hasEnabledTrigger(Connection& connection, const QString& table, const QString& trigger) {
    return !connection
                .query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_trigger t JOIN pg_catalog.pg_class c ON c.oid = "
                                      "t.tgrelid JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE "
                                      "n.nspname = $1 AND c.relname = $2 AND t.tgname = $3 AND t.tgenabled <> 'D'"),
                       {connection.schema(), table, trigger})
                .isEmpty();
}

} // namespace engine
