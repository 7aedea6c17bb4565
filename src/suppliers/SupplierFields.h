#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace suppliers {

// The fields of the supplier table, in the table's order: the one place they
// are described. The schema, the data module's field objects, the window's
// order, the import's mapping, the export, the history and the server's
// encryption all read what a field is from here; none compares a field's name.
struct SupplierField {
    enum Kind { Key, Text, Memo };
    // What a command needs a field for: log in, check a password, make a code.
    enum Role { Plain, WebAddress, UserName, Password, OneTimeSecret, PasswordEstimate };
    const char* name; // in the table, the CSV header and the history
    Kind kind;
    const char* label = nullptr; // the caption the window and its dialogs show; none: the name
    int size = 0;                // characters, for texts
    int windowOrder = -1;        // top to bottom in the detail frame, the history and the search; -1: not shown
    bool namesEntry = false;     // the entry's name: its sort order, the search box, the duplicate question
    bool secret = false;         // masked wherever shown; printed or exported only when asked for
    bool encrypted = false;      // encrypted on a server table protected by a company password
    bool copyable = false;       // the window copies it with one click
    bool derived = false;        // worked out by the program from the others: never typed, shown, exported or imported
    Role role = Plain;
    int since = 0; // the schema version that added it: a table not brought up yet lacks it
    // Its value in the i-th made-up entry of a benchmark file ("generate"); none: left empty.
    QString (*sample)(qint64 i, quint32 random) = nullptr;

    QString fieldName() const { return QString::fromUtf8(name); }
    QString caption() const { return QString::fromUtf8(label ? label : name); }
};

inline constexpr std::array<SupplierField, 10> supplierFields{{
    {.name = "ID", .kind = SupplierField::Key},
    {.name = "KDNR",
     .kind = SupplierField::Text,
     .size = 50,
     .windowOrder = 2,
     .encrypted = true,
     .copyable = true,
     .sample = [](qint64 i, quint32) { return QStringLiteral("K-%1").arg(i); }},
    {.name = "Firma", .kind = SupplierField::Text, .size = 255, .windowOrder = 0, .namesEntry = true},
    {.name = "Benutzername",
     .kind = SupplierField::Text,
     .size = 255,
     .windowOrder = 3,
     .encrypted = true,
     .copyable = true,
     .role = SupplierField::UserName,
     .sample = [](qint64 i, quint32) { return QStringLiteral("nutzer%1").arg(i); }},
    {.name = "Kennwort",
     .kind = SupplierField::Text,
     .size = 255,
     .windowOrder = 4,
     .secret = true,
     .encrypted = true,
     .copyable = true,
     .role = SupplierField::Password,
     .sample = [](qint64, quint32 random) { return QStringLiteral("Kennwort-%1").arg(random); }},
    {.name = "E-Mailadresse",
     .kind = SupplierField::Text,
     .size = 255,
     .windowOrder = 6,
     .encrypted = true,
     .copyable = true,
     .sample = [](qint64 i, quint32) { return QStringLiteral("einkauf%1@example.com").arg(i); }},
    {.name = "URL",
     .kind = SupplierField::Text,
     .size = 255,
     .windowOrder = 1,
     .encrypted = true,
     .role = SupplierField::WebAddress,
     .sample = [](qint64 i, quint32) { return QStringLiteral("www.lieferant%1.example.com").arg(i); }},
    {.name = "Bemerkung",
     .kind = SupplierField::Memo,
     .windowOrder = 7,
     .encrypted = true,
     .sample =
         [](qint64 i, quint32) {
             return i % 3 == 0 ? QStringLiteral("Bemerkung zu Eintrag %1\nzweite Zeile").arg(i) : QString();
         }},
    // The secret a site's one-time codes are made from: its otpauth:// address or the bare base32 text.
    {.name = "Einmalcode",
     .kind = SupplierField::Text,
     .size = 255,
     .windowOrder = 5,
     .secret = true,
     .encrypted = true,
     .role = SupplierField::OneTimeSecret,
     .since = 3,
     .sample =
         [](qint64 i, quint32 random) {
             if (i % 10 != 0)
                 return QString(); // few portals ask for a code yet
             QString secret;
             for (quint64 bits = (quint64(random) << 32) | quint64(i); secret.size() < 16;
                  bits = bits * 6364136223846793005ULL + 1442695040888963407ULL)
                 secret += QLatin1Char("ABCDEFGHIJKLMNOPQRSTUVWXYZ234567"[bits >> 59]);
             return QStringLiteral("otpauth://totp/Lieferant%1?secret=%2").arg(i).arg(secret);
         }},
    // How hard the password is to guess, with a digest of what that was worked out from: the password report
    // takes it where the digest still fits the entry instead of estimating every password anew.
    {.name = "Kennwortbewertung",
     .kind = SupplierField::Text,
     .size = 64,
     .encrypted = true,
     .derived = true,
     .role = SupplierField::PasswordEstimate,
     .since = 7},
}};

// The names, in order; without the key when asked.
QStringList supplierFieldNames(bool withKey = true);

// The fields other than the key as the window shows them, top to bottom:
// the order of the history's fields and of the search over every field.
const QStringList& supplierFieldsInWindowOrder();

// The field that names an entry (Firma).
const SupplierField& namingField();

// The field with that role.
const SupplierField& fieldWithRole(SupplierField::Role role);

// Whether the field of that name is a secret (the password).
bool isSecretField(const QString& name);
// Whether the program works the field of that name out itself (never shown, typed, exported or imported).
bool isDerivedField(const QString& name);

// The field of that name (case as written), or nullptr.
const SupplierField* supplierField(const QString& name);

// INSERT of the fields other than the key (with the key when asked) and those
// `absent`, parameters $1, $2, ... in field order.
QString supplierInsertSql(bool withKey = false, const QStringList& absent = {});

} // namespace suppliers
