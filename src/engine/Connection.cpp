/*
 * Gives Connection's default encryptAlso, which always refuses; only a connection that overrides
 * it can add an encrypted field.
 */
#include "engine/Connection.h"

#include "engine/EngineError.h"

namespace engine {

void Connection::encryptAlso(const QString& table, const QString& column, int) {
    throw EngineError(ErrNotADatabase, QStringLiteral("Das Feld „%1“ der Tabelle „%2“ kann nur mit dem Firmenkennwort "
                                                      "verschlüsselt angelegt werden")
                                           .arg(column, table));
}

} // namespace engine
