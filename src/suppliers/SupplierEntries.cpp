#include "suppliers/SupplierEntries.h"

#include "stores/RowLabel.h"

#include "suppliers/GuardedFields.h"

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

#include <algorithm>
#include <future>
#include <thread>

namespace suppliers {

namespace {

[[noreturn]] void throwNotDecrypted(qint64 id, const QString& field, bool ofAVersion) {
    throw engine::EngineError(
        engine::ErrInternal,
        QStringLiteral("Das Feld „%1“ %2 %3 lässt sich nicht entschlüsseln: es wurde auf "
                       "dem Server verändert oder kopiert, oder der Eintrag wurde umbenannt")
            .arg(field, ofAVersion ? QStringLiteral("einer Version des Eintrags") : QStringLiteral("des Eintrags"))
            .arg(id));
}

// The same from a value's stored text.
QString typedText(const engine::FieldCipher* cipher, QByteArrayView stored, qint64 id, const QString& field,
                  const QString& label) {
    if (!cipher || !cipher->encrypts(field))
        return QString::fromUtf8(stored);
    std::optional<QString> text = cipher->decrypt(stored, id, field, label);
    if (!text)
        throwNotDecrypted(id, field, false);
    return *text;
}

} // namespace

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

QString typedValue(const engine::FieldCipher* cipher, const QVariant& stored, qint64 id, const QString& field,
                   const QString& label, bool ofAVersion) {
    if (!cipher || stored.isNull() || !cipher->encrypts(field))
        return stored.toString();
    std::optional<QString> text = cipher->decrypt(stored.toString(), id, field, label);
    if (!text)
        throwNotDecrypted(id, field, ofAVersion);
    return *text;
}

std::vector<SupplierEntry> allSupplierEntries(engine::Database& db) {
    const QStringList names = supplierFieldNames(false);
    // Sorted here rather than by the server: the same order, without sorting on the fold's expression there.
    // Read as text: turning the values into strings is work for the threads below.
    const std::unique_ptr<engine::TextRows> rows = db.connection().queryTexts(
        QStringLiteral("SELECT \"ID\", %1 FROM \"Lieferanten\"").arg(guardedFieldsSql(db, supplierTable)));
    const int mark = int(names.size()) + 1;
    const auto cipher = db.connection().cipher(QStringLiteral("Lieferanten"));
    const int firma = int(names.indexOf(namingField().fieldName()));
    std::vector<SupplierEntry> entries(size_t(rows->rows()));
    struct Key {
        bool present;
        QByteArray fold;
        qint64 id;
        size_t at;
    };
    std::vector<Key> keys(entries.size());
    const auto read = [&](size_t from, size_t to) {
        for (size_t r = from; r < to; ++r) {
            SupplierEntry& entry = entries[r];
            entry.id = rows->text(int(r), 0).toLongLong();
            refuseOversizedFields(rows->text(int(r), mark).toLongLong(), entry.id);
            entry.values.reserve(names.size());
            QString label;
            if (cipher) {
                QVariantList stored;
                for (int i = 0; i < names.size(); ++i)
                    stored << (cipher->encrypts(names[i]) || rows->isNull(int(r), i + 1)
                                   ? QVariant()
                                   : QVariant(QString::fromUtf8(rows->text(int(r), i + 1))));
                label = supplierLabel(*cipher, stored);
            }
            for (int i = 0; i < names.size(); ++i)
                entry.values << (rows->isNull(int(r), i + 1)
                                     ? QString()
                                     : typedText(cipher.get(), rows->text(int(r), i + 1), entry.id, names[i], label));
            const bool present = !rows->isNull(int(r), firma + 1);
            keys[r] = {present, present ? engine::sortFold(entry.values[firma]) : QByteArray(), entry.id, r};
        }
    };
    // Each entry is decrypted and its company folded on its own: the cores share the work.
    const size_t parts = entries.size() > 1000 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    std::vector<std::future<void>> running;
    const size_t step = (entries.size() + parts - 1) / parts;
    for (size_t from = step; from < entries.size(); from += step)
        running.push_back(std::async(std::launch::async, read, from, std::min(entries.size(), from + step)));
    read(0, std::min(entries.size(), step));
    for (auto& part : running)
        part.get(); // a value that does not decrypt fails the whole read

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
    for (const Key& key : keys)
        sorted.push_back(std::move(entries[key.at]));
    return sorted;
}

} // namespace suppliers
