#pragma once

#include <QString>

namespace engine {
class Database;
}

namespace daten {

// The built-in key of every supplier database file that has no company password.
inline constexpr const char* databasePassword = "wyvernquilt";

// The connect string the program opens its files with: the built-in key, or
// a file's company password.
QString supplierConnectString(const QString& key = QString::fromLatin1(databasePassword));

// Creates the supplier table with what sorting and the search need.
void createSupplierTable(engine::Database& db);

} // namespace daten
