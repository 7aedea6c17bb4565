/*
 * Opens, joins and re-keys a table whose key is sealed to each member, working from the rows that
 * ownMembership, teamMembers and ownMemberSecret return. A personal password is stretched into a
 * key that unwraps the member's own secret part. That part opens the sealed table key, and the
 * table key in turn yields the field cipher. Letting someone in seals the connection's table key
 * to the asker's public key and tags it with role and key; resealToMembers checks those tags under
 * the old key before sealing a new one. Any mismatch among these rows ends in changedOnServer,
 * which throws instead of returning an empty result.
 */
#include "stores/MemberAccess.h"

#include "crypto/MemberKeys.h"
#include "engine/Connection.h"
#include "engine/EngineError.h"

namespace engine {

namespace {

// Always throws. A wrong password gives an empty result elsewhere, but rows that contradict each
// other stop both reading and writing; the message names the table and the mismatch.
[[noreturn]] void changedOnServer(const QString& table, const QString& what) {
    throw EngineError(ErrInternal, QStringLiteral("Die Schlüssel der Tabelle „%1“ auf dem Server passen nicht "
                                                  "zusammen: %2. Es wird nichts gelesen und nichts gespeichert. Der "
                                                  "Administrator prüft die Tabelle mit lieferanten-admin check")
                                       .arg(table, what));
}

// The salt and limits stored with the secret must be used unchanged: derived with others, the same
// password gives another key, and the unwrap fails as if the password were wrong.
SecretKey passwordKey(const QString& password, const KeyDerivation& d) {
    return SecretKey::derive(password, d.salt, d.opsLimit, d.memLimit);
}

// The calling role's own secret part, when the personal password opens it.
std::optional<SecretKey> ownSecretPart(Connection& c, const QString& table, const TeamMember& own,
                                       const QString& password) {
    // A membership row without its own secret row counts as a mismatch on the server, not as a
    // wrong password.
    const std::optional<MemberSecret> secret = ownMemberSecret(c, table);
    if (!secret)
        changedOnServer(table, QStringLiteral("Ihr eigener Schlüssel fehlt"));
    // Empty when the password does not unwrap the part; callers turn that into nullptr or false.
    std::optional<SecretKey> part =
        unwrapMemberSecret(secret->wrapped, passwordKey(password, secret->derivation), own.role);
    // Comparing the opened part's public key with the membership row catches a public key swapped
    // after the secret was wrapped.
    if (part && publicKeyOf(*part) != own.publicKey)
        changedOnServer(table, QStringLiteral("Ihr öffentlicher Schlüssel wurde ausgetauscht"));
    return part;
}

} // namespace

// session_user is the role that logged in, whatever SET ROLE changed within the session.
QString sessionRole(Connection& c) {
    return c.query(QStringLiteral("SELECT session_user::text")).value(0).value(0).toString();
}

MemberState memberState(Connection& c, const QString& table) {
    const std::optional<TeamMember> own = ownMembership(c, table);
    // No membership row means Outside; a row that is not yet in() is a request to join still
    // waiting.
    return !own ? MemberState::Outside : own->in() ? MemberState::In : MemberState::Waiting;
}

std::unique_ptr<FieldCipher> openAsMember(Connection& c, const StoredTeamKey& stored, const QString& table,
                                          const QString& password) {
    const std::optional<TeamMember> own = ownMembership(c, table);
    // Someone outside or still waiting gets nullptr, the same as for a wrong password.
    if (!own || !own->in())
        return nullptr;
    const std::optional<SecretKey> part = ownSecretPart(c, table, *own, password);
    if (!part)
        return nullptr;
    // The password was right at this point, so a sealed key the own part cannot open means the row
    // was changed.
    std::optional<SecretKey> key = openSealedTableKey(own->sealedKey, *part);
    if (!key)
        changedOnServer(table, QStringLiteral("der Tabellenschlüssel ist nicht mehr an Ihren Schlüssel versiegelt"));
    std::unique_ptr<FieldCipher> cipher = boundMembersCipher(stored, std::move(*key), table);
    if (!cipher)
        changedOnServer(table, QStringLiteral("die Liste der verschlüsselten Felder wurde verändert"));
    return cipher;
}

MemberSecret wrapWithPassword(const SecretKey& secretKey, const QString& password, const QString& role) {
    MemberSecret secret;
    // Each wrap gets fresh derivation parameters, so a new password never reuses the old salt.
    secret.derivation = KeyDerivation::fresh();
    secret.wrapped = wrapMemberSecret(secretKey, passwordKey(password, secret.derivation), role);
    return secret;
}

QString askToJoinWithPassword(Connection& c, const QString& table, const QString& password) {
    // The secret part leaves here only wrapped under the password; the returned fingerprint is for
    // the admitting colleague to compare.
    const MemberKeyPair pair = MemberKeyPair::generate();
    askToJoin(c, table, pair.publicKey, wrapWithPassword(pair.secretKey, password, sessionRole(c)));
    return memberFingerprint(pair.publicKey);
}

void letInMember(Connection& c, const QString& table, const QString& role, const QString& fingerprint) {
    // The table key comes from the connection's opened cipher, so only a role that has opened the
    // table can let others in.
    const std::shared_ptr<const FieldCipher> cipher = c.cipher(table);
    if (!cipher)
        throw EngineError(ErrNotADatabase, QStringLiteral("Erst mit dem eigenen Kennwort öffnen"));
    for (const TeamMember& m : teamMembers(c, table)) {
        // Only a waiting row of this role is handled; the function returns after the first one.
        if (m.role != role || m.in())
            continue;
        // The typed fingerprint is trimmed and compared ignoring case; a mismatch throws at once
        // and lets nobody in.
        if (memberFingerprint(m.publicKey).compare(fingerprint.trimmed(), Qt::CaseInsensitive) != 0)
            throw EngineError(ErrInternal,
                              QStringLiteral("Die Kennung des Schlüssels von %1 auf dem Server ist %2, nicht %3. Es "
                                             "wird niemand freigegeben: bitten Sie %1, die Kennung noch einmal "
                                             "vorzulesen; stimmt sie nicht, hat jemand den Schlüssel ausgetauscht")
                                  .arg(role, memberFingerprint(m.publicKey), fingerprint.trimmed()));
        // The tag binds the table key to this role and public key; resealToMembers checks it later
        // to find a swapped public key.
        letIn(c, table, role, sealTableKey(cipher->key(), m.publicKey),
              tableKeyTag(cipher->key(), memberBindingText(role, m.publicKey)));
        return;
    }
    // Reached when no waiting row for the role was found.
    throw EngineError(ErrInternal, QStringLiteral("%1 hat nicht um Zugang gebeten, oder ist schon Mitglied").arg(role));
}

bool changeOwnPassword(Connection& c, const QString& table, const QString& oldPassword, const QString& newPassword) {
    const std::optional<TeamMember> own = ownMembership(c, table);
    // Non-members get an exception here; false is kept for a wrong old password.
    if (!own || !own->in())
        throw EngineError(ErrInternal, QStringLiteral("Nur wer Mitglied ist, hat ein eigenes Kennwort"));
    const std::optional<SecretKey> part = ownSecretPart(c, table, *own, oldPassword);
    if (!part)
        return false;
    // Only the wrapping changes: the secret part and its public key stay, so the sealed table key
    // and its tag remain valid.
    replaceOwnSecret(c, table, wrapWithPassword(*part, newPassword, own->role));
    return true;
}

void resealToMembers(Connection& c, const QString& table, const SecretKey& oldKey, const SecretKey& newKey,
                     const QString& leaving) {
    for (const TeamMember& m : teamMembers(c, table)) {
        // The leaving role's rows are removed whether it was in or still waiting.
        if (m.role == leaving) {
            removeMemberRows(c, table, m.role);
            continue;
        }
        if (!m.in())
            continue; // asks still; whoever lets them in seals the key they hold then
        // The tag was made under the key current when the member was let in or last resealed,
        // which is why oldKey checks it.
        if (!tableKeyTagMatches(m.binding, oldKey, memberBindingText(m.role, m.publicKey)))
            changedOnServer(table, QStringLiteral("der öffentliche Schlüssel von %1 wurde ausgetauscht").arg(m.role));
        resealFor(c, table, m.role, sealTableKey(newKey, m.publicKey),
                  tableKeyTag(newKey, memberBindingText(m.role, m.publicKey)));
    }
}

} // namespace engine
