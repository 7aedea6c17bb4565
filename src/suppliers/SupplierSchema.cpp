#include "suppliers/SupplierSchema.h"

#include "suppliers/AccessLog.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierFields.h"

#include <algorithm>

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "stores/ChangeNotice.h"
#include "stores/History.h"

namespace suppliers {

namespace {

// The CREATE TABLE of the supplier table, from its fields.
QString createTableSql(const engine::SqlDialect& dialect, const QString& table) {
    // Columns follow supplierFields order, one quoted name and dialect type per field.
    QStringList columns;
    for (const SupplierField& f : supplierFields)
        columns
            << QStringLiteral("    %1 %2").arg(engine::quoteIdentifier(f.fieldName()), supplierColumnType(dialect, f));
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(table, columns.join(QStringLiteral(",\n")));
}

} // namespace

QString supplierColumnType(const engine::SqlDialect& dialect, const SupplierField& field) {
    switch (field.kind) {
    case SupplierField::Key: return dialect.keyType;
    // The dialect's textType carries a placeholder that receives the field's size.
    case SupplierField::Text: return dialect.textType.arg(field.size);
    case SupplierField::Memo: return dialect.memoType;
    }
    // Reached only for a kind value outside the three cases.
    return dialect.memoType;
}

// With withKey false, Key-kind fields are dropped. The order stays that of supplierFields.
QStringList supplierFieldNames(bool withKey) {
    QStringList names;
    for (const SupplierField& f : supplierFields)
        if (withKey || f.kind != SupplierField::Key)
            names << f.fieldName();
    return names;
}

const QStringList& supplierFieldsInWindowOrder() {
    // The list is built once, on the first call. Fields with a negative windowOrder are never
    // shown and are left out.
    static const QStringList names = [] {
        std::vector<const SupplierField*> shown;
        for (const SupplierField& f : supplierFields)
            if (f.windowOrder >= 0)
                shown.push_back(&f);
        std::sort(shown.begin(), shown.end(),
                  [](const SupplierField* a, const SupplierField* b) { return a->windowOrder < b->windowOrder; });
        QStringList out;
        for (const SupplierField* f : shown)
            out << f->fieldName();
        return out;
    }();
    return names;
}

// The first field flagged namesEntry wins.
const SupplierField& namingField() {
    for (const SupplierField& f : supplierFields)
        if (f.namesEntry)
            return f;
    std::abort(); // the table above names one
}

const SupplierField& fieldWithRole(SupplierField::Role role) {
    for (const SupplierField& f : supplierFields)
        if (f.role == role)
            return f;
    std::abort(); // the table names each role
}

bool isSecretField(const QString& name) {
    const SupplierField* f = supplierField(name);
    return f && f->secret;
}

bool isDerivedField(const QString& name) {
    const SupplierField* f = supplierField(name);
    return f && f->derived;
}

// A linear scan. It returns null for an unknown name, which isSecretField and isDerivedField turn
// into false.
const SupplierField* supplierField(const QString& name) {
    for (const SupplierField& f : supplierFields)
        if (f.fieldName() == name)
            return &f;
    return nullptr;
}

// Placeholders are numbered over the kept columns only. With ID, A and B, withKey true and B
// absent, the result is ("ID", "A") VALUES ($1, $2).
QString supplierInsertSql(bool withKey, const QStringList& absent) {
    QStringList columns, params;
    for (const QString& name : supplierFieldNames(withKey)) {
        if (absent.contains(name))
            continue;
        columns << engine::quoteIdentifier(name);
        params << QStringLiteral("$%1").arg(params.size() + 1);
    }
    return QStringLiteral("INSERT INTO \"Lieferanten\" (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

void createSortIndex(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema) {
        // On the server, the index is sorted by the folded Firma with nulls first, then ID, and
        // carries Firma as an INCLUDE payload.
        db.execute(QStringLiteral("CREATE INDEX %1 ON %2 ((%3) NULLS FIRST, \"ID\") INCLUDE (\"Firma\")")
                       .arg(engine::quoteIdentifier(sortIndexName), c.qualified(supplierTable),
                            engine::pgSortFoldSql(QStringLiteral("\"Firma\""))));
        return;
    }
    // Firma itself in the index lets the search test candidates without reading rows.
    db.execute(QStringLiteral("CREATE INDEX %1 ON Lieferanten (%2, ID, Firma)")
                   .arg(sortIndexName, engine::sortFoldSql(QStringLiteral("Firma"))));
}

// Another role's index of the same name on a table of its own in the same
// schema neither stands in for ours nor is dropped for it.
bool hasSupplierIndex(engine::Database& db, const QString& name) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema)
        return !db.query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_indexes WHERE schemaname::text = $1::text AND "
                                        "tablename::text = $2::text AND indexname::text = $3::text"),
                         {c.schema(), supplierTable, name})
                    .empty();
    // On a file, only index entries belonging to the supplier table count.
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = $1 AND name = $2"),
                     {supplierTable, name})
                .empty();
}

