#include "crypto/MemberKeys.h"

#include <QStringList>
#include <sodium.h>
#include <stdexcept>

namespace engine {

namespace {

static_assert(SecretKey::size == crypto_box_SECRETKEYBYTES);
static_assert(SecretKey::size == crypto_box_PUBLICKEYBYTES);

const unsigned char* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

QByteArray memberContext(const QString& role) { return "Lieferanten-Mitglied:" + role.toUtf8(); }

} // namespace

MemberKeyPair MemberKeyPair::generate() {
    // A random secret part and its public part: what crypto_box_keypair does, into wiped memory.
    SecretKey secret = SecretKey::random();
    QByteArray pub = publicKeyOf(secret);
    return {std::move(pub), std::move(secret)};
}

QByteArray publicKeyOf(const SecretKey& secretKey) {
    QByteArray pub(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    if (crypto_scalarmult_base(reinterpret_cast<unsigned char*>(pub.data()), secretKey.bytes()) != 0)
        throw std::runtime_error("Der eigene Schlüssel ist unbrauchbar");
    return pub;
}

QByteArray sealTableKey(const SecretKey& tableKey, const QByteArray& publicKey) {
    if (publicKey.size() != crypto_box_PUBLICKEYBYTES)
        throw std::runtime_error("Der öffentliche Schlüssel des Kollegen ist beschädigt");
    QByteArray sealed(crypto_box_SEALBYTES + SecretKey::size, Qt::Uninitialized);
    if (crypto_box_seal(reinterpret_cast<unsigned char*>(sealed.data()), tableKey.bytes(), SecretKey::size,
                        bytesOf(publicKey)) != 0)
        throw std::runtime_error("Der Tabellenschlüssel lässt sich nicht versiegeln");
    return sealed;
}

std::optional<SecretKey> openSealedTableKey(const QByteArray& sealed, const SecretKey& secretKey) {
    if (sealed.size() != crypto_box_SEALBYTES + SecretKey::size)
        return std::nullopt;
    const QByteArray pub = publicKeyOf(secretKey);
    SecretKey tableKey = SecretKey::random(); // overwritten in its own wiped memory
    if (crypto_box_seal_open(const_cast<unsigned char*>(tableKey.bytes()), bytesOf(sealed), size_t(sealed.size()),
                             bytesOf(pub), secretKey.bytes()) != 0)
        return std::nullopt;
    return tableKey;
}

QByteArray wrapMemberSecret(const SecretKey& secretKey, const SecretKey& passwordKey, const QString& role) {
    return wrapKey(secretKey, passwordKey, memberContext(role));
}

std::optional<SecretKey> unwrapMemberSecret(const QByteArray& wrapped, const SecretKey& passwordKey,
                                            const QString& role) {
    return unwrapKey(wrapped, passwordKey, memberContext(role));
}

namespace {

SecretKey tagKey(const SecretKey& tableKey) {
    static_assert(crypto_auth_KEYBYTES == SecretKey::size);
    SecretKey subkey = SecretKey::random(); // overwritten in its own wiped memory
    static const char context[crypto_kdf_CONTEXTBYTES + 1] = "LiefTag1";
    if (crypto_kdf_derive_from_key(const_cast<unsigned char*>(subkey.bytes()), SecretKey::size, 1, context,
                                   tableKey.bytes()) != 0)
        throw std::runtime_error("Der Tabellenschlüssel ist unbrauchbar");
    return subkey;
}

} // namespace

QByteArray tableKeyTag(const SecretKey& tableKey, const QByteArray& context) {
    QByteArray tag(crypto_auth_BYTES, Qt::Uninitialized);
    crypto_auth(reinterpret_cast<unsigned char*>(tag.data()), bytesOf(context), size_t(context.size()),
                tagKey(tableKey).bytes());
    return tag;
}

bool tableKeyTagMatches(const QByteArray& tag, const SecretKey& tableKey, const QByteArray& context) {
    return tag.size() == crypto_auth_BYTES &&
           crypto_auth_verify(bytesOf(tag), bytesOf(context), size_t(context.size()), tagKey(tableKey).bytes()) == 0;
}

QString memberFingerprint(const QByteArray& publicKey) {
    unsigned char out[10];
    static const char context[] = "Lieferanten-Mitglied-Kennung";
    crypto_generichash(out, sizeof out, bytesOf(publicKey), size_t(publicKey.size()),
                       reinterpret_cast<const unsigned char*>(context), sizeof context - 1);
    const QString hex =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex()).toUpper();
    QStringList groups;
    for (int i = 0; i < hex.size(); i += 4)
        groups << hex.mid(i, 4);
    return groups.join(u'-');
}

} // namespace engine
