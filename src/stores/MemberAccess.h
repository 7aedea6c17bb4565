#pragma once

#include <QString>
#include <memory>

#include "crypto/FieldCipher.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"

namespace engine {

class Connection;

// What a colleague's program does with a table whose key is sealed to each
// colleague: open it with the personal password, ask to join, let another
// in, choose another personal password. The server keeps the rows
// (stores/TeamMembers.h); everything secret is opened and sealed here.

enum class MemberState { Outside, Waiting, In };
MemberState memberState(Connection& connection, const QString& table);

// The table's cipher, when the personal password opens the calling role's
// own key; none when the password is wrong. Throws when what the server
// holds does not fit together (a key that was swapped or a row changed).
std::unique_ptr<FieldCipher> openAsMember(Connection& connection, const StoredTeamKey& stored, const QString& table,
                                          const QString& password);

// A new key pair for the calling role, its secret part wrapped under the
// personal password, sent as a request to join; returns its fingerprint,
// which the colleague who lets the role in must see too.
QString askToJoinWithPassword(Connection& connection, const QString& table, const QString& password);

// Lets `role`, which asked, in with the table key the connection holds.
// `fingerprint` is what the role's own screen showed: refused when the key
// on the server has another one.
void letInMember(Connection& connection, const QString& table, const QString& role, const QString& fingerprint);

// Wraps the calling role's own secret part anew under another personal
// password; false when `oldPassword` does not open it. Nothing else changes.
bool changeOwnPassword(Connection& connection, const QString& table, const QString& oldPassword,
                       const QString& newPassword);

// The secret part under a personal password, with fresh parameters.
MemberSecret wrapWithPassword(const SecretKey& secretKey, const QString& password, const QString& role);

// Inside the owner's transaction, after a new table key: seals it to every
// member that is in but `leaving`, after checking that each public key is
// still the one they were let in with (under the old key), and takes
// `leaving` out.
void resealToMembers(Connection& connection, const QString& table, const SecretKey& oldKey, const SecretKey& newKey,
                     const QString& leaving);

QString sessionRole(Connection& connection);

} // namespace engine