namespace {

// Stored on the server as the table comment, for example "Schemaversion 8".
const QString schemaComment = QStringLiteral("Schemaversion %1");

} // namespace

int storedSupplierSchema(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (!c.sqlDialect().tablesInOwnSchema)
        return db.query(QStringLiteral("PRAGMA user_version")).value(0).value(0).toInt();
    const QString comment = db.query(QStringLiteral("SELECT pg_catalog.obj_description($1::regclass, 'pg_class')"),
                                     {c.qualified(supplierTable)})
                                .value(0)
                                .value(0)
                                .toString();
    // Filling the placeholder with an empty string leaves just the prefix. "Schemaversion 8"
    // yields "8" and then 8. A missing comment, or any other text, yields 0.
    const QString prefix = schemaComment.arg(QString());
    return comment.startsWith(prefix) ? comment.mid(prefix.size()).toInt() : 0;
}

void storeSupplierSchema(engine::Database& db, int version) {
    engine::Connection& c = db.connection();
    // The server keeps the version in the table comment, the file in user_version.
    if (c.sqlDialect().tablesInOwnSchema)
        db.execute(
            QStringLiteral("COMMENT ON TABLE %1 IS '%2'").arg(c.qualified(supplierTable), schemaComment.arg(version)));
    else
        db.execute(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

void createHistoryTable(engine::Database& db) {
    // The history is built from the columns the table has at this moment.
    const auto columns = db.connection().openTable(supplierTable)->columns();
    for (const QString& statement : engine::history::createStatements(db.connection(), supplierTable, columns))
        db.execute(statement);
}

void createSupplierTable(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema)
        // A schema of its own, owned by the creating role: nobody else may create anything beside the tables.
        db.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(engine::quoteIdentifier(c.schema())));
    // The order is schema, table, sort index, history, change-notice statements, access log and
    // search index, with the version written last.
    db.execute(createTableSql(c.sqlDialect(), c.qualified(supplierTable)));
    createSortIndex(db);
    // The history is there from the start, so users who may not create tables on a server can keep it.
    createHistoryTable(db);
    for (const QString& statement : engine::changeNotice::createStatements(c, supplierTable))
        db.execute(statement);
    createAccessLog(db);
    createSearchIndex(db);
    storeSupplierSchema(db, supplierSchemaVersion);
}

std::unique_ptr<engine::Database> openSupplierDatabase(const QString& path, const QString& key, bool readOnly) {
    return engine::openDatabase(path, key, {.readOnly = readOnly});
}

std::unique_ptr<engine::Database> createSupplierDatabase(const QString& path, const QString& key) {
    auto db = engine::createDatabase(path, key);
    // createDatabase has already opened or made the database, and an existing supplier table is
    // refused before anything is added.
    if (db->connection().hasTable(supplierTable))
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Die Tabelle 'Lieferanten' gibt es in dieser Datenbank bereits"));
    createSupplierTable(*db);
    return db;
}

bool hasColumn(engine::Connection& c, const QString& table, const QString& name) {
    const std::shared_ptr<engine::TableStore> store = c.openTable(table); // the columns live as long as it
    for (const engine::Column& column : store->columns())
        if (column.name == name)
            return true;
    return false;
}

QStringList absentSupplierFields(engine::Database& db, const QString& table) {
    // latest is the highest since value. If no field has one, nothing can be absent.
    int latest = 0;
    for (const SupplierField& f : supplierFields)
        latest = std::max(latest, f.since);
    // Nothing is absent when the stored version already reaches latest or the table is missing.
    // Otherwise every field with since > 0 is checked against the actual columns, not only those
    // above the stored version. For example, with fields since 3 and 7 and a stored version of 5,
    // both are checked.
    if (latest == 0 || storedSupplierSchema(db) >= latest || !db.connection().hasTable(table))
        return {};
    QStringList absent;
    for (const SupplierField& f : supplierFields)
        if (f.since > 0 && !hasColumn(db.connection(), table, f.fieldName()))
            absent << f.fieldName();
    return absent;
}

} // namespace suppliers
