#pragma once

#include <QString>
#include <memory>

#include "sqlite/FileFormat.h"

namespace engine {
class Connection;
class Database;
struct SqlDialect;
} // namespace engine

namespace suppliers {

// The built-in key of every supplier database file that has no company password.
inline constexpr const char* databasePassword = engine::builtInFileKey;

inline QString builtInKey() { return QString::fromLatin1(databasePassword); }

inline const QString supplierTable = QStringLiteral("Lieferanten");

// The schema version of a supplier table made today: the last of its steps (see SupplierSchemaSteps.h).
inline constexpr int supplierSchemaVersion = 8;

// Creates the supplier table with what sorting and the search need, at today's schema version.
void createSupplierTable(engine::Database& db);
// The history table beside the supplier table, with its indexes (inside the
// caller's transaction); on a server also the trigger that keeps it, for the
// columns the table has now.
void createHistoryTable(engine::Database& db);
// The index the list is ordered by and the search reads ranges of.
void createSortIndex(engine::Database& db);
// An index of that name on the supplier table itself.
bool hasSupplierIndex(engine::Database& db, const QString& name);
// The index of today's sort key, and the one of the key before.
inline const QString sortIndexName = QStringLiteral("LieferantenFirmaDin5007");
inline const QString earlierSortIndexName = QStringLiteral("LieferantenFirmaSort");

// The column type of a supplier field.
struct SupplierField;
QString supplierColumnType(const engine::SqlDialect& dialect, const SupplierField& field);

// The version the supplier table carries (0: from before the versions): in a
// file the database's user version, on a server the table's comment.
int storedSupplierSchema(engine::Database& db);

// Whether the table has a column of that name.
bool hasColumn(engine::Connection& c, const QString& table, const QString& name);

// The model's fields that the supplier table or its history (`table`) lacks:
// those of a schema step it has not taken yet, where its owner has not opened
// it since. Reads and writes leave them out; such a field stays empty.
QStringList absentSupplierFields(engine::Database& db, const QString& table = supplierTable);
void storeSupplierSchema(engine::Database& db, int version);

// A supplier database as the companion tools open it, with its key (the
// built-in one or a company password).
std::unique_ptr<engine::Database> openSupplierDatabase(const QString& path, const QString& key, bool readOnly = false);
// A new file, or a server database, given the supplier table; refuses a
// database that has one already.
std::unique_ptr<engine::Database> createSupplierDatabase(const QString& path, const QString& key);

} // namespace suppliers
