#include "suppliers/SupplierEntries.h"

#include "stores/RowLabel.h"
#include "stores/StoredValue.h"

#include "suppliers/GuardedFields.h"

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

#include <QHash>
#include <algorithm>
#include <future>
#include <thread>

namespace suppliers {

QString supplierLabel(const engine::FieldCipher& cipher, const QVariantList& values) {
    // The columns as the program makes them, without the key. A field a later step added is never part of
    // the label: the step adds only encrypted fields to an encrypted table, and a table not brought up lacks it.
    struct Labelled {
        std::vector<int> at; // in `values`
        std::vector<engine::Column> columns;
    };
    static const Labelled labelled = [] {
        Labelled out;
        for (size_t i = 1; i < supplierFields.size(); ++i) {
            const SupplierField& f = supplierFields[i];
            if (f.since > 0)
                continue;
            engine::Column column;
            column.name = f.fieldName();
            column.type = f.kind == SupplierField::Memo ? engine::ColumnType::Memo : engine::ColumnType::Text;
            column.size = f.size;
            out.at.push_back(int(i) - 1);
            out.columns.push_back(column);
        }
        return out;
    }();
    static_assert(supplierFields[0].kind == SupplierField::Key, "the values start after the key");
    std::vector<QVariant> row;
    for (const int i : labelled.at)
        row.push_back(values.value(i));
    return engine::rowLabel(cipher, labelled.columns, -1, row);
}

namespace {

// Row `r` of the table's texts (ID, the fields, the oversize mark) as the user typed it.
SupplierEntry entryOf(const engine::TextRows& rows, int r, const QStringList& names,
                      const engine::FieldCipher* cipher) {
    SupplierEntry entry;
    entry.id = rows.text(r, 0).toLongLong();
    refuseOversizedFields(rows.text(r, int(names.size()) + 1).toLongLong(), entry.id);
    entry.values.reserve(names.size());
    QString label;
    if (cipher) {
        QVariantList stored;
        for (int i = 0; i < names.size(); ++i)
            stored << (cipher->encrypts(names[i]) || rows.isNull(r, i + 1)
                           ? QVariant()
                           : QVariant(QString::fromUtf8(rows.text(r, i + 1))));
        label = supplierLabel(*cipher, stored);
    }
    for (int i = 0; i < names.size(); ++i)
        entry.values << (rows.isNull(r, i + 1)
                             ? QString()
                             : engine::decryptedText(cipher, rows.text(r, i + 1), entry.id, names[i], label));
    return entry;
}

// Runs `read(from, to)` over [0, count) in parts, one a core where there is enough to share.
void onEveryCore(size_t count, const std::function<void(size_t, size_t)>& read) {
    const size_t parts = count > 1000 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    std::vector<std::future<void>> running;
    const size_t step = (count + parts - 1) / parts;
    for (size_t from = step; from < count; from += step)
        running.push_back(std::async(std::launch::async, read, from, std::min(count, from + step)));
    read(0, std::min(count, step));
    for (auto& part : running)
        part.get(); // a part that failed fails the whole read
}

} // namespace

PlacedEntries placedSupplierEntries(engine::Database& db, const QStringList& fields) {
    const QStringList names = supplierFieldNames(false);
    const auto cipher = db.connection().cipher(supplierTable);
    QStringList read = fields;
    for (const QString& name : names) // the company for the place, the plain fields for the label values are bound to
        if (name == namingField().fieldName() || (cipher && !cipher->encrypts(name)))
            read << name;
    // Sorted by the caller rather than by the server: the same order, without sorting on the fold's expression there.
    // Read as text: turning the values into strings is work for the threads below.
    const std::unique_ptr<engine::TextRows> rows = db.connection().queryTexts(
        QStringLiteral("SELECT \"ID\", %1 FROM \"Lieferanten\"").arg(guardedFieldsSql(db, supplierTable, {}, read)));
    const int firma = int(names.indexOf(namingField().fieldName()));
    PlacedEntries placed{std::vector<SupplierEntry>(size_t(rows->rows())),
                         std::vector<ListPlace>(size_t(rows->rows()))};
    // Each entry is decrypted and its company folded on its own: the cores share the work.
    onEveryCore(placed.entries.size(), [&](size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            SupplierEntry& entry = placed.entries[r];
            entry = entryOf(*rows, int(r), names, cipher.get());
            const bool present = !rows->isNull(int(r), firma + 1);
            placed.places[r] = {present, present ? engine::sortFold(entry.values[firma]) : QByteArray(), entry.id, r};
        }
    });
    return placed;
}

std::vector<SupplierEntry> allSupplierEntries(engine::Database& db) {
    PlacedEntries placed = placedSupplierEntries(db, supplierFieldNames(false));
    std::sort(placed.places.begin(), placed.places.end());
    std::vector<SupplierEntry> sorted;
    sorted.reserve(placed.entries.size());
    for (const ListPlace& place : placed.places)
        sorted.push_back(std::move(placed.entries[place.at]));
    return sorted;
}

} // namespace suppliers

namespace suppliers {

std::vector<SupplierEntry> supplierEntriesByKey(engine::Database& db, const std::vector<qint64>& ids) {
    if (ids.empty())
        return {};
    return supplierEntriesByKey(db, ids, guardedFieldsSql(db, supplierTable));
}

std::vector<SupplierEntry> supplierEntriesByKey(engine::Database& db, const std::vector<qint64>& ids,
                                                const QString& guardedFields) {
    if (ids.empty())
        return {};
    QStringList keys;
    keys.reserve(qsizetype(ids.size()));
    for (const qint64 id : ids)
        keys << QString::number(id);
    const QStringList names = supplierFieldNames(false);
    const std::unique_ptr<engine::TextRows> rows =
        db.connection().queryTexts(QStringLiteral("SELECT \"ID\", %1 FROM \"Lieferanten\" WHERE \"ID\" IN (%2)")
                                       .arg(guardedFields, keys.join(QLatin1Char(','))));
    const auto cipher = db.connection().cipher(supplierTable);
    std::vector<SupplierEntry> read(size_t(rows->rows()));
    onEveryCore(read.size(), [&](size_t from, size_t to) {
        for (size_t r = from; r < to; ++r)
            read[r] = entryOf(*rows, int(r), names, cipher.get());
    });
    QHash<qint64, size_t> at;
    for (size_t r = 0; r < read.size(); ++r)
        at.insert(read[r].id, r);
    std::vector<SupplierEntry> ordered;
    ordered.reserve(read.size());
    for (const qint64 id : ids)
        if (const auto it = at.constFind(id); it != at.constEnd())
            ordered.push_back(std::move(read[*it]));
    return ordered;
}

} // namespace suppliers
