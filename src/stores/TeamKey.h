#pragma once

#include <QMap>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include "crypto/FieldCipher.h"

namespace engine {

class Connection;

// A server table whose fields the program encrypts keeps one random team key,
// wrapped by a key that Argon2id derives from the company password, in a
// small table beside it ("Lieferanten" → "LieferantenSchluessel"), with the
// derivation's parameters and the columns it encrypts with their length
// limits in characters of the plain text.
struct StoredTeamKey {
    QByteArray wrapped;
    KeyDerivation derivation;
    QMap<QString, int> columns; // encrypted column → its length limit (0: none)
    QString fingerprint;        // of the team key: changes only with a new key
    QString method;             // key derivation and cipher, as named in the table
};

QString keyTableName(const QString& table);

// None when the table's fields are not encrypted.
std::optional<StoredTeamKey> readTeamKey(Connection& connection, const QString& table);
// The table's cipher, when the company password opens its key; none
// otherwise. `wrapping`, when given, receives the key the password gives, so
// the key can be bound to another list of columns without asking again.
std::unique_ptr<FieldCipher> openTeamKey(const StoredTeamKey& stored, const QString& password, const QString& table,
                                         std::optional<SecretKey>* wrapping = nullptr);
// A new wrapping of `key` under the password, with fresh parameters.
StoredTeamKey wrapTeamKey(const SecretKey& key, const QString& password, const QString& table,
                          const QMap<QString, int>& columns);
// The same key under the same password's key (or, for members, the same tag), bound to another list of columns.
StoredTeamKey rebindTeamKey(const StoredTeamKey& stored, const SecretKey& key, const SecretKey& wrapping,
                            const QString& table, const QMap<QString, int>& columns);
// Where each colleague holds the table key sealed to a key pair of their own
// (stores/MemberAccess.h), the key row holds no wrapped key but a tag under
// the table key of its method and columns (crypto/MemberKeys.h): a row whose
// list someone cut on the server opens for nobody.
bool sealedToMembers(const StoredTeamKey& stored);
StoredTeamKey membersTeamKey(const SecretKey& key, const QString& table, const QMap<QString, int>& columns);
// The table's cipher from a key a colleague opened; none when the row's tag is not of that key.
std::unique_ptr<FieldCipher> boundMembersCipher(const StoredTeamKey& stored, SecretKey key, const QString& table);

// Inside the caller's write transaction: refuses (3033) when the table's key
// is no longer the one `cipher` holds, as after "passwd --neuer-schluessel"
// while this program ran; a value written with the old key would be lost.
void requireCurrentKey(Connection& connection, const QString& table, const FieldCipher& cipher);

// Inside the caller's write transaction, before a write to `table` (`id`:
// the entry about to change, if any): with a key, takes first the lock that a
// new key waits for, then refuses a key that is no longer the table's, so no
// value is written with a key replaced before the write commits; on a server,
// with or without a key, refuses to write in clear into a column that holds
// encrypted values, as after its key row was deleted or its list cut. Looks
// at the entry `id` and at the newest entry.
void guardEncryptedWrite(Connection& connection, const QString& table, const QString& keyColumn,
                         const FieldCipher* cipher, std::optional<qint64> id);

// Makes the key table if needed and stores the key (inside the caller's transaction).
void writeTeamKey(Connection& connection, const QString& table, const StoredTeamKey& stored);

} // namespace engine
