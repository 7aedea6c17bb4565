/*
 * Encrypts field values and keys with libsodium's XChaCha20-Poly1305 AEAD. SecretKey keeps key
 * bytes in sodium_malloc memory and is made randomly, or from a password with Argon2id under the
 * salt and limits of a KeyDerivation. wrapKey and unwrapKey seal one key under another.
 * FieldCipher seals a text bound to a row id and column through the associated data and stores it
 * as "v1:" followed by base64 of nonce, ciphertext and tag.
 */
#include "FieldCipher.h"

#include <sodium.h>
#include <stdexcept>

namespace engine {

namespace {

void ensureSodium() {
    // The static local runs sodium_init once; a failure is remembered, so every later call throws.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium kann nicht starten");
}

constexpr int nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
const QLatin1String valuePrefix("v1:");

QByteArray sealed(const QByteArray& plain, const unsigned char* key, const QByteArray& context) {
    // Layout is nonce, ciphertext, tag; a 5-byte plain text gives 24 + 5 + 16 = 45 bytes.
    QByteArray out(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // Each value gets a fresh random nonce, so the same text sealed twice gives different bytes.
    randombytes_buf(nonce, nonceSize);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + nonceSize, &length, reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char*>(context.constData()), context.size(), nullptr, nonce, key);
    return out;
}

// Decrypts into `plain`, which the caller wipes; false when the value does not open.
bool opened(const QByteArray& box, const unsigned char* key, const QByteArray& context, QByteArray& plain) {
    // Anything shorter than nonce plus tag cannot be a sealed box and is rejected before any
    // arithmetic.
    if (box.size() < nonceSize + tagSize)
        return false;
    // The message length is the box size minus nonce and tag; plain is sized to hold it before
    // decrypting.
    plain.resize(box.size() - nonceSize - tagSize);
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    unsigned long long length = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, nonce + nonceSize, box.size() - nonceSize,
        reinterpret_cast<const unsigned char*>(context.constData()), context.size(), nonce, key);
    return rc == 0;
}

QByteArray fieldContext(qint64 id, const QString& column) {
    // The '\0' keeps id and column apart: id 1 with column "2x" and id 12 with column "x" give
    // different contexts.
    return QByteArray("Lieferanten-Feld:") + QByteArray::number(id) + '\0' + column.toUtf8();
}

} // namespace

SecretKey::SecretKey() {
    ensureSodium();
    // Key bytes live in sodium's guarded allocation, released by sodium_free in the destructor.
    m_bytes = static_cast<unsigned char*>(sodium_malloc(size));
    if (!m_bytes)
        throw std::bad_alloc();
}

SecretKey::~SecretKey() {
    if (m_bytes)
        sodium_free(m_bytes);
}

// The moved-from key holds null, which the destructor skips.
SecretKey::SecretKey(SecretKey&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = nullptr; }

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    // Swapping hands this object's old key to `other`, which frees it when it is destroyed.
    std::swap(m_bytes, other.m_bytes);
    return *this;
}

SecretKey SecretKey::random() {
    SecretKey k;
    crypto_aead_xchacha20poly1305_ietf_keygen(k.m_bytes);
    return k;
}

SecretKey SecretKey::derive(const QString& password, const QByteArray& salt, quint64 opsLimit, quint64 memLimit) {
    SecretKey k;
    QByteArray utf8 = password.toUtf8();
    if (salt.size() != crypto_pwhash_SALTBYTES)
        throw std::runtime_error("Der gespeicherte Schlüssel ist beschädigt (Salz)");
    const int rc = crypto_pwhash(k.m_bytes, size, utf8.constData(), utf8.size(),
                                 reinterpret_cast<const unsigned char*>(salt.constData()), opsLimit, size_t(memLimit),
                                 crypto_pwhash_ALG_ARGON2ID13);
    // The password's UTF-8 copy is wiped whether or not hashing succeeded.
    sodium_memzero(utf8.data(), utf8.size());
    if (rc != 0)
        throw std::runtime_error("Für das Firmenkennwort fehlt der Speicher (Argon2id)");
    return k;
}

KeyDerivation KeyDerivation::fresh() {
    ensureSodium();
    KeyDerivation d;
    d.salt.resize(crypto_pwhash_SALTBYTES);
    randombytes_buf(d.salt.data(), d.salt.size());
    // derive reproduces a key only with this same salt and these same limits.
    d.opsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
    d.memLimit = crypto_pwhash_MEMLIMIT_MODERATE;
    return d;
}

QString keyFingerprint(const SecretKey& key) {
    unsigned char out[16];
    // A fixed context keeps this hash apart from other uses of the key; 16 bytes show as 32 hex
    // characters.
    static const char context[] = "Lieferanten-Schluessel-Kennung";
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(context), sizeof context - 1,
                       key.bytes(), SecretKey::size);
    // sizeof context - 1 leaves out the terminating NUL of the string.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

QByteArray wrapKey(const SecretKey& key, const SecretKey& wrapping, const QByteArray& context) {
    QByteArray plain(reinterpret_cast<const char*>(key.bytes()), SecretKey::size);
    const QByteArray out = sealed(plain, wrapping.bytes(), context);
    sodium_memzero(plain.data(), plain.size());
    return out;
}

std::optional<SecretKey> unwrapKey(const QByteArray& wrapped, const SecretKey& wrapping, const QByteArray& context) {
    // A wrapped key must be exactly nonce, key and tag long; any other length does not open.
    if (wrapped.size() != nonceSize + SecretKey::size + tagSize)
        return std::nullopt;
    // random() only provides allocated key memory; decryption overwrites its bytes.
    SecretKey key = SecretKey::random();
    const auto* nonce = reinterpret_cast<const unsigned char*>(wrapped.constData());
    unsigned long long length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            const_cast<unsigned char*>(key.bytes()), &length, nullptr, nonce + nonceSize, wrapped.size() - nonceSize,
            reinterpret_cast<const unsigned char*>(context.constData()), context.size(), nonce, wrapping.bytes()) != 0)
        return std::nullopt;
    return key;
}

FieldCipher::FieldCipher(SecretKey key, QSet<QString> columns) : m_key(std::move(key)), m_columns(std::move(columns)) {}

QString FieldCipher::encrypt(const QString& plain, qint64 id, const QString& column) const {
    QByteArray utf8 = plain.toUtf8();
    const QByteArray box = sealed(utf8, m_key.bytes(), fieldContext(id, column));
    sodium_memzero(utf8.data(), utf8.size());
    return valuePrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> FieldCipher::decrypt(const QString& stored, qint64 id, const QString& column) const {
    // Returns nullopt both for a value without the prefix and for one that fails to open.
    if (!isEncrypted(stored))
        return std::nullopt;
    const QByteArray box = QByteArray::fromBase64(stored.mid(valuePrefix.size()).toLatin1());
    QByteArray plain;
    const bool ok = opened(box, m_key.bytes(), fieldContext(id, column), plain);
    std::optional<QString> out;
    if (ok)
        out = QString::fromUtf8(plain);
    // The decrypted bytes are wiped whether or not the value opened.
    sodium_memzero(plain.data(), plain.size());
    return out;
}

bool FieldCipher::isEncrypted(const QString& stored) { return stored.startsWith(valuePrefix); }

} // namespace engine
