#pragma once

#include <QMap>
#include <QString>
#include <functional>

namespace engine {
class Database;
class FieldCipher;
} // namespace engine

namespace suppliers {

// Whether the supplier table on a server has its fields encrypted.
bool supplierTableEncrypted(engine::Database& db);

// Encrypts every field of every entry and every kept version but ID and
// Firma under a new random team key, wrapped by the company password; an
// encrypted table (unlocked) is re-encrypted from its old key. One
// transaction: all or nothing. Only the tables' owner can, and colleagues'
// saves wait until it is done. `progress` hears the rows done so far.
void encryptSupplierTable(engine::Database& db, const QString& password,
                          const std::function<void(qint64)>& progress = {});

// The encrypted fields a new key lists, with their limits: the program's
// own and those a newer program added.
QMap<QString, int> supplierKeyColumns(engine::Database& db);

// The work of a new key, for every way of keeping it: in one transaction,
// with the table locked against saves, every entry and kept version is
// encrypted anew under `cipher` (from the connection's key, if any), then
// `keepKey` stores the key as its kind of table keeps it.
void reencryptSupplierTable(engine::Database& db, const engine::FieldCipher& cipher,
                            const std::function<void()>& keepKey, const std::function<void(qint64)>& progress);

// Wraps the team key of the unlocked table anew under another company password.
void rewrapSupplierKey(engine::Database& db, const QString& password);

} // namespace suppliers
