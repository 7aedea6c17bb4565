#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "crypto/FieldCipher.h"

namespace engine {

class Connection;

// The colleagues of a server table whose key each of them holds sealed to a
// key pair of their own (crypto/MemberKeys.h), in two tables beside it:
// - "<table>Mitglieder": each role's public key, the table key sealed to it
//   (none until a colleague who holds it lets them in), a tag of role and
//   public key under the table key (so a key swapped on the server later is
//   not sealed to), when they asked, since when they are in and who let them
//   in. Every colleague may read it.
// - "<table>MitgliedSchluessel": each role's secret part, wrapped under its
//   personal password. Row-level security shows a role its own row only (the
//   table's owner, who could lift it anyway, every row).
// Colleagues write only through the owner's functions, which take the role
// from the server (session_user): one asks to join with a new key pair, one
// who is in lets another in. A guard refuses every other write but the
// owner's, whatever rights someone grants on the tables.
QString membersTableName(const QString& table);
QString memberSecretsTableName(const QString& table);
// The functions a colleague calls, qualified, with their argument types (for checking a colleague's rights).
QStringList memberFunctions(Connection& connection, const QString& table);
// The tables, their guard and functions (again, as a repair, when they exist); by the owner, on a server.
void createMemberTables(Connection& connection, const QString& table);

struct TeamMember {
    QString role;
    QByteArray publicKey;
    QByteArray sealedKey; // empty until someone lets the role in
    QByteArray binding;   // memberBinding under the table key the role was let in with
    QString askedAt;
    QString since;
    QString letInBy;
    bool in() const { return !sealedKey.isEmpty(); }
};
// In the order of the roles' names.
QList<TeamMember> teamMembers(Connection& connection, const QString& table);

// The calling role's own row, if it asked or is in.
std::optional<TeamMember> ownMembership(Connection& connection, const QString& table);
// What binds a role to its public key under the table key.
QByteArray memberBindingText(const QString& role, const QByteArray& publicKey);

struct MemberSecret {
    QByteArray wrapped; // under the personal password's key (wrapMemberSecret)
    KeyDerivation derivation;
};
// The calling role's own, as the server shows it to that role alone.
std::optional<MemberSecret> ownMemberSecret(Connection& connection, const QString& table);

// The calling role asks to join with a new key pair, replacing a request of its own not yet let in; refused
// for a role that is in.
void askToJoin(Connection& connection, const QString& table, const QByteArray& publicKey, const MemberSecret& secret);
// A role that is in lets `role` in with the table key sealed to that role's public key; refused when the caller
// is not in or `role` has not asked.
void letIn(Connection& connection, const QString& table, const QString& role, const QByteArray& sealedKey,
           const QByteArray& binding);
// The calling role, once in, wraps its own secret part anew (under another personal password).
void replaceOwnSecret(Connection& connection, const QString& table, const MemberSecret& secret);
// The owner, the table's first member, holding the key already.
void joinAsOwner(Connection& connection, const QString& table, const QByteArray& publicKey, const MemberSecret& secret,
                 const QByteArray& sealedKey, const QByteArray& binding);
// By the owner, inside its transaction: a member's table key sealed anew (after a new key), or the role
// taken out with its secret part.
void resealFor(Connection& connection, const QString& table, const QString& role, const QByteArray& sealedKey,
               const QByteArray& binding);
void removeMemberRows(Connection& connection, const QString& table, const QString& role);

} // namespace engine
