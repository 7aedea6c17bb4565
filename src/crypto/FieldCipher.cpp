/*
 * Seals single values and keys with libsodium's XChaCha20-Poly1305, each buffer laid out as nonce,
 * ciphertext, tag. SecretKey holds 32 bytes in sodium-allocated memory and is made random, copied,
 * or derived from a password by Argon2id with the salt and limits KeyDerivation picks. wrapKey and
 * unwrapKey seal one key under another, and keyFingerprint names a key by a keyed BLAKE2b hash.
 * FieldCipher seals each value with associated data built from the entry's ID, the column and, for
 * v2, the entry's label, so the text opens only in that same place. Creating a key or fresh
 * derivation parameters starts libsodium first.
 */
#include "crypto/FieldCipher.h"

#include <QVarLengthArray>
#include <charconv>
#include <cstring>
#include <sodium.h>
#include <stdexcept>
#include <string_view>

namespace engine {

namespace {

void ensureSodium() {
    // The static is set on the first call only, so libsodium starts once; a failed start is not
    // retried and makes every later call throw.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("libsodium kann nicht starten");
}

constexpr int nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr int tagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
// v2 binds a value to its entry's plain fields as well; v1, from before, only to the entry and column.
const QLatin1String valuePrefix("v2:");
const QLatin1String earlierPrefix("v1:");

// The size is nonce plus plain plus tag: a 5-byte value gives 24 + 5 + 16 = 45 bytes. The context
// is authenticated but not stored, so the reader must rebuild it.
QByteArray sealed(const QByteArray& plain, const unsigned char* key, QByteArrayView context) {
    QByteArray out(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    // A fresh random nonce per call; the 24-byte XChaCha20 nonce is long enough to pick at random
    // for every value under one key.
    randombytes_buf(nonce, nonceSize);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + nonceSize, &length, reinterpret_cast<const unsigned char*>(plain.constData()), plain.size(),
        reinterpret_cast<const unsigned char*>(context.data()), size_t(context.size()), nullptr, nonce, key);
    return out;
}

// A value's associated data: the prefix, the entry's ID in decimal, a zero byte, the column's name.
constexpr std::string_view fieldContextPrefix = "Lieferanten-Feld:";

using FieldContext = QVarLengthArray<char, 128>;

// For ID 42 the context is the prefix, "42", a zero byte, the column name, then a zero byte and
// the label when one is given. The zero bytes keep ID 4 with a column starting "2" apart from ID
// 42.
FieldContext fieldContext(qint64 id, const QString& column, const QString* label) {
    FieldContext context;
    context.append(fieldContextPrefix.data(), qsizetype(fieldContextPrefix.size()));
    // A qint64 needs at most 20 characters in decimal, sign included.
    char digits[24];
    context.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr - digits);
    context.append('\0');
    const QByteArray name = column.toUtf8();
    context.append(name.constData(), name.size());
    if (label) {
        context.append('\0');
        const QByteArray text = label->toUtf8();
        context.append(text.constData(), text.size());
    }
    return context;
}

} // namespace

SecretKey::SecretKey() {
    ensureSodium();
    // A null result throws bad_alloc, so a key that was not moved from always has a buffer.
    m_bytes = static_cast<unsigned char*>(sodium_malloc(size));
    if (!m_bytes)
        throw std::bad_alloc();
}

SecretKey::~SecretKey() {
    if (m_bytes)
        sodium_free(m_bytes);
}

// The moved-from key keeps null, so its destructor frees nothing.
SecretKey::SecretKey(SecretKey&& other) noexcept : m_bytes(other.m_bytes) { other.m_bytes = nullptr; }

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    // Swapping hands this key's old buffer to other, whose destructor frees it.
    std::swap(m_bytes, other.m_bytes);
    return *this;
}

SecretKey SecretKey::random() {
    SecretKey k;
    crypto_aead_xchacha20poly1305_ietf_keygen(k.m_bytes);
    return k;
}

SecretKey SecretKey::copyOf(const SecretKey& key) {
    SecretKey k;
    std::memcpy(k.m_bytes, key.m_bytes, size);
    return k;
}

SecretKey SecretKey::derive(const QString& password, const QByteArray& salt, quint64 opsLimit, quint64 memLimit) {
    SecretKey k;
    QByteArray utf8 = password.toUtf8();
    // crypto_pwhash needs exactly crypto_pwhash_SALTBYTES of salt; a stored salt of any other
    // length is reported as damaged and never passed on.
    if (salt.size() != crypto_pwhash_SALTBYTES)
        throw std::runtime_error("Der gespeicherte Schlüssel ist beschädigt (Salz)");
    const int rc = crypto_pwhash(k.m_bytes, size, utf8.constData(), utf8.size(),
                                 reinterpret_cast<const unsigned char*>(salt.constData()), opsLimit, size_t(memLimit),
                                 crypto_pwhash_ALG_ARGON2ID13);
    // The UTF-8 copy of the password is wiped before the result is checked, so it is cleared on
    // failure too.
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
    d.opsLimit = crypto_pwhash_OPSLIMIT_MODERATE;
    d.memLimit = crypto_pwhash_MEMLIMIT_MODERATE;
    return d;
}

