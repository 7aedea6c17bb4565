#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierSchema.h"

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/TableSql.h"
#include "stores/History.h"
#include "stores/StoredValue.h"
#include "stores/TeamKey.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"

namespace suppliers {

namespace {

// The fields encrypted on a server (all but the key and Firma, which the server sorts and searches), with their limits.
QMap<QString, int> encryptedFields() {
    QMap<QString, int> out;
    for (const SupplierField& f : supplierFields)
        if (f.encrypted)
            out.insert(f.fieldName(), f.size);
    return out;
}

// Re-encrypts the fields of every row of `table` (keyed by `rowKey`, the entry's ID in column `idColumn`).
void reencryptRows(engine::Database& db, const QString& table, const QString& rowKey, const QString& idColumn,
                   const engine::FieldCipher* from, const engine::FieldCipher& to, qint64& done,
                   const std::function<void(qint64)>& progress) {
    const QStringList fields = to.columns().values();
    const QString key = engine::quoteIdentifier(rowKey);
    // Many rows a statement: a round trip per row would hold the table for most of the time.
    constexpr int rowsAStatement = 500;
    const auto updateOf = [&](int rows) {
        QStringList sets, names{QStringLiteral("k")}, tuples;
        for (int i = 0; i < fields.size(); ++i) {
            sets << QStringLiteral("%1 = v.f%2").arg(engine::quoteIdentifier(fields[i])).arg(i);
            names << QStringLiteral("f%1").arg(i);
        }
        int n = 0;
        for (int r = 0; r < rows; ++r) {
            QStringList one{QStringLiteral("$%1::bigint").arg(++n)};
            for (int i = 0; i < fields.size(); ++i)
                one << QStringLiteral("$%1::text").arg(++n);
            tuples << u'(' + one.join(QLatin1String(", ")) + u')';
        }
        return QStringLiteral("UPDATE %1 AS t SET %2 FROM (VALUES %3) AS v(%4) WHERE t.%5 = v.k")
            .arg(table, sets.join(QLatin1String(", ")), tuples.join(QLatin1String(", ")),
                 names.join(QLatin1String(", ")), key);
    };
    const QString fullUpdate = updateOf(rowsAStatement);
    // Every field of the entry, for its label; the encrypted ones are replaced. Those of a newer program come last.
    QStringList all = supplierFieldNames(false);
    for (const QString& field : fields)
        if (!all.contains(field))
            all << field;
    // A field a step adds later reads as empty (the table and its history get it in the same step).
    const QStringList absent = absentSupplierFields(db);
    QStringList allQuoted;
    for (const QString& name : all)
        allQuoted << (absent.contains(name) ? QStringLiteral("CAST(NULL AS TEXT)") : engine::quoteIdentifier(name));
    const QList<QVariantList> rows =
        db.query(QStringLiteral("SELECT %1, %2, %3 FROM %4 ORDER BY %1")
                     .arg(key, engine::quoteIdentifier(idColumn), allQuoted.join(QLatin1String(", ")), table));
    QVariantList params;
    int pending = 0;
    const auto flush = [&] {
        if (pending == 0)
            return;
        db.execute(pending == rowsAStatement ? fullUpdate : updateOf(pending), params);
        params.clear();
        pending = 0;
    };
    for (const QVariantList& row : rows) {
        const qint64 id = row.value(1).toLongLong();
        const QVariantList stored = row.mid(2);
        // Old and new cipher encrypt the same fields: the label is the same for both.
        const QString label = supplierLabel(to, stored);
        params << row.value(0);
        for (const QString& field : fields) {
            const QVariant plain = engine::decryptedValue(from, stored.value(int(all.indexOf(field))), id, field, label,
                                                          rowKey != idColumn);
            params << engine::encryptedValue(&to, plain, id, field, label);
        }
        if (++pending == rowsAStatement)
            flush();
        if (progress && ++done % 1000 == 0)
            progress(done);
    }
    flush();
}

} // namespace

bool supplierTableEncrypted(engine::Database& db) {
    return engine::readTeamKey(db.connection(), supplierTable).has_value();
}

QMap<QString, int> supplierKeyColumns(engine::Database& db) {
    // A newer program's encrypted fields stay encrypted, under the new key.
    QMap<QString, int> fields = encryptedFields();
    for (const QString& absent : absentSupplierFields(db))
        fields.remove(absent); // its schema step adds it encrypted
    if (const auto now = engine::readTeamKey(db.connection(), supplierTable))
        fields.insert(now->columns);
    return fields;
}

void reencryptSupplierTable(engine::Database& db, const engine::FieldCipher& cipher,
                            const std::function<void()>& keepKey, const std::function<void(qint64)>& progress) {
    engine::Connection& c = db.connection();
    const std::shared_ptr<const engine::FieldCipher> old = c.cipher(supplierTable);
    if (!old && supplierTableEncrypted(db))
        throw engine::EngineError(engine::ErrNotADatabase, QStringLiteral("Das Firmenkennwort fehlt"));
    const QList<QString> names = cipher.columns().values();
    const QString table = c.qualified(supplierTable);
    const QString history = c.qualified(engine::history::tableName(supplierTable));
    const QString trigger = engine::quoteIdentifier(engine::history::triggerName(supplierTable));
    engine::WriteTransaction tx(c);
    // Colleagues read on; their saves wait until the new key is there.
    db.execute(QStringLiteral("LOCK TABLE %1, %2 IN SHARE ROW EXCLUSIVE MODE").arg(table, history));
    if (old)
        engine::requireCurrentKey(c, supplierTable, *old); // another re-key came first: its key would be lost
    // Re-encrypting is not a change of the entries: it leaves no versions.
    const bool triggered = engine::history::keptByServer(c, supplierTable);
    if (triggered)
        db.execute(QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER %2").arg(table, trigger));
    // Encrypted values are longer than the text: the limits stay with the key.
    for (const QString& t : {table, history})
        for (const QString& field : names)
            db.execute(
                QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE text").arg(t, engine::quoteIdentifier(field)));
    qint64 done = 0;
    reencryptRows(db, table, QStringLiteral("ID"), QStringLiteral("ID"), old.get(), cipher, done, progress);
    reencryptRows(db, history, QStringLiteral("Version"), QStringLiteral("ID"), old.get(), cipher, done, progress);
    keepKey();
    if (triggered)
        db.execute(QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER %2").arg(table, trigger));
    tx.commit();
}

void encryptSupplierTable(engine::Database& db, const QString& password, const std::function<void(qint64)>& progress) {
    engine::Connection& c = db.connection();
    if (const auto now = engine::readTeamKey(c, supplierTable); now && engine::sealedToMembers(*now))
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Die Lieferanten haben für jeden Kollegen einen eigenen Schlüssel: "
                                                 "einen neuen Schlüssel gibt „lieferanten-admin mitglied entfernen“, "
                                                 "zurück zum Firmenkennwort führt „mitglied aufheben“"));
    engine::SecretKey key = engine::SecretKey::random();
    const QMap<QString, int> fields = supplierKeyColumns(db);
    const engine::StoredTeamKey stored = engine::wrapTeamKey(key, password, supplierTable, fields);
    const QList<QString> names = fields.keys();
    const engine::FieldCipher cipher(std::move(key), QSet<QString>(names.begin(), names.end()));
    reencryptSupplierTable(
        db, cipher, [&c, &stored] { engine::writeTeamKey(c, supplierTable, stored); }, progress);
}

void rewrapSupplierKey(engine::Database& db, const QString& password) {
    engine::Connection& c = db.connection();
    const std::shared_ptr<const engine::FieldCipher> cipher = c.cipher(supplierTable);
    const std::optional<engine::StoredTeamKey> stored = engine::readTeamKey(c, supplierTable);
    if (!cipher || !stored)
        throw engine::EngineError(engine::ErrNotADatabase, QStringLiteral("Das Firmenkennwort fehlt"));
    if (engine::sealedToMembers(*stored))
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Die Lieferanten haben für jeden Kollegen einen eigenen Schlüssel: "
                                                 "das eigene Kennwort ändert „lieferanten-admin mitglied kennwort“"));
    engine::WriteTransaction tx(c);
    engine::writeTeamKey(c, supplierTable,
                         engine::wrapTeamKey(cipher->key(), password, supplierTable, stored->columns));
    tx.commit();
}

} // namespace suppliers
