#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace engine {

// A 32-byte key in memory that is kept out of swap and wiped when freed.
class SecretKey {
public:
    static constexpr int size = 32;
    // A new random key.
    static SecretKey random();
    // The key Argon2id derives from a password with these parameters.
    static SecretKey derive(const QString& password, const QByteArray& salt, quint64 opsLimit, quint64 memLimit);
    // The same key in memory of its own.
    static SecretKey copyOf(const SecretKey& key);
    ~SecretKey();
    SecretKey(SecretKey&& other) noexcept;
    SecretKey& operator=(SecretKey&& other) noexcept;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    const unsigned char* bytes() const { return m_bytes; }

private:
    SecretKey();
    unsigned char* m_bytes = nullptr;
};

// A short name of a key that does not reveal it (a keyed BLAKE2b hash, hex):
// a program tells from it whether the key it holds is still the table's.
QString keyFingerprint(const SecretKey& key);

// The parameters a company password is stretched with; stored beside the
// wrapped key, so later keys can be given stronger ones.
struct KeyDerivation {
    QByteArray salt;
    quint64 opsLimit = 0;
    quint64 memLimit = 0;
    // Argon2id at libsodium's moderate limits, with a fresh salt.
    static KeyDerivation fresh();
};

// Encrypts `key` under `wrapping` (XChaCha20-Poly1305), bound to `context`.
QByteArray wrapKey(const SecretKey& key, const SecretKey& wrapping, const QByteArray& context);
// None when the wrapping key is not the one it was wrapped with, or the bytes were changed.
std::optional<SecretKey> unwrapKey(const QByteArray& wrapped, const SecretKey& wrapping, const QByteArray& context);

// Encrypts the values of some columns of a table, each bound to its entry's
// key, its column and its entry's label (the entry's plain fields, such as
// its company): a value copied to another entry or column, or left behind
// when someone relabels the entry on the server, does not decrypt. A fresh
// random nonce per value; the stored text is "v2:" and the nonce and
// ciphertext in base64. Values from before the label ("v1:") still decrypt.
class FieldCipher {
public:
    FieldCipher(SecretKey key, QSet<QString> columns);
    bool encrypts(const QString& column) const { return m_columns.contains(column); }
    const QSet<QString>& columns() const { return m_columns; }
    // For wrapping it anew under another password.
    const SecretKey& key() const { return m_key; }
    // The label of an entry: the values of its fields that are not encrypted
    // (other than the key and long texts), in the table's order.
    static QString entryLabel(const QStringList& plainValues);
    QString encrypt(const QString& plain, qint64 id, const QString& column, const QString& label) const;
    // None when the stored text is not a value of this entry, column and label under this key.
    std::optional<QString> decrypt(const QString& stored, qint64 id, const QString& column, const QString& label) const;
    // The same from the stored text's bytes, as a query's raw result holds them.
    std::optional<QString> decrypt(QByteArrayView stored, qint64 id, const QString& column, const QString& label) const;
    // Whether the text looks like an encrypted value at all.
    static bool isEncrypted(const QString& stored);

private:
    SecretKey m_key;
    QSet<QString> m_columns;
};

} // namespace engine