QString keyFingerprint(const SecretKey& key) {
    unsigned char out[16];
    // The fixed context string keys the BLAKE2b hash, so the fingerprint is not a plain hash of
    // the key bytes; 16 bytes give 32 hex characters.
    static const char context[] = "Lieferanten-Schluessel-Kennung";
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char*>(context), sizeof context - 1,
                       key.bytes(), SecretKey::size);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(out), sizeof out).toHex());
}

QByteArray wrapKey(const SecretKey& key, const SecretKey& wrapping, const QByteArray& context) {
    QByteArray plain(reinterpret_cast<const char*>(key.bytes()), SecretKey::size);
    const QByteArray out = sealed(plain, wrapping.bytes(), context);
    // The plain copy of the key is wiped, so only the sealed form leaves the function.
    sodium_memzero(plain.data(), plain.size());
    return out;
}

std::optional<SecretKey> unwrapKey(const QByteArray& wrapped, const SecretKey& wrapping, const QByteArray& context) {
    // A wrapped key is exactly 24 + 32 + 16 = 72 bytes; any other length is refused before
    // decrypting.
    if (wrapped.size() != nonceSize + SecretKey::size + tagSize)
        return std::nullopt;
    // random() only supplies a guarded buffer of the right size. Decryption overwrites it, and on
    // failure the buffer is freed with the key.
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

// Values are joined with the unit separator 0x1f, so {"A","BC"} and {"AB","C"} give different
// labels unless a value holds that character.
QString FieldCipher::entryLabel(const QStringList& plainValues) { return plainValues.join(QChar(0x1f)); }

QString FieldCipher::encrypt(const QString& plain, qint64 id, const QString& column, const QString& label) const {
    QByteArray utf8 = plain.toUtf8();
    const FieldContext context = fieldContext(id, column, &label);
    const QByteArray box = sealed(utf8, m_key.bytes(), QByteArrayView(context.constData(), context.size()));
    // The plaintext's UTF-8 copy is wiped once sealed.
    sodium_memzero(utf8.data(), utf8.size());
    // A 45-byte box becomes 60 base64 characters after the three-character prefix.
    return valuePrefix + QString::fromLatin1(box.toBase64());
}

std::optional<QString> FieldCipher::decrypt(const QString& stored, qint64 id, const QString& column,
                                            const QString& label) const {
    // A stored value is ASCII, the prefix plus base64, so any character above 127 rules it out.
    // The rest is narrowed to bytes on the stack for up to 512 characters.
    QVarLengthArray<char, 512> ascii(stored.size());
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (stored[i].unicode() > 127)
            return std::nullopt;
        ascii[i] = char(stored[i].unicode());
    }
    return decrypt(QByteArrayView(ascii.constData(), ascii.size()), id, column, label);
}

std::optional<QString> FieldCipher::decrypt(QByteArrayView stored, qint64 id, const QString& column,
                                            const QString& label) const {
    // Both prefixes are three characters, so the same offset below strips either one.
    const bool current = stored.startsWith(valuePrefix);
    if (!current && !stored.startsWith(earlierPrefix))
        return std::nullopt;
    // Every value of a table is decrypted when the search over all fields
    // opens: the steps work in buffers on the stack where they can.
    const QByteArray box = QByteArray::fromBase64(
        QByteArray::fromRawData(stored.data() + valuePrefix.size(), stored.size() - valuePrefix.size()));
    // Anything shorter than nonce plus tag (40 bytes) cannot be a sealed value, not even of an
    // empty text.
    if (box.size() < nonceSize + tagSize)
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // v1 values were sealed without the label, so their context stops after the column name.
    const FieldContext context = fieldContext(id, column, current ? &label : nullptr);
    // The plaintext is the box less nonce and tag; up to 512 bytes of it stay on the stack.
    QVarLengthArray<unsigned char, 512> plain(box.size() - nonceSize - tagSize);
    unsigned long long length = 0;
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        plain.data(), &length, nullptr, nonce + nonceSize, size_t(box.size() - nonceSize),
        reinterpret_cast<const unsigned char*>(context.constData()), size_t(context.size()), nonce, m_key.bytes());
    std::optional<QString> out;
    if (rc == 0)
        out = QString::fromUtf8(reinterpret_cast<const char*>(plain.constData()), qsizetype(length));
    // The buffer is wiped whether or not decryption succeeded.
    sodium_memzero(plain.data(), size_t(plain.size()));
    return out;
}

bool FieldCipher::isEncrypted(const QString& stored) {
    // Only the prefix is checked; the base64 and the seal are not.
    return stored.startsWith(valuePrefix) || stored.startsWith(earlierPrefix);
}

} // namespace engine
