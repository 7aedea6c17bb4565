/*
 * Reads, restores and prunes the kept versions of supplier entries in the supplier table's history
 * table. Queries are built by selectVersions and turned into SupplierVersion values by versionsOf,
 * which checks each row's oversize mark and decrypts its fields with the label made from that
 * row's unencrypted fields. Where the dialect keeps history itself, restores go through a server
 * function and deletes are kept by the server; otherwise the program writes the kept rows with
 * keepStatement. Most functions that read the history ask hasHistory first and return an empty
 * result or zero when the table is missing.
 */
#include "suppliers/SupplierHistory.h"

#include "suppliers/GuardedFields.h"

#include "engine/EngineError.h"
#include "engine/TableSql.h"
#include "stores/History.h"
#include "stores/StoredValue.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierWriter.h"

namespace suppliers {

namespace {

QString historyTable() { return engine::quoteIdentifier(engine::history::tableName(supplierTable)); }

// The fields the table has, quoted.
QString quotedFields(engine::Database& db) {
    // Fields that a table not yet brought up lacks are left out, so the kept copy names only
    // columns that exist.
    const QStringList absent = absentSupplierFields(db);
    QStringList out;
    for (const QString& name : versionFieldNames())
        if (!absent.contains(name))
            out << engine::quoteIdentifier(name);
    return out.join(QLatin1String(", "));
}

const engine::SqlDialect& dialectOf(engine::Database& db) { return db.connection().sqlDialect(); }

// The server keeps every version itself; on a file the program writes them.
bool keptByTheBackend(engine::Database& db) { return dialectOf(db).keepsHistoryItself; }

bool hasHistory(engine::Database& db) { return db.connection().hasTable(engine::history::tableName(supplierTable)); }

// Version, ID, Aktion, Zeit, Benutzer, Rechner, then the fields.
QString selectVersions(engine::Database& db, const QString& where) {
    // Fields are read through guardedFieldsSql with the prefix "h.", so a where clause can join h
    // against the main table or other versions. versionsOf relies on this column order: six
    // metadata columns, the fields, then the oversize mark last.
    return QStringLiteral(
               "SELECT \"Version\", \"ID\", \"Aktion\", \"Zeit\", \"Benutzer\", \"Rechner\", %1 FROM %2 h %3")
        .arg(guardedFieldsSql(db, engine::history::tableName(supplierTable), QStringLiteral("h.")), historyTable(),
             where);
}

std::vector<SupplierVersion> versionsOf(engine::Database& db, const QList<QVariantList>& rows) {
    const auto cipher = db.connection().cipher(supplierTable);
    const QStringList names = versionFieldNames();
    std::vector<SupplierVersion> out;
    for (const QVariantList& r : rows) {
        SupplierVersion v;
        v.version = r.value(0).toLongLong();
        v.id = r.value(1).toLongLong();
        v.action = r.value(2).toString();
        v.time = QDateTime::fromString(r.value(3).toString(), Qt::ISODate); // written with Z: UTC
        v.user = r.value(4).toString();
        v.host = r.value(5).toString();
        // The last column is the oversize mark, and refuseOversizedFields sees it before any value
        // is decrypted.
        refuseOversizedFields(r.constLast().toLongLong(), v.id);
        // Drops the six leading metadata columns and the trailing mark. A row of 6 + 9 + 1 = 16
        // columns gives mid(6, 9), the nine fields.
        const QVariantList stored = r.mid(6, r.size() - 7);
        // The label comes from the stored row itself, so each value is decrypted against the
        // unencrypted fields as that version held them, not as the entry holds them now.
        const QString label = cipher ? supplierLabel(*cipher, stored) : QString();
        for (int i = 0; i < stored.size(); ++i)
            v.values << engine::decryptedValue(cipher.get(), stored[i], v.id, names.value(i), label, true).toString();
        out.push_back(std::move(v));
    }
    return out;
}

} // namespace

QString SupplierVersion::shownTime() const {
    return time.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
}

// A user "u1" on host "pc7" gives "u1 (pc7)"; an empty host gives just "u1".
QString SupplierVersion::shownAuthor() const {
    return host.isEmpty() ? user : QStringLiteral("%1 (%2)").arg(user, host);
}

// restoredAction(17) gives "zurückgeholt als 17". earlierRestore builds its LIKE pattern from
// restoredAction(0) and reads the ID back as the last word, so both depend on this shape.
QString restoredAction(qint64 newId) { return QStringLiteral("zurückgeholt als %1").arg(newId); }

QStringList versionFieldNames() { return supplierFieldNames(false); }

// Reads the main table rather than the history, so it needs no history table.
std::optional<QStringList> storedValues(engine::Database& db, qint64 id) {
    const QList<QVariantList> rows = db.query(
        QStringLiteral("SELECT %1 FROM \"Lieferanten\" WHERE \"ID\" = $1").arg(guardedFieldsSql(db, supplierTable)),
        {id});
    if (rows.isEmpty())
        return std::nullopt;
    const auto cipher = db.connection().cipher(supplierTable);
    const QStringList names = versionFieldNames();
    refuseOversizedFields(rows.front().constLast().toLongLong(), id);
    // Only the trailing oversize mark is dropped here, because this select has no metadata
    // columns.
    const QVariantList stored = rows.front().mid(0, rows.front().size() - 1);
    const QString label = cipher ? supplierLabel(*cipher, stored) : QString();
    QStringList values;
    for (int i = 0; i < stored.size(); ++i)
        values << engine::decryptedValue(cipher.get(), stored[i], id, names.value(i), label).toString();
    return values;
}

std::vector<SupplierVersion> entryVersions(engine::Database& db, qint64 id) {
    if (!hasHistory(db))
        return {};
    return versionsOf(
        db, db.query(selectVersions(db, QStringLiteral("WHERE \"ID\" = $1 ORDER BY \"Version\" DESC")), {id}));
}

std::vector<SupplierVersion> latestVersions(engine::Database& db, int count) {
    if (!hasHistory(db))
        return {};
    // A negative count is clamped to 0, and LIMIT 0 then yields no versions.
    return versionsOf(
        db, db.query(selectVersions(db, QStringLiteral("ORDER BY \"Version\" DESC LIMIT %1").arg(std::max(0, count)))));
}

std::vector<SupplierVersion> allVersions(engine::Database& db) {
    if (!hasHistory(db))
        return {};
    return versionsOf(db, db.query(selectVersions(db, QStringLiteral("ORDER BY \"Version\""))));
}

std::optional<SupplierVersion> findVersion(engine::Database& db, qint64 version) {
    if (!hasHistory(db))
        return std::nullopt;
    auto found = versionsOf(db, db.query(selectVersions(db, QStringLiteral("WHERE \"Version\" = $1")), {version}));
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

std::vector<SupplierVersion> deletedEntries(engine::Database& db) {
    if (!hasHistory(db))
        return {};
    // Deleted, not in the table, and nothing kept after the delete (such as its restore).
    const QString where =
        QStringLiteral(
            "WHERE %2 AND NOT EXISTS (SELECT 1 FROM \"Lieferanten\" l WHERE l.\"ID\" = h.\"ID\") "
            "AND NOT EXISTS (SELECT 1 FROM %1 n WHERE n.\"ID\" = h.\"ID\" AND n.\"Version\" > h.\"Version\") "
            "ORDER BY \"Version\" DESC")
            .arg(historyTable(), engine::history::deletedCondition(db.connection().sqlDialect()));
    return versionsOf(db, db.query(selectVersions(db, where)));
}

std::optional<EarlierRestore> earlierRestore(engine::Database& db, qint64 version) {
    if (!hasHistory(db))
        return std::nullopt;
    // A restore keeps a copy of the version it brought back, under the old ID:
    // the same values, stored as they were (encrypted ones byte for byte).
    QStringList same;
    // Fields absent from the history table are not compared, so the query names only columns that
    // table has.
    const QStringList absent = absentSupplierFields(db, engine::history::tableName(supplierTable));
    for (const QString& name : versionFieldNames()) {
        if (absent.contains(name))
            continue;
        const QString field = engine::quoteIdentifier(name);
        // IS NOT DISTINCT FROM counts two NULLs as equal, so a field that is empty in both
        // versions still matches.
        same << QStringLiteral("CAST(v.%1 AS TEXT) IS NOT DISTINCT FROM CAST(h.%1 AS TEXT)").arg(field);
    }
    const QString where = QStringLiteral("WHERE h.\"Version\" > $1 AND CAST(h.\"Aktion\" AS TEXT) LIKE $2 AND EXISTS "
                                         "(SELECT 1 FROM %1 v WHERE v.\"Version\" = $1 AND v.\"ID\" = h.\"ID\" AND %2) "
                                         "ORDER BY h.\"Version\" LIMIT 1")
                              .arg(historyTable(), same.join(QLatin1String(" AND ")));
    // restoredAction(0) is "zurückgeholt als 0". Chopping its last character and adding % gives
    // "zurückgeholt als %", which matches any restore action. The result is the first later
    // version under the same ID whose values equal those of `version`.
    auto found = versionsOf(db, db.query(selectVersions(db, where), {version, restoredAction(0).chopped(1) + u'%'}));
    if (found.empty())
        return std::nullopt;
    EarlierRestore earlier;
    // The new ID is the last space-separated word of the action: "zurückgeholt als 42" gives 42.
    earlier.newId = found.front().action.section(u' ', -1).toLongLong();
    earlier.when = found.front();
    return earlier;
}

void keepRestored(engine::Database& db, qint64 version, qint64 newId) {
    if (keptByTheBackend(db)) {
        // The server keeps the restore itself; its users may not write versions.
        db.query(QStringLiteral("SELECT %1($1::bigint, $2::integer)")
                     .arg(db.connection().qualified(engine::history::restoreFunctionName(supplierTable))),
                 {version, newId});
        return;
    }
    // The version is appended after keptAs's values so that it binds to placeholder 5. The row
    // copied from the history table with the restore action is therefore the one with that
    // version.
    db.execute(engine::history::keepStatement(dialectOf(db), supplierTable, QStringLiteral("\"ID\""), quotedFields(db),
                                              historyTable(),
                                              QStringLiteral("\"Version\" = ") + dialectOf(db).placeholder(5)),
               engine::history::keptAs(restoredAction(newId)) << version);
}

qint64 restoreAsNewEntry(engine::Database& db, qint64 version) {
    const std::optional<SupplierVersion> found = findVersion(db, version);
    if (!found)
        throw engine::EngineError(engine::ErrInternal, QStringLiteral("Die Version %1 gibt es nicht.").arg(version));
    // The insert and the kept restore share one transaction, which is committed only once both
    // have run.
    engine::WriteTransaction tx(db.connection());
    // Added as the program adds an entry: encrypted for its new ID where the server's table is.
    QVariantList values;
    // Empty strings become null values, because a missing value reads back as an empty string.
    for (const QString& value : found->values)
        values << (value.isEmpty() ? QVariant() : QVariant(value));
    const qint64 id = SupplierWriter(db, false).insert(values);
    keepRestored(db, version, id);
    tx.commit();
    return id;
}

qint64 keepAllAsDeleted(engine::Database& db) {
    // The history table is created first, so that the rows kept below have a table to go into.
    if (!hasHistory(db))
        createHistoryTable(db);
    // The rows are counted before anything is copied, and this same count is returned on both
    // paths.
    const qint64 count =
        db.query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong();
    if (keptByTheBackend(db)) {
        // When the server does not yet keep versions for this table, replacing the entries would
        // lose them, so the call refuses with a read-only error.
        if (!engine::history::keptByServer(db.connection(), supplierTable))
            throw engine::EngineError(engine::ErrReadOnly,
                                      QStringLiteral("Der Server führt die früheren Fassungen noch nicht; die "
                                                     "ersetzten Einträge gingen verloren. Erst „lieferanten-admin "
                                                     "create“ für diese Adresse aufrufen"));
        return count; // the server keeps each as it is deleted
    }
    // The source here is the supplier table itself, not the history: every current row is copied
    // as deleted.
    db.execute(engine::history::keepStatement(dialectOf(db), supplierTable, QStringLiteral("\"ID\""), quotedFields(db),
                                              engine::quoteIdentifier(supplierTable)),
               engine::history::keptAs(engine::history::deleted));
    return count;
}

bool historyHasVersions(engine::Database& db) {
    return hasHistory(db) && !db.query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(historyTable())).isEmpty();
}

qint64 versionsOlderThan(engine::Database& db, int days) {
    if (!hasHistory(db))
        return 0;
    // The cutoff is the ISO text of now minus `days`, in UTC. "Zeit" is compared to it as text,
    // which relies on ISO times ordering the same way as their text does.
    const QString before = QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate);
    return db
        .query(
            QStringLiteral("SELECT count(*) FROM %1 WHERE \"Zeit\"%2 < $1").arg(historyTable(), dialectOf(db).textCast),
            {before})
        .value(0)
        .value(0)
        .toLongLong();
}

