/*
 * Builds engine errors whose stored and shown text is masked, and throws the two refusals of
 * optimistic locking with fixed wording.
 */
#include "engine/EngineError.h"

#include "crypto/Secrets.h"

namespace engine {

// No message ever shows a password, wherever the text came from.
EngineError::EngineError(int number, const QString& description)
    : std::runtime_error(maskSecrets(description).toStdString()), m_number(number),
      m_description(maskSecrets(description)) {}

// Callers recognise this case by ErrRecordDeleted, never by its text.
void throwRecordDeleted() {
    throw EngineError(ErrRecordDeleted,
                      QStringLiteral("Der Datensatz wurde inzwischen von einem anderen Benutzer gelöscht"));
}

// Callers recognise this case by ErrWriteConflict; the text offers saving again or discarding.
void throwWriteConflict() {
    throw EngineError(ErrWriteConflict,
                      QStringLiteral("Der Datensatz wurde von einem anderen Benutzer geändert, seit Sie ihn "
                                     "bearbeiten. Speichern Sie erneut, um Ihre Eingaben über seine zu "
                                     "schreiben, oder verwerfen Sie Ihre Änderungen"));
}

} // namespace engine
