#include "SupplierEntries.h"

#include "DbEngine.h"
#include "EngineError.h"
#include "SupplierFields.h"
#include "TableSql.h"

namespace daten {

QString typedValue(const engine::FieldCipher* cipher, const QVariant& stored, qint64 id, const QString& field,
                   const QString& whose) {
    if (!cipher || stored.isNull() || !cipher->encrypts(field))
        return stored.toString();
    std::optional<QString> text = cipher->decrypt(stored.toString(), id, field);
    if (!text)
        throw engine::EngineError(engine::ErrInternal,
                                  QStringLiteral("Das Feld „%1“ %2 lässt sich nicht entschlüsseln: es wurde auf dem "
                                                 "Server verändert oder kopiert")
                                      .arg(field, whose));
    return *text;
}

std::vector<SupplierEntry> allSupplierEntries(engine::Database& db) {
    const QStringList names = supplierFieldNames(false);
    QStringList columns;
    for (const QString& name : names)
        columns << engine::quoteIdentifier(name);
    const engine::SqlDialect& dialect = db.connection().sqlDialect();
    const QList<QVariantList> rows = db.query(
        QStringLiteral("SELECT \"ID\", %1 FROM \"Lieferanten\" ORDER BY %2%3, \"ID\"")
            .arg(columns.join(QLatin1String(", ")), dialect.sortKey(QStringLiteral("\"Firma\"")), dialect.ascending));
    const auto cipher = db.connection().cipher(QStringLiteral("Lieferanten"));
    std::vector<SupplierEntry> entries;
    entries.reserve(size_t(rows.size()));
    for (const QVariantList& row : rows) {
        SupplierEntry entry;
        entry.id = row.value(0).toLongLong();
        const QString whose = QStringLiteral("des Eintrags %1").arg(entry.id);
        for (int i = 0; i < names.size(); ++i)
            entry.values << typedValue(cipher.get(), row.value(i + 1), entry.id, names[i], whose);
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace daten
