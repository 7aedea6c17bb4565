/*
 * Reads every supplier row, decrypts the values of encrypted fields and returns the entries in the
 * list's order. typedValue turns one stored value into text and throws when a value does not
 * decrypt. allSupplierEntries fetches all rows in one query, splits decryption over threads for
 * large encrypted tables, then sorts by precomputed keys.
 */
#include "SupplierEntries.h"

#include "DbEngine.h"
#include "EngineError.h"
#include "SortFold.h"
#include "SupplierFields.h"
#include "TableSql.h"

#include <algorithm>
#include <future>
#include <thread>

namespace daten {

QString typedValue(const engine::FieldCipher* cipher, const QVariant& stored, qint64 id, const QString& field,
                   bool ofAVersion) {
    // A NULL, an unencrypted field or a table without a cipher gives the stored value as text
    // unchanged, a NULL as empty text.
    if (!cipher || stored.isNull() || !cipher->encrypts(field))
        return stored.toString();
    std::optional<QString> text = cipher->decrypt(stored.toString(), id, field);
    if (!text)
        throw engine::EngineError(
            engine::ErrInternal,
            QStringLiteral("Das Feld „%1“ %2 %3 lässt sich nicht entschlüsseln: es wurde auf "
                           "dem Server verändert oder kopiert")
                .arg(field, ofAVersion ? QStringLiteral("einer Version des Eintrags") : QStringLiteral("des Eintrags"))
                .arg(id));
    return *text;
}

std::vector<SupplierEntry> allSupplierEntries(engine::Database& db) {
    const QStringList names = supplierFieldNames(false);
    QStringList columns;
    for (const QString& name : names)
        columns << engine::quoteIdentifier(name);
    // Sorted here rather than by the server: the same order, without sorting on the fold's expression there.
    const QList<QVariantList> rows =
        db.query(QStringLiteral("SELECT \"ID\", %1 FROM \"Lieferanten\"").arg(columns.join(QLatin1String(", "))));
    const auto cipher = db.connection().cipher(QStringLiteral("Lieferanten"));
    std::vector<SupplierEntry> entries(size_t(rows.size()));
    const auto decrypt = [&](size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            const QVariantList& row = rows[qsizetype(r)];
            SupplierEntry& entry = entries[r];
            // Column 0 is the ID, so field i sits at column i + 1.
            entry.id = row.value(0).toLongLong();
            entry.values.reserve(names.size());
            for (int i = 0; i < names.size(); ++i)
                entry.values << typedValue(cipher.get(), row.value(i + 1), entry.id, names[i]);
        }
    };
    // Each value of an encrypted table is decrypted on its own: the cores share the work.
    const size_t parts = cipher && rows.size() > 1000 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    std::vector<std::future<void>> running;
    // E.g. 2500 encrypted rows on 4 cores: step 625, three async parts from 625, 1250 and 1875,
    // and this thread does 0 to 625; unencrypted tables or up to 1000 rows stay in one part.
    const size_t step = (entries.size() + parts - 1) / parts;
    for (size_t from = step; from < entries.size(); from += step)
        running.push_back(std::async(std::launch::async, decrypt, from, std::min(entries.size(), from + step)));
    // If this part throws, the futures' destructors still wait for the other parts while the stack
    // unwinds.
    decrypt(0, std::min(entries.size(), step));
    for (auto& part : running)
        part.get(); // a value that does not decrypt fails the whole read

    const qsizetype firma = names.indexOf(QStringLiteral("Firma"));
    struct Key {
        bool present;
        QByteArray fold;
        qint64 id;
        size_t at;
    };
    std::vector<Key> keys;
    keys.reserve(entries.size());
    for (size_t r = 0; r < entries.size(); ++r) {
        // Presence comes from the stored value, not the text: a NULL company sorts first, an empty
        // one among the names.
        const bool present = !rows[qsizetype(r)].value(int(firma) + 1).isNull();
        keys.push_back(
            {present, present ? engine::sortFold(entries[r].values[firma]) : QByteArray(), entries[r].id, r});
    }
    // The list's order: no company first, then by the folded company name, ties by ID.
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.present != b.present)
            return !a.present;
        if (const int c = a.fold.compare(b.fold); c != 0)
            return c < 0;
        return a.id < b.id;
    });
    std::vector<SupplierEntry> sorted;
    sorted.reserve(entries.size());
    // key.at points back into entries, so each entry is moved once into its sorted place.
    for (const Key& key : keys)
        sorted.push_back(std::move(entries[key.at]));
    return sorted;
}

} // namespace daten
