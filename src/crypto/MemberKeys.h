#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "crypto/FieldCipher.h"

namespace engine {

// A colleague's own key pair (X25519, as libsodium's sealed boxes use it):
// the table key is sealed to its public part, so that only the colleague's
// secret part opens it; the secret part is kept wrapped under a key that
// the colleague's personal password gives (see KeyDerivation).
struct MemberKeyPair {
    QByteArray publicKey;
    SecretKey secretKey;
    static MemberKeyPair generate();
};

QByteArray publicKeyOf(const SecretKey& secretKey);

// The table key sealed to a colleague's public key; anyone may seal, only the secret part opens.
QByteArray sealTableKey(const SecretKey& tableKey, const QByteArray& publicKey);
// None when the box was sealed to another key or changed.
std::optional<SecretKey> openSealedTableKey(const QByteArray& sealed, const SecretKey& secretKey);

// The secret part under the key of a personal password, bound to the colleague's role, so that a wrapped
// secret copied to another role's row does not open there.
QByteArray wrapMemberSecret(const SecretKey& secretKey, const SecretKey& passwordKey, const QString& role);
std::optional<SecretKey> unwrapMemberSecret(const QByteArray& wrapped, const SecretKey& passwordKey,
                                            const QString& role);

// A tag of `context` under the table key (HMAC-SHA-512-256 under a key derived from it for this use alone):
// where the table key is sealed to each colleague instead of wrapped, this binds the key row's method and
// list of encrypted columns to the key, as the wrapping's associated data does for a company password.
QByteArray tableKeyTag(const SecretKey& tableKey, const QByteArray& context);
bool tableKeyTagMatches(const QByteArray& tag, const SecretKey& tableKey, const QByteArray& context);

// A short text of a public key for two colleagues to compare, each on their own screen, before one lets the
// other in: 80 bits of a keyed hash, as five groups of four hexadecimal digits ("3F7A-91C2-0B5E-D4A8-6E10").
QString memberFingerprint(const QByteArray& publicKey);

} // namespace engine
