#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace daten {

// The fields of the supplier table, in the table's order: the one place they
// are written out. The schema, the data module's field objects, the import's
// mapping and the companion tool's inserts are derived from it.
struct SupplierField {
    enum Kind { Key, Text, Memo };
    const char* name;
    Kind kind;
    int size; // characters, for texts

    QString fieldName() const { return QString::fromUtf8(name); }
};

inline constexpr std::array<SupplierField, 8> supplierFields{{
    {"ID", SupplierField::Key, 0},
    {"KDNR", SupplierField::Text, 50},
    {"Firma", SupplierField::Text, 255},
    {"Benutzername", SupplierField::Text, 255},
    {"Kennwort", SupplierField::Text, 255},
    {"E-Mailadresse", SupplierField::Text, 255},
    {"URL", SupplierField::Text, 255},
    {"Bemerkung", SupplierField::Memo, 0},
}};

// The names, in order; without the key when asked.
QStringList supplierFieldNames(bool withKey = true);

// The fields other than the key as the window shows them, top to bottom:
// the order of the history's fields and of the search over every field.
inline const QStringList& supplierFieldsInWindowOrder() {
    static const QStringList names{QStringLiteral("Firma"),    QStringLiteral("URL"),
                                   QStringLiteral("KDNR"),     QStringLiteral("Benutzername"),
                                   QStringLiteral("Kennwort"), QStringLiteral("E-Mailadresse"),
                                   QStringLiteral("Bemerkung")};
    return names;
}

// The field of that name (case as written), or nullptr.
const SupplierField* supplierField(const QString& name);

// INSERT of the fields other than the key (with the key when asked), parameters $1, $2, ... in field order.
QString supplierInsertSql(bool withKey = false);

} // namespace daten
