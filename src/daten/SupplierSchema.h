#pragma once

#include <QString>
#include <memory>

#include "FileFormat.h"

namespace engine {
class Database;
}

namespace daten {

// The built-in key of every supplier database file that has no company password.
inline constexpr const char* databasePassword = engine::builtInFileKey;

// The connect string the program opens its files with: the built-in key, or
// a file's company password.
QString supplierConnectString(const QString& key = QString::fromLatin1(databasePassword));

// Creates the supplier table with what sorting and the search need.
void createSupplierTable(engine::Database& db);
// The history table beside the supplier table, with its indexes (inside the
// caller's transaction).
void createHistoryTable(engine::Database& db);
// Gives a supplier table made before the history its history table, for
// servers whose users may not create tables. False where there is no
// supplier table or it has its history already.
bool addMissingHistory(engine::Database& db);
// Gives a table sorted by an earlier sort key the index of today's (once, in
// one transaction); false when there was nothing to do. Only the table's
// owner may do it on a server: the list is sorted the same without it, slower.
bool keepSortIndexCurrent(engine::Database& db);

// A supplier database as the companion tools open it, with its key (the
// built-in one or a company password).
std::unique_ptr<engine::Database> openSupplierDatabase(const QString& path, const QString& key, bool readOnly = false);
// A new file, or a server database, given the supplier table; refuses a
// database that has one already.
std::unique_ptr<engine::Database> createSupplierDatabase(const QString& path, const QString& key);

} // namespace daten
