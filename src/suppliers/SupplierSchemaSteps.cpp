#include "suppliers/SupplierSchemaSteps.h"

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/TableSql.h"
#include "stores/ChangeNotice.h"
#include "stores/History.h"
#include "stores/TeamKey.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

// A table from before the history gets it; on a server the trigger keeps it
// from now on, and only the server writes it.
bool addHistory(engine::Database& db) {
    engine::Connection& c = db.connection();
    const bool keptByServer = c.sqlDialect().keepsHistoryItself;
    const QString history = engine::history::tableName(supplierTable);
    if (c.hasTable(history) && (!keptByServer || engine::history::keptByServer(c, supplierTable)))
        return false;
    createHistoryTable(db);
    if (!keptByServer)
        return true;
    // Versions the program wrote itself came from users who could add any; from now on only the server does.
    const auto grants =
        db.query(QStringLiteral("SELECT DISTINCT grantee::text FROM information_schema.role_table_grants WHERE "
                                "table_schema::text = $1::text AND table_name::text = $2::text AND "
                                "privilege_type::text IN ('INSERT', 'UPDATE', 'DELETE', 'TRUNCATE') AND "
                                "grantee::text <> (SELECT pg_catalog.pg_get_userbyid(relowner)::text FROM "
                                "pg_catalog.pg_class WHERE oid = $3::regclass)"),
                 {c.schema(), history, c.qualified(history)});
    for (const QVariantList& grantee : grants)
        db.execute(QStringLiteral("REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON %1 FROM %2")
                       .arg(c.qualified(history), grantee.value(0).toString() == QLatin1String("PUBLIC")
                                                      ? QStringLiteral("PUBLIC")
                                                      : engine::quoteIdentifier(grantee.value(0).toString())));
    return true;
}

// The list is sorted as a German dictionary from an index of its own; the
// index of the earlier sort key goes.
bool sortAsDictionary(engine::Database& db) {
    if (hasSupplierIndex(db, sortIndexName))
        return false;
    if (hasSupplierIndex(db, earlierSortIndexName))
        db.execute(QStringLiteral("DROP INDEX %1").arg(db.connection().qualified(earlierSortIndexName)));
    createSortIndex(db);
    return true;
}

// On a server every change is announced, so every open window shows it at once.
bool announceChanges(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (engine::changeNotice::announced(c, supplierTable))
        return false;
    for (const QString& statement : engine::changeNotice::createStatements(c, supplierTable))
        db.execute(statement);
    return true;
}

// Who showed or copied which secret is recorded.
bool addAccessLog(engine::Database& db) {
    if (hasAccessLog(db))
        return false;
    createAccessLog(db);
    return true;
}

// On a file, the search over every field answers from an index in the file.
bool indexForSearch(engine::Database& db, const StepProgress& progress) {
    if (!db.connection().sqlDialect().indexesTextParts || hasSearchIndex(db))
        return false;
    return createSearchIndex(db, progress);
}

// A step that does its work at once.
SchemaStep::Apply atOnce(bool (*step)(engine::Database&)) {
    return [step](engine::Database& db, const StepProgress&) { return step(db); };
}

} // namespace

const std::vector<SchemaStep>& supplierSchemaSteps() {
    static const std::vector<SchemaStep> steps{
        {1,
         QStringLiteral("ihre früheren Fassungen führt jetzt der Server selbst in der Tabelle 'LieferantenVerlauf' "
                        "(die Benutzer dürfen sie nur lesen)"),
         atOnce(addHistory)},
        {2, QStringLiteral("ihr Index sortiert jetzt wie ein deutsches Wörterbuch (ä wie a, ß wie ss, ohne Akzente)"),
         atOnce(sortAsDictionary)},
        addFieldStep(
            3, fieldWithRole(SupplierField::OneTimeSecret),
            QStringLiteral("sie hat jetzt das Feld „Einmalcode“ für das Geheimnis der Einmalcodes einer Seite")),
        {4, QStringLiteral("der Server meldet jede Änderung sofort an alle geöffneten Fenster"),
         atOnce(announceChanges)},
        {5,
         QStringLiteral("sie hält jetzt in 'LieferantenZugriffe' fest, wer wann welches Kennwort gezeigt oder kopiert "
                        "hat"),
         atOnce(addAccessLog)},
        {6,
         QStringLiteral("die Suche in allen Feldern antwortet jetzt aus einem Index in der Datei (LieferantenSuche)"),
         indexForSearch},
        addFieldStep(7, fieldWithRole(SupplierField::PasswordEstimate),
                     QStringLiteral("sie merkt sich jetzt zu jedem Kennwort, wie leicht es zu erraten ist "
                                    "(Kennwortbewertung): der Kennwort-Bericht ist damit schneller fertig")),
        {8,
         QStringLiteral("ihr Suchindex wird jetzt von kürzeren Triggern aktuell gehalten: die Datei öffnet schneller"),
         atOnce(rewriteSearchTriggers)},
    };
    return steps;
}

SchemaStep addFieldStep(int version, const SupplierField& field, const QString& done) {
    return {version, done, [field](engine::Database& db, const StepProgress&) {
                engine::Connection& c = db.connection();
                const QString name = field.fieldName();
                if (hasColumn(c, supplierTable, name))
                    return false;
                const bool keyed = engine::readTeamKey(c, supplierTable).has_value();
                // An entry's plain fields are part of what its encrypted ones are bound to.
                if (keyed && !field.encrypted && field.kind == SupplierField::Text)
                    throw engine::EngineError(engine::ErrInternal,
                                              QStringLiteral("Das Feld „%1“ kann einer verschlüsselten Tabelle nur "
                                                             "verschlüsselt hinzugefügt werden")
                                                  .arg(name));
                // An encrypted value is longer than its text: the limit stays with the key.
                const bool encrypted = field.encrypted && keyed;
                const QString type = encrypted ? QStringLiteral("text") : supplierColumnType(c.sqlDialect(), field);
                const QString history = engine::history::tableName(supplierTable);
                for (const QString& table : {supplierTable, history})
                    if (c.hasTable(table))
                        db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                       .arg(c.qualified(table), engine::quoteIdentifier(name), type));
                if (encrypted)
                    c.encryptAlso(supplierTable, name, field.size);
                // The server's trigger copies every column into the history: it is written anew with the new one.
                if (c.sqlDialect().keepsHistoryItself && engine::history::keptByServer(c, supplierTable))
                    createHistoryTable(db);
                // The search index has a column for each field the window shows: it is made anew with a new one.
                if (field.windowOrder >= 0 && hasSearchIndex(db))
                    createSearchIndex(db);
                return true;
            }};
}

QStringList upgradeSupplierSchema(engine::Database& db, const std::vector<SchemaStep>& steps, bool repair,
                                  const StepProgress& progress) {
    engine::Connection& c = db.connection();
    if (steps.empty() || !c.hasTable(supplierTable) || (!repair && storedSupplierSchema(db) >= steps.back().version))
        return {};
    engine::WriteTransaction tx(c);
    const int from = repair ? 0 : storedSupplierSchema(db); // another program may have done it meanwhile
    if (from >= steps.back().version)
        return {};
    QStringList done;
    for (const SchemaStep& step : steps)
        if (step.version > from && step.apply(db, progress))
            done << step.done;
    // A newer program's version stays when a repair has nothing to do.
    if (storedSupplierSchema(db) < steps.back().version)
        storeSupplierSchema(db, steps.back().version);
    tx.commit();
    return done;
}

} // namespace suppliers
