/*
 * Stores, reads and checks a table's team key, kept wrapped in a companion table with one row per
 * data table. wrapTeamKey derives a wrapping key from a password, and writeTeamKey stores the
 * result with its derivation values. readTeamKey loads that row, and openTeamKey derives the same
 * wrapping key to unwrap it into a FieldCipher for the listed columns. requireCurrentKey compares
 * the stored fingerprint with the open cipher's; holdCurrentKey first takes a table lock so that
 * comparison stays true until commit.
 */
#include "TeamKey.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "Connection.h"
#include "EngineError.h"

namespace engine {

namespace {

// Wrapping and unwrapping pass this same context built from the table name, so both sides must
// name the same table.
QByteArray keyContext(const QString& table) { return QByteArray("Lieferanten-Teamschluessel:") + table.toUtf8(); }

} // namespace

// For example Lieferanten becomes LieferantenSchluessel.
QString keyTableName(const QString& table) { return table + QStringLiteral("Schluessel"); }

std::optional<StoredTeamKey> readTeamKey(Connection& connection, const QString& table) {
    if (!connection.hasTable(keyTableName(table)))
        return std::nullopt;
    // The $1::text cast and, below, LOCK TABLE are PostgreSQL statements.
    const QList<QVariantList> rows = connection.query(
        QStringLiteral(
            "SELECT \"Schluessel\", \"Salz\", \"Durchlaeufe\", \"Speicher\", \"Spalten\", \"Kennung\" FROM %1 "
            "WHERE \"Tabelle\" = $1::text")
            .arg(connection.qualified(keyTableName(table))),
        {table});
    // No row for this table counts as no key, just like a missing key table.
    if (rows.isEmpty())
        return std::nullopt;
    const QVariantList& r = rows.front();
    StoredTeamKey stored;
    stored.wrapped = QByteArray::fromBase64(r.value(0).toString().toLatin1());
    stored.derivation.salt = QByteArray::fromBase64(r.value(1).toString().toLatin1());
    stored.derivation.opsLimit = r.value(2).toULongLong();
    stored.derivation.memLimit = r.value(3).toULongLong();
    stored.fingerprint = r.value(5).toString();
    // Spalten holds a JSON object of column names to numbers; text that is not such an object
    // yields an empty map, which is refused below.
    const QJsonObject columns = QJsonDocument::fromJson(r.value(4).toString().toUtf8()).object();
    for (auto it = columns.begin(); it != columns.end(); ++it)
        stored.columns.insert(it.key(), it.value().toInt());
    if (stored.columns.isEmpty())
        throw EngineError(ErrInternal, QStringLiteral("Der Schlüssel der Tabelle „%1“ ist beschädigt").arg(table));
    return stored;
}

std::unique_ptr<FieldCipher> openTeamKey(const StoredTeamKey& stored, const QString& password, const QString& table) {
    const SecretKey wrapping =
        SecretKey::derive(password, stored.derivation.salt, stored.derivation.opsLimit, stored.derivation.memLimit);
    std::optional<SecretKey> key = unwrapKey(stored.wrapped, wrapping, keyContext(table));
    // When unwrapping yields no key, the caller gets nullptr rather than an error.
    if (!key)
        return nullptr;
    // Only the column names reach the cipher; their numbers are dropped.
    const QList<QString> names = stored.columns.keys();
    return std::make_unique<FieldCipher>(std::move(*key), QSet<QString>(names.begin(), names.end()));
}

StoredTeamKey wrapTeamKey(const SecretKey& key, const QString& password, const QString& table,
                          const QMap<QString, int>& columns) {
    StoredTeamKey stored;
    // Each wrap starts from a fresh derivation, and its values are stored so openTeamKey can
    // derive the same wrapping key again.
    stored.derivation = KeyDerivation::fresh();
    const SecretKey wrapping =
        SecretKey::derive(password, stored.derivation.salt, stored.derivation.opsLimit, stored.derivation.memLimit);
    stored.wrapped = wrapKey(key, wrapping, keyContext(table));
    stored.columns = columns;
    stored.fingerprint = keyFingerprint(key);
    return stored;
}

void requireCurrentKey(Connection& connection, const QString& table, const FieldCipher& cipher) {
    const QVariant now = connection
                             .query(QStringLiteral("SELECT \"Kennung\" FROM %1 WHERE \"Tabelle\" = $1::text")
                                        .arg(connection.qualified(keyTableName(table))),
                                    {table})
                             .value(0)
                             .value(0);
    // The fingerprint read from the stored row must equal the open cipher's; a mismatch refuses
    // the change with ErrKeyChanged.
    if (now.toString() != keyFingerprint(cipher.key()))
        throw EngineError(ErrKeyChanged,
                          QStringLiteral("Der Administrator hat den Lieferanten einen neuen Schlüssel gegeben. Die "
                                         "Änderung ist noch nicht gespeichert; mit dem Firmenkennwort geht es weiter"));
}

void holdCurrentKey(Connection& connection, const QString& table, const FieldCipher& cipher) {
    // A new key is written under a lock of the table that conflicts with this
    // one: once it is held, the key read next stays the table's until commit.
    connection.execute(QStringLiteral("LOCK TABLE %1 IN ROW EXCLUSIVE MODE").arg(connection.qualified(table)));
    requireCurrentKey(connection, table, cipher);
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
    // A QMap iterates in key order, so the JSON lists the columns sorted by name.
    QJsonObject columns;
    for (auto it = stored.columns.begin(); it != stored.columns.end(); ++it)
        columns.insert(it.key(), it.value());
    // Delete then insert replaces any earlier row for the table, which the primary key on Tabelle
    // limits to one. Verfahren names the methods and is written but not read back here.
    connection.execute(QStringLiteral("DELETE FROM %1 WHERE \"Tabelle\" = $1::text").arg(name), {table});
    connection.execute(
        QStringLiteral("INSERT INTO %1 (\"Tabelle\", \"Schluessel\", \"Salz\", \"Durchlaeufe\", \"Speicher\", "
                       "\"Verfahren\", \"Spalten\", \"Kennung\") VALUES ($1, $2, $3, $4, $5, $6, $7, $8)")
            .arg(name),
        {table, QString::fromLatin1(stored.wrapped.toBase64()), QString::fromLatin1(stored.derivation.salt.toBase64()),
         qint64(stored.derivation.opsLimit), qint64(stored.derivation.memLimit),
         QStringLiteral("argon2id13/xchacha20poly1305-ietf"),
         QString::fromUtf8(QJsonDocument(columns).toJson(QJsonDocument::Compact)), stored.fingerprint});
}

} // namespace engine
