/*
 * Keeps a table's team key in a companion table, one row per table name, and turns that row into a
 * `FieldCipher`. A password row holds the key wrapped under a key derived from the company
 * password, with its salt and limits stored beside it. A members row holds only a tag that checks
 * a key obtained elsewhere. Both kinds are bound by `boundContext` to the table, the method and
 * the column map. `wrapTeamKey`, `rebindTeamKey` and `membersTeamKey` build rows that
 * `writeTeamKey` stores and `readTeamKey` parses back. `guardEncryptedWrite` runs before each
 * write to confirm the cipher is current and that no sealed-looking value would be written as
 * plain text.
 */
#include "stores/TeamKey.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "crypto/MemberKeys.h"
#include "engine/Connection.h"
#include "engine/EngineError.h"
#include "stores/TeamMembers.h"

namespace engine {

namespace {

// Prefix of every binding; on its own it is also the context that `openTeamKey` falls back to for
// keys wrapped before the column binding.
QByteArray keyContext(const QString& table) { return QByteArray("Lieferanten-Teamschluessel:") + table.toUtf8(); }

// Stored in the `Verfahren` column to tell the two kinds of row apart; `sealedToMembers` compares
// against the second.
const QString algorithm = QStringLiteral("argon2id13/xchacha20poly1305-ietf");
const QString membersAlgorithm = QStringLiteral("x25519-sealedbox/xchacha20poly1305-ietf");

QByteArray columnsJson(const QMap<QString, int>& columns) {
    // Each column name maps to its int; `QMap` walks names in sorted order and the compact form
    // adds no whitespace.
    QJsonObject object;
    for (auto it = columns.begin(); it != columns.end(); ++it)
        object.insert(it.key(), it.value());
    return QJsonDocument(object).toJson(QJsonDocument::Compact); // keys in order: one text for one list
}

// The wrapped key is bound to the columns it encrypts and to its method:
// whoever changes either on the server leaves a key that opens for nobody.
QByteArray boundContext(const QString& table, const QString& method, const QMap<QString, int>& columns) {
    return keyContext(table) + '\n' + method.toUtf8() + '\n' + columnsJson(columns);
}

} // namespace

// A table named T keeps its key in a table named TSchluessel.
QString keyTableName(const QString& table) { return table + QStringLiteral("Schluessel"); }

std::optional<StoredTeamKey> readTeamKey(Connection& connection, const QString& table) {
    // No key table, or no row for this table, means the table has no team key: nullopt, not an
    // error.
    if (!connection.hasTable(keyTableName(table)))
        return std::nullopt;
    const QList<QVariantList> rows = connection.query(
        QStringLiteral("SELECT \"Schluessel\", \"Salz\", \"Durchlaeufe\", \"Speicher\", \"Spalten\", \"Kennung\", "
                       "\"Verfahren\" FROM %1 "
                       "WHERE \"Tabelle\" = $1::text")
            .arg(connection.qualified(keyTableName(table))),
        {table});
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    StoredTeamKey stored;
    // The wrapped key and salt are held as base64 text, the form `writeTeamKey` writes.
    stored.wrapped = QByteArray::fromBase64(r.value(0).toString().toLatin1());
    stored.derivation.salt = QByteArray::fromBase64(r.value(1).toString().toLatin1());
    stored.derivation.opsLimit = r.value(2).toULongLong();
    stored.derivation.memLimit = r.value(3).toULongLong();
    stored.fingerprint = r.value(5).toString();
    stored.method = r.value(6).toString();
    // `Spalten` holds the JSON from `columnsJson`. Text that does not parse as an object gives an
    // empty object, and the empty-map check below turns that into an error.
    const QJsonObject columns = QJsonDocument::fromJson(r.value(4).toString().toUtf8()).object();
    for (auto it = columns.begin(); it != columns.end(); ++it)
        stored.columns.insert(it.key(), it.value().toInt());
    if (stored.columns.isEmpty())
        throw EngineError(ErrInternal, QStringLiteral("Der Schlüssel der Tabelle „%1“ ist beschädigt").arg(table));
    return stored;
}

std::unique_ptr<FieldCipher> openTeamKey(const StoredTeamKey& stored, const QString& password, const QString& table,
                                         std::optional<SecretKey>* wrappingOut) {
    // A members row has no password wrapping, so null is returned before any derivation.
    if (sealedToMembers(stored))
        return nullptr; // no company password opens it
    // Derives the wrapping key from the password with the stored salt and limits, the same inputs
    // `wrapTeamKey` used.
    SecretKey wrapping =
        SecretKey::derive(password, stored.derivation.salt, stored.derivation.opsLimit, stored.derivation.memLimit);
    std::optional<SecretKey> key =
        unwrapKey(stored.wrapped, wrapping, boundContext(table, stored.method, stored.columns));
    // A key wrapped before the binding opens with the table's name alone, and
    // only for the one method there is; writes check the values themselves.
    if (!key && stored.method == algorithm)
        key = unwrapKey(stored.wrapped, wrapping, keyContext(table));
    // A wrong password and a changed binding both end here as null; the caller cannot tell them
    // apart.
    if (!key)
        return nullptr;
    // `*wrappingOut` is set only on success and left untouched otherwise.
    if (wrappingOut)
        *wrappingOut = std::move(wrapping);
    const QList<QString> names = stored.columns.keys();
    // The cipher encrypts exactly the column names of the stored map; the int values play no part
    // in it.
    return std::make_unique<FieldCipher>(std::move(*key), QSet<QString>(names.begin(), names.end()));
}

bool sealedToMembers(const StoredTeamKey& stored) { return stored.method == membersAlgorithm; }

// Nothing is wrapped here: `wrapped` holds a tag over the bound context made with the key, and no
// salt or limits are set, so this row alone cannot yield the key.
StoredTeamKey membersTeamKey(const SecretKey& key, const QString& table, const QMap<QString, int>& columns) {
    StoredTeamKey stored;
    stored.method = membersAlgorithm;
    stored.columns = columns;
    stored.wrapped = tableKeyTag(key, boundContext(table, stored.method, columns));
    stored.fingerprint = keyFingerprint(key);
    return stored;
}

std::unique_ptr<FieldCipher> boundMembersCipher(const StoredTeamKey& stored, SecretKey key, const QString& table) {
    // Accepts the key only if the row is of the members method and its tag matches that key under
    // the row's own table, method and columns; otherwise returns null.
    if (!sealedToMembers(stored) ||
        !tableKeyTagMatches(stored.wrapped, key, boundContext(table, stored.method, stored.columns)))
        return nullptr;
    const QList<QString> names = stored.columns.keys();
    return std::make_unique<FieldCipher>(std::move(key), QSet<QString>(names.begin(), names.end()));
}

StoredTeamKey rebindTeamKey(const StoredTeamKey& stored, const SecretKey& key, const SecretKey& wrapping,
                            const QString& table, const QMap<QString, int>& columns) {
    // A members row is rebuilt from scratch. A password row keeps its salt and limits, so the
    // wrapping key passed in must be the one those values derive.
    if (sealedToMembers(stored))
        return membersTeamKey(key, table, columns);
    StoredTeamKey rebound = stored;
    // The method is always set to the bound password method, so a key wrapped before the binding
    // gets bound when it is rewritten.
    rebound.method = algorithm;
    rebound.columns = columns;
    rebound.wrapped = wrapKey(key, wrapping, boundContext(table, rebound.method, columns));
    rebound.fingerprint = keyFingerprint(key);
    return rebound;
}

StoredTeamKey wrapTeamKey(const SecretKey& key, const QString& password, const QString& table,
                          const QMap<QString, int>& columns) {
    StoredTeamKey stored;
    // The salt and limits from `KeyDerivation::fresh` are stored with the row, so `openTeamKey`
    // can derive the same wrapping key from the password.
    stored.derivation = KeyDerivation::fresh();
    const SecretKey wrapping =
        SecretKey::derive(password, stored.derivation.salt, stored.derivation.opsLimit, stored.derivation.memLimit);
    stored.method = algorithm;
    stored.columns = columns;
    stored.wrapped = wrapKey(key, wrapping, boundContext(table, stored.method, columns));
    stored.fingerprint = keyFingerprint(key);
    return stored;
}

void requireCurrentKey(Connection& connection, const QString& table, const FieldCipher& cipher) {
    // Reads the stored fingerprint and method; with no row, `.value(0)` gives an empty list and
    // both values come out empty.
    const QVariantList now =
        connection
            .query(QStringLiteral("SELECT \"Kennung\", \"Verfahren\" FROM %1 WHERE \"Tabelle\" = $1::text")
                       .arg(connection.qualified(keyTableName(table))),
                   {table})
            .value(0);
    // A matching fingerprint means the cipher in hand is still the table's key, and the function
    // returns without throwing.
    if (now.value(0).toString() == keyFingerprint(cipher.key()))
        return;
    // For a members key, the user's own membership is checked first, so a removed member gets that
    // reason instead of the key-change message.
    if (now.value(1).toString() == membersAlgorithm) {
        const std::optional<TeamMember> own = ownMembership(connection, table);
        if (!own || !own->in())
            throw EngineError(ErrInternal, QStringLiteral("Sie haben keinen Zugang mehr zu den Lieferanten: ein "
                                                          "Kollege hat Sie entfernt. Die Änderung ist nicht "
                                                          "gespeichert und bleibt im Fenster stehen"));
    }
    // `ErrKeyChanged` names the password needed to continue: the user's own password for a members
    // key, the company password otherwise.
    throw EngineError(ErrKeyChanged,
                      QStringLiteral("Der Administrator hat den Lieferanten einen neuen Schlüssel gegeben. Die "
                                     "Änderung ist noch nicht gespeichert; mit %1 geht es weiter")
                          .arg(now.value(1).toString() == membersAlgorithm ? QStringLiteral("Ihrem eigenen Kennwort")
                                                                           : QStringLiteral("dem Firmenkennwort")));
}

namespace {

void holdCurrentKey(Connection& connection, const QString& table, const FieldCipher& cipher) {
    // A new key is written under a lock of the table that conflicts with this
    // one: once it is held, the key read next stays the table's until commit.
    connection.execute(QStringLiteral("LOCK TABLE %1 IN ROW EXCLUSIVE MODE").arg(connection.qualified(table)));
    requireCurrentKey(connection, table, cipher);
}

void requireEncryptionKept(Connection& connection, const QString& table, const QString& keyColumn,
                           const FieldCipher* cipher, std::optional<qint64> id) {
    // Connections that do not report that fields may be encrypted skip the scan entirely.
    if (!connection.fieldsMayBeEncrypted())
        return;
    const QString key = quoteIdentifier(keyColumn);
    // Reads, as JSON, the row being written and the row with the highest key. For an insert there
    // is no id and 0 is bound, so in practice only the highest-key row is scanned.
    const QList<QVariantList> rows = connection.query(
        QStringLiteral("SELECT pg_catalog.row_to_json(t)::text FROM %1 t WHERE t.%2 OPERATOR(pg_catalog.=) "
                       "$1::integer OR t.%2 OPERATOR(pg_catalog.=) (SELECT pg_catalog.max(m.%2) FROM %1 m)")
            .arg(connection.qualified(table), key),
        {id ? QVariant(*id) : QVariant(0)});
    // A sealed value: the prefix, then at least a nonce and a tag in base64
    // (a company that is called "v1:…" is no encrypted value).
    static const QRegularExpression sealed(QStringLiteral("^v[0-9]+:[A-Za-z0-9+/]{54,}={0,2}$"));
    for (const QVariantList& row : rows) {
        const QJsonObject values = QJsonDocument::fromJson(row.value(0).toString().toUtf8()).object();
        for (auto it = values.begin(); it != values.end(); ++it) {
            // A field is skipped if it is the key, does not look sealed, or is encrypted by the
            // cipher in hand. What remains is a sealed-looking value that this write would store
            // as plain text.
            if (it.key() == keyColumn || !sealed.match(it.value().toString()).hasMatch() ||
                (cipher && cipher->encrypts(it.key())))
                continue;
            // Throws on the first such field, before the caller writes anything.
            throw EngineError(ErrInternal,
                              QStringLiteral("Der Schlüssel der Tabelle „%1“ fehlt auf dem Server oder wurde "
                                             "verändert: das Feld „%2“ ist verschlüsselt gespeichert, würde jetzt aber "
                                             "lesbar geschrieben. Es wird nichts gespeichert. Der Administrator prüft "
                                             "die Tabelle mit lieferanten-admin check und stellt den Schlüssel aus "
                                             "einer Sicherung wieder her")
                                  .arg(table, it.key()));
        }
    }
}

} // namespace

void guardEncryptedWrite(Connection& connection, const QString& table, const QString& keyColumn,
                         const FieldCipher* cipher, std::optional<qint64> id) {
    // Without a cipher, no lock or fingerprint check is taken; only the plain-write scan runs.
    if (cipher)
        holdCurrentKey(connection, table, *cipher);
    requireEncryptionKept(connection, table, keyColumn, cipher, id);
}

void writeTeamKey(Connection& connection, const QString& table, const StoredTeamKey& stored) {
    const QString name = connection.qualified(keyTableName(table));
    // Never IF NOT EXISTS: an object of that name that the program does not
    // trust must make this fail, not receive the key.
    if (!connection.hasTable(keyTableName(table)))
        connection.execute(QStringLiteral("CREATE TABLE %1 (\"Tabelle\" text PRIMARY KEY, \"Schluessel\" "
                                          "text NOT NULL, \"Salz\" text NOT NULL, \"Durchlaeufe\" bigint NOT NULL, "
                                          "\"Speicher\" bigint NOT NULL, \"Verfahren\" text NOT NULL, \"Spalten\" text "
                                          "NOT NULL, \"Kennung\" text NOT NULL)")
                               .arg(name));
    // Deleting before inserting replaces any earlier key row for this table. Because `Tabelle` is
    // the primary key, an insert without the delete would fail for a table that already has a key.
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE \"Tabelle\" = $1::text").arg(name), {table});
    // `opsLimit` and `memLimit` are cast to `qint64` to fit the bigint columns; the column map
    // goes through `columnsJson`, the same text `boundContext` binds.
    connection.execute(
        QStringLiteral("INSERT INTO %1 (\"Tabelle\", \"Schluessel\", \"Salz\", \"Durchlaeufe\", \"Speicher\", "
                       "\"Verfahren\", \"Spalten\", \"Kennung\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8)")
            .arg(name),
        {table, QString::fromLatin1(stored.wrapped.toBase64()), QString::fromLatin1(stored.derivation.salt.toBase64()),
         qint64(stored.derivation.opsLimit), qint64(stored.derivation.memLimit), stored.method,
         QString::fromUtf8(columnsJson(stored.columns)), stored.fingerprint});
}

} // namespace engine
