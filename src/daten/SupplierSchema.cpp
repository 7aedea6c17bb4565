#include "SupplierSchema.h"

#include "SupplierFields.h"

#include <algorithm>

#include "DbEngine.h"
#include "EngineError.h"
#include "History.h"
#include "SortFold.h"
#include "TableSql.h"

namespace daten {

namespace {

const QString supplierTable = QStringLiteral("Lieferanten");

// The CREATE TABLE of the supplier table, from its fields.
QString createTableSql(const engine::SqlDialect& dialect, const QString& table) {
    QStringList columns;
    for (const SupplierField& f : supplierFields) {
        QString type;
        switch (f.kind) {
        case SupplierField::Key: type = dialect.keyType; break;
        case SupplierField::Text: type = dialect.textType.arg(f.size); break;
        case SupplierField::Memo: type = dialect.memoType; break;
        }
        columns << QStringLiteral("    %1 %2").arg(engine::quoteIdentifier(f.fieldName()), type);
    }
    return QStringLiteral("CREATE TABLE %1 (\n%2\n)").arg(table, columns.join(QStringLiteral(",\n")));
}

} // namespace

QStringList supplierFieldNames(bool withKey) {
    QStringList names;
    for (const SupplierField& f : supplierFields)
        if (withKey || f.kind != SupplierField::Key)
            names << f.fieldName();
    return names;
}

const QStringList& supplierFieldsInWindowOrder() {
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

const SupplierField& namingField() {
    for (const SupplierField& f : supplierFields)
        if (f.namesEntry)
            return f;
    std::abort(); // the table above names one
}

bool isSecretField(const QString& name) {
    const SupplierField* f = supplierField(name);
    return f && f->secret;
}

const SupplierField* supplierField(const QString& name) {
    for (const SupplierField& f : supplierFields)
        if (f.fieldName() == name)
            return &f;
    return nullptr;
}

QString supplierInsertSql(bool withKey) {
    QStringList columns, params;
    for (const QString& name : supplierFieldNames(withKey)) {
        columns << engine::quoteIdentifier(name);
        params << QStringLiteral("$%1").arg(params.size() + 1);
    }
    return QStringLiteral("INSERT INTO \"Lieferanten\" (%1) VALUES (%2)")
        .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

QString supplierConnectString(const QString& key) {
    return QStringLiteral(";UID=Admin;PWD=%1;").arg(engine::quoteConnectValue(key));
}

namespace {

// The index the list is ordered by and the search reads ranges of. Its name
// says which sort key it holds: a table with an older one gets this one.
const QString sortIndex = QStringLiteral("LieferantenFirmaDin5007");
const QString earlierSortIndex = QStringLiteral("LieferantenFirmaSort");

void createSortIndex(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema) {
        db.execute(QStringLiteral("CREATE INDEX %1 ON %2 ((%3) NULLS FIRST, \"ID\") INCLUDE (\"Firma\")")
                       .arg(engine::quoteIdentifier(sortIndex), c.qualified(supplierTable),
                            engine::pgSortFoldSql(QStringLiteral("\"Firma\""))));
        return;
    }
    // Firma itself in the index lets the search test candidates without reading rows.
    db.execute(QStringLiteral("CREATE INDEX %1 ON Lieferanten (%2, ID, Firma)")
                   .arg(sortIndex, engine::sortFoldSql(QStringLiteral("Firma"))));
}

// An index of that name on the supplier table itself: another role's index of the same name on a table of its
// own in the same schema neither stands in for ours nor is dropped for it.
bool hasIndex(engine::Database& db, const QString& name) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema)
        return !db.query(QStringLiteral("SELECT 1 FROM pg_catalog.pg_indexes WHERE schemaname::text = $1::text AND "
                                        "tablename::text = $2::text AND indexname::text = $3::text"),
                         {c.schema(), supplierTable, name})
                    .empty();
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = $1 AND name = $2"),
                     {supplierTable, name})
                .empty();
}

} // namespace

static void createSupplierTableOnly(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (c.sqlDialect().tablesInOwnSchema)
        // A schema of its own, owned by the creating role: nobody else may create anything beside the tables.
        db.execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(engine::quoteIdentifier(c.schema())));
    db.execute(createTableSql(c.sqlDialect(), c.qualified(supplierTable)));
    createSortIndex(db);
}

bool keepSortIndexCurrent(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (!c.hasTable(supplierTable) || hasIndex(db, sortIndex))
        return false;
    engine::WriteTransaction tx(c);
    if (hasIndex(db, sortIndex)) // another program started at the same moment did it
        return false;
    if (hasIndex(db, earlierSortIndex))
        db.execute(QStringLiteral("DROP INDEX %1").arg(c.qualified(earlierSortIndex)));
    createSortIndex(db);
    tx.commit();
    return true;
}

void createHistoryTable(engine::Database& db) {
    const auto columns = db.connection().openTable(supplierTable)->columns();
    for (const QString& statement : engine::history::createStatements(db.connection(), supplierTable, columns))
        db.execute(statement);
}

void createSupplierTable(engine::Database& db) {
    createSupplierTableOnly(db);
    // The history is there from the start, so users who may not create tables on a server can keep it.
    createHistoryTable(db);
}

bool addMissingHistory(engine::Database& db) {
    engine::Connection& c = db.connection();
    engine::WriteTransaction tx(c);
    if (!c.hasTable(supplierTable))
        return false;
    const bool keptByServer = c.sqlDialect().keepsHistoryItself;
    const QString history = engine::history::tableName(supplierTable);
    if (c.hasTable(history) && (!keptByServer || engine::history::keptByServer(c, supplierTable)))
        return false;
    createHistoryTable(db);
    if (keptByServer) {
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
    }
    tx.commit();
    return true;
}

std::unique_ptr<engine::Database> openSupplierDatabase(const QString& path, const QString& key, bool readOnly) {
    engine::DbEngine dbEngine;
    auto ws = dbEngine.createWorkspace(QStringLiteral("DaoWorkspace"), QStringLiteral("Admin"));
    return ws->openDatabase(path, false, readOnly, supplierConnectString(key));
}

std::unique_ptr<engine::Database> createSupplierDatabase(const QString& path, const QString& key) {
    engine::DbEngine dbEngine;
    auto ws = dbEngine.createWorkspace(QStringLiteral("DaoWorkspace"), QStringLiteral("Admin"));
    auto db = ws->createDatabase(path, supplierConnectString(key));
    if (db->connection().hasTable(QStringLiteral("Lieferanten")))
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Die Tabelle 'Lieferanten' gibt es in dieser Datenbank bereits"));
    createSupplierTable(*db);
    return db;
}

} // namespace daten