qint64 pruneHistory(engine::Database& db, int days, const std::function<void(qint64)>& afterStep, int step) {
    if (!hasHistory(db))
        return 0;
    const QString before = QDateTime::currentDateTimeUtc().addDays(-days).toString(Qt::ISODate);
    // Times come from each user's clock, so any version may be old: every
    // range is looked at, up to the newest version there was at the start.
    const QVariantList bounds =
        db.query(QStringLiteral("SELECT min(\"Version\"), max(\"Version\") FROM %1").arg(historyTable())).value(0);
    // The maximum is taken once, so versions added during the prune lie above `last` and are not
    // looked at.
    const qint64 last = bounds.value(1).toLongLong();
    const QString range = QStringLiteral("FROM %1 WHERE \"Version\" > $1 AND \"Version\" <= $2 AND \"Zeit\"%2 < $3")
                              .arg(historyTable(), dialectOf(db).textCast);
    qint64 removed = 0;
    // With versions 1 to 2500 and step 1000, the ranges are (0,1000], (1000,2000] and (2000,2500].
    // A step below 1 counts as 1. An empty history reads its NULL bounds as 0, which gives one
    // step over (-1,0] that removes nothing.
    for (qint64 from = bounds.value(0).toLongLong() - 1; from < last; from += std::max(1, step)) {
        const QVariantList params{from, std::min(last, from + std::max(1, step)), before};
        engine::WriteTransaction tx(db.connection());
        const qint64 count =
            db.query(QStringLiteral("SELECT count(*) ") + range, params).value(0).value(0).toLongLong();
        if (count > 0)
            db.execute(QStringLiteral("DELETE ") + range, params);
        tx.commit();
        removed += count;
        // afterStep hears the running total after each committed step.
        if (afterStep)
            afterStep(removed);
    }
    return removed;
}

} // namespace suppliers
