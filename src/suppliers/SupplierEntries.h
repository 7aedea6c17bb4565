#pragma once

#include <QByteArray>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

namespace engine {
class Database;
class FieldCipher;
} // namespace engine

namespace suppliers {

// One entry as the user typed it: its ID and the other fields in the
// table's order (see supplierFieldNames(false)), empty for a missing value.
struct SupplierEntry {
    qint64 id = 0;
    QStringList values;
};

// Where an entry stands in the list: no company first, then by the folded company name, ties by ID.
struct ListPlace {
    bool present = false; // it has a company
    QByteArray fold;      // the company, folded
    qint64 id = 0;
    size_t at = 0; // where the entry is kept, for the one who sorts
    bool operator<(const ListPlace& other) const {
        if (present != other.present)
            return !present;
        if (const int c = fold.compare(other.fold); c != 0)
            return c < 0;
        return id < other.id;
    }
};

// Every entry of the supplier table in the window's order (by company, as
// the grid sorts it), decrypted where the server keeps the fields
// encrypted. Throws when a value does not decrypt (changed or copied on the
// server) or the table cannot be read.
std::vector<SupplierEntry> allSupplierEntries(engine::Database& db);

// Entries in the order the table keeps them, each with where it stands in the list.
struct PlacedEntries {
    std::vector<SupplierEntry> entries;
    std::vector<ListPlace> places; // places[i] is that of entries[i]
};
// Every entry of the supplier table with only `fields` and the company read,
// the other values left empty: for one who needs a few fields of every entry
// and sorts only what it keeps. Throws as allSupplierEntries does.
PlacedEntries placedSupplierEntries(engine::Database& db, const QStringList& fields);

// The entries of these keys as the user typed them, in the keys' order, decrypted (on every core) where the server
// keeps the fields encrypted; a key no longer in the table is left out. Throws as allSupplierEntries does.
std::vector<SupplierEntry> supplierEntriesByKey(engine::Database& db, const std::vector<qint64>& ids);
// The same with the fields' guarded reads built once by the caller (guardedFieldsSql of the supplier table): one
// who reads page after page asks the schema for them only once.
std::vector<SupplierEntry> supplierEntriesByKey(engine::Database& db, const std::vector<qint64>& ids,
                                                const QString& guardedFields);

// The label an entry's encrypted values are bound to, from its fields other
// than the key in the table's order (stored or typed: they are not encrypted).
QString supplierLabel(const engine::FieldCipher& cipher, const QVariantList& values);

} // namespace suppliers
