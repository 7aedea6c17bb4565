/*
 * Converts a table's stored values to plain text and back through an optional `FieldCipher`. A
 * value passes through unchanged when there is no cipher or the cipher does not encrypt the field;
 * null `QVariant`s also pass unchanged. Decryption is bound to the row id, field name and label,
 * and any failure throws an internal error naming the field and the entry or its version.
 */
#include "stores/StoredValue.h"

#include "engine/EngineError.h"

namespace engine {

namespace {

[[noreturn]] void refuseUndecryptable(qint64 id, const QString& field, bool ofAVersion) {
    throw EngineError(
        ErrInternal,
        QStringLiteral("Das Feld „%1“ %2 %3 lässt sich nicht entschlüsseln: es wurde auf dem Server "
                       "verändert, aus einem anderen Eintrag kopiert, oder der Eintrag wurde umbenannt")
            .arg(field, ofAVersion ? QStringLiteral("einer Version des Eintrags") : QStringLiteral("des Eintrags"))
            .arg(id));
}

} // namespace

QVariant decryptedValue(const FieldCipher* cipher, const QVariant& stored, qint64 id, const QString& field,
                        const QString& label, bool ofAVersion, const std::function<void()>& beforeRefusing) {
    // A null stored value stays null rather than being decrypted, so an empty encrypted field
    // needs no ciphertext.
    if (!cipher || stored.isNull() || !cipher->encrypts(field))
        return stored;
    std::optional<QString> plain = cipher->decrypt(stored.toString(), id, field, label);
    if (!plain) {
        // `beforeRefusing` runs first so it can throw a more specific error; if it returns
        // normally, the generic refusal follows.
        if (beforeRefusing)
            beforeRefusing();
        refuseUndecryptable(id, field, ofAVersion);
    }
    return *plain;
}

QString decryptedText(const FieldCipher* cipher, QByteArrayView stored, qint64 id, const QString& field,
                      const QString& label) {
    // Unlike `decryptedValue`, there is no null case and no `beforeRefusing` hook: any bytes of an
    // encrypted field go to `decrypt`.
    if (!cipher || !cipher->encrypts(field))
        return QString::fromUtf8(stored);
    std::optional<QString> plain = cipher->decrypt(stored, id, field, label);
    if (!plain)
        refuseUndecryptable(id, field, false);
    return *plain;
}

QVariant encryptedValue(const FieldCipher* cipher, const QVariant& plain, qint64 id, const QString& field,
                        const QString& label) {
    if (!cipher || plain.isNull() || !cipher->encrypts(field))
        return plain;
    return cipher->encrypt(plain.toString(), id, field, label);
}

} // namespace engine
