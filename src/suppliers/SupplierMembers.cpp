/*
 * Switches the supplier table between two ways of keeping its key, a company-password wrap and a
 * copy sealed to each member, and removes a member by giving the table a new key. Each public
 * function first calls openKey to check that the connection holds a cipher and that the stored
 * team key is of the expected kind. The two conversions then open a write transaction, lock the
 * table and re-check the key with lockAndCheck before they rewrite the member tables and the
 * stored team key. removeMember does its key writes in the callback it hands to
 * reencryptSupplierTable, and only afterwards does the connection adopt the new cipher.
 */
#include "suppliers/SupplierMembers.h"

#include "crypto/MemberKeys.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "stores/MemberAccess.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

// Pairs the connection's live cipher, which gives the raw table key, with the stored team-key
// record, whose columns list the conversions carry over unchanged.
struct OpenKey {
    std::shared_ptr<const engine::FieldCipher> cipher;
    engine::StoredTeamKey stored;
};

// The key the connection holds, which must be the table's now, of the kind asked for.
OpenKey openKey(engine::Connection& c, bool members) {
    const std::shared_ptr<const engine::FieldCipher> cipher = c.cipher(supplierTable);
    const std::optional<engine::StoredTeamKey> stored = engine::readTeamKey(c, supplierTable);
    // A missing cipher or stored key means the table is either not encrypted or not unlocked on
    // this connection.
    if (!cipher || !stored)
        throw engine::EngineError(engine::ErrNotADatabase,
                                  QStringLiteral("Die Lieferanten sind nicht verschlüsselt oder nicht geöffnet"));
    // `members` is the kind the caller needs. turnIntoMembersTable passes false, so it throws on a
    // table that is already per-member. The other two functions pass true.
    if (engine::sealedToMembers(*stored) != members)
        throw engine::EngineError(engine::ErrInternal,
                                  members ? QStringLiteral("Die Lieferanten öffnen mit einem Firmenkennwort, nicht "
                                                           "mit einem Schlüssel für jeden Kollegen")
                                          : QStringLiteral("Die Lieferanten haben schon für jeden Kollegen einen "
                                                           "eigenen Schlüssel"));
    return {cipher, *stored};
}

// Colleagues' saves wait, and a key someone else gave meanwhile is not overwritten.
void lockAndCheck(engine::Connection& c, const engine::FieldCipher& cipher) {
    // This runs after the WriteTransaction has started, so the lock is held until commit. In
    // PostgreSQL this mode conflicts with itself and with ROW EXCLUSIVE, so concurrent inserts and
    // updates wait.
    c.execute(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(c.qualified(supplierTable)));
    // Checked only once the lock is held, so no key replacement can fall between this check and
    // the writes that follow.
    engine::requireCurrentKey(c, supplierTable, cipher);
}

} // namespace

void turnIntoMembersTable(engine::Database& db, const QString& personalPassword) {
    engine::Connection& c = db.connection();
    const OpenKey key = openKey(c, false);
    const QString role = engine::sessionRole(c);
    // Key generation and password wrapping run before the transaction opens, so the table is not
    // locked while they work.
    const engine::MemberKeyPair own = engine::MemberKeyPair::generate();
    const engine::MemberSecret secret = engine::wrapWithPassword(own.secretKey, personalPassword, role);
    const engine::SecretKey& tableKey = key.cipher->key();
    engine::WriteTransaction tx(c);
    lockAndCheck(c, *key.cipher);
    engine::createMemberTables(c, supplierTable);
    // The owner's row gets the public key, the password-wrapped secret key, the table key sealed
    // to that public key, and a tag that binds the table key to this role and public key.
    engine::joinAsOwner(c, supplierTable, own.publicKey, secret, engine::sealTableKey(tableKey, own.publicKey),
                        engine::tableKeyTag(tableKey, engine::memberBindingText(role, own.publicKey)));
    // The same table key and columns are stored, only in the members' form, so no entry needs
    // encrypting anew.
    engine::writeTeamKey(c, supplierTable, engine::membersTeamKey(tableKey, supplierTable, key.stored.columns));
    tx.commit();
}

void turnIntoCompanyPasswordTable(engine::Database& db, const QString& companyPassword) {
    engine::Connection& c = db.connection();
    const OpenKey key = openKey(c, true);
    const engine::StoredTeamKey wrapped =
        engine::wrapTeamKey(key.cipher->key(), companyPassword, supplierTable, key.stored.columns);
    engine::WriteTransaction tx(c);
    lockAndCheck(c, *key.cipher);
    // Both member tables are emptied rather than dropped.
    for (const QString& t : {engine::membersTableName(supplierTable), engine::memberSecretsTableName(supplierTable)})
        c.execute(QStringLiteral("DELETE FROM %1").arg(c.qualified(t)));
    engine::writeTeamKey(c, supplierTable, wrapped);
    tx.commit();
}

void removeMember(engine::Database& db, const QString& role, const std::function<void(qint64)>& progress) {
    engine::Connection& c = db.connection();
    const OpenKey key = openKey(c, true);
    bool known = false;
    int staying = 0;
    // `known` counts any listed row for `role`, including a pending request. `staying` counts only
    // others who are in(). With A and B in and C requesting, removing C gives known true and
    // staying 2. Removing A when only A is in gives staying 0 and throws.
    for (const engine::TeamMember& m : engine::teamMembers(c, supplierTable)) {
        known = known || m.role == role;
        staying += m.in() && m.role != role ? 1 : 0;
    }
    if (!known)
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("%1 ist kein Mitglied und hat nicht um Zugang gebeten").arg(role));
    if (staying == 0)
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Ohne %1 bliebe niemand, der die Lieferanten öffnen kann").arg(role));
    const QMap<QString, int> columns = supplierKeyColumns(db);
    const QList<QString> names = columns.keys();
    // The fresh cipher encrypts the same field set that supplierKeyColumns reports, under a random
    // key.
    auto fresh =
        std::make_shared<engine::FieldCipher>(engine::SecretKey::random(), QSet<QString>(names.begin(), names.end()));
    reencryptSupplierTable(
        db, *fresh,
        [&] {
            // The callback reseals the new key to every member except `role`, using the old key,
            // then stores the new key with the same columns map.
            engine::resealToMembers(c, supplierTable, key.cipher->key(), fresh->key(), role);
            engine::writeTeamKey(c, supplierTable, engine::membersTeamKey(fresh->key(), supplierTable, columns));
        },
        progress);
    // This is reached only if re-encryption returned. If it threw, the connection keeps the old
    // cipher.
    c.adoptCipher(supplierTable, std::move(fresh));
}

} // namespace suppliers
