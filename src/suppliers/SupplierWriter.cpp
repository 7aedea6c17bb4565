#include "suppliers/SupplierWriter.h"
#include "suppliers/SupplierSchema.h"

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "stores/StoredValue.h"
#include "stores/TeamKey.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"

namespace suppliers {

SupplierWriter::SupplierWriter(engine::Database& db, bool withKey)
    : m_db(db), m_withKey(withKey), m_dialect(db.connection().sqlDialect()),
      m_cipher(db.connection().cipher(supplierTable)) {
    // An encrypted value is bound to its entry's ID, so the ID is taken before the insert.
    m_absent = absentSupplierFields(db);
    m_sql = supplierInsertSql(m_withKey || m_cipher, m_absent);
    // Made inside the caller's write transaction: nothing is written with a
    // key the administrator has just replaced, nor while he replaces it.
    engine::guardEncryptedWrite(m_db.connection(), supplierTable, QStringLiteral("ID"), m_cipher.get(), std::nullopt);
    if (m_dialect.returnsKey)
        m_sql += QStringLiteral(" RETURNING \"ID\"");
}

qint64 SupplierWriter::insert(const QVariantList& values) {
    QVariantList params = values;
    if (!m_withKey && m_cipher)
        params.prepend(QVariant()); // the key, taken below
    const QStringList names = supplierFieldNames(true);
    const int first = (m_withKey || m_cipher) ? 0 : 1; // the name of params[0]
    if (m_cipher) {
        if (!m_withKey)
            params[0] =
                m_db.query(m_dialect.reserveKey, {m_db.connection().qualified(supplierTable), "ID"}).value(0).value(0);
        const qint64 id = params.value(0).toLongLong();
        const QString label = supplierLabel(*m_cipher, params.mid(1));
        for (int i = 1; i < params.size(); ++i)
            params[i] = engine::encryptedValue(m_cipher.get(), params[i], id, names.value(i), label);
    }
    for (qsizetype i = params.size() - 1; i >= 0; --i) {
        const QString name = names.value(i + first);
        if (!m_absent.contains(name))
            continue;
        // What the program works out itself is dropped: it is worked out again where it is missing.
        if (!params[i].isNull() && !params[i].toString().isEmpty() && !isDerivedField(name))
            throw engine::EngineError(engine::ErrInternal,
                                      QStringLiteral("Die Lieferanten-Tabelle hat das Feld „%1“ noch nicht: ihr "
                                                     "Besitzer bringt sie mit „lieferanten-admin create“ auf den "
                                                     "neuen Stand; bis dahin bleibt es leer")
                                          .arg(name));
        params.removeAt(i);
    }
    if (m_dialect.returnsKey)
        return m_db.query(m_sql, params).value(0).value(0).toLongLong();
    m_db.execute(m_sql, params);
    return m_db.query(QStringLiteral("SELECT last_insert_rowid()")).value(0).value(0).toLongLong();
}

void SupplierWriter::continueKeysAfterHighest() {
    if (m_dialect.keysAfterHighest.isEmpty())
        return; // the file takes the next number above the highest by itself
    const QString table = m_db.connection().qualified(supplierTable);
    m_db.query(m_dialect.keysAfterHighest.arg(table, QStringLiteral("\"ID\"")), {table, QStringLiteral("ID")});
}

} // namespace suppliers
