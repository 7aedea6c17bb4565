#pragma once

#include <QStringList>
#include <QVariantList>
#include <memory>

#include "crypto/FieldCipher.h"
#include "engine/TableSql.h"

namespace engine {
class Database;
}

namespace suppliers {

// Adds supplier entries by SQL, as the import, the restore and the admin tool
// do: on a server table whose fields are encrypted, each value is encrypted
// for its entry.
class SupplierWriter {
public:
    // `withKey`: the values start with the entry's ID.
    SupplierWriter(engine::Database& db, bool withKey);
    // The values in the order of supplierFieldNames(withKey); the new entry's ID.
    // A value for a field the table lacks yet is refused, not dropped, unless the program works it out itself.
    qint64 insert(const QVariantList& values);
    // After entries with IDs of their own: the server hands out the next one above the highest.
    void continueKeysAfterHighest();

private:
    engine::Database& m_db;
    bool m_withKey;
    const engine::SqlDialect& m_dialect;
    std::shared_ptr<const engine::FieldCipher> m_cipher;
    QString m_sql;
    QStringList m_absent; // fields of the model the table lacks
};

} // namespace suppliers
