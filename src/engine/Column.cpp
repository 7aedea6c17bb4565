/*
 * Turns declared SQL column descriptions into engine Column records and answers questions about
 * them. columnFromDeclaration upper-cases the declared type and picks type and size by checks in a
 * fixed order, converting the default through engineDefault. keyColumnOf finds the auto-numbered
 * column that an INTEGER primary key produces. storedByteLimit bounds the stored, encrypted size
 * from charLimit.
 */
#include "engine/Column.h"

#include <algorithm>
#include <optional>

#include "engine/EngineError.h"

namespace engine {

namespace {

QString engineDefault(const QString& sqlDefault) {
    // No default, or NULL in any letter case, gives an empty default.
    if (sqlDefault.isEmpty() || sqlDefault.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
        return {};
    // SQL quotes text defaults with single quotes; the engine reports them in double quotes.
    if (sqlDefault.size() >= 2 && sqlDefault.startsWith(u'\'') && sqlDefault.endsWith(u'\'')) {
        // Example: 'it''s' loses its outer quotes, its doubled quote becomes single, and it is
        // returned as "it's" in double quotes.
        QString inner = sqlDefault.mid(1, sqlDefault.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return u'"' + inner + u'"';
    }
    return sqlDefault;
}

// The length of a declared text type such as "VARCHAR(50)" or "CHARACTER VARYING (50)"; none for another type.
// Read by hand: a pattern would be compiled on the window's thread while the program starts.
std::optional<int> declaredTextLength(QStringView type) {
    for (const QLatin1String name :
         {QLatin1String("NVARCHAR"), QLatin1String("VARCHAR"), QLatin1String("NCHAR"), QLatin1String("CHAR"),
          QLatin1String("TEXT"), QLatin1String("CHARACTER VARYING")}) {
        // A failed match falls through to the next name rather than returning: "CHARACTER VARYING
        // (50)" first starts with CHAR, but the rest "ACTER VARYING (50)" is no parenthesised
        // number, so the loop goes on and matches CHARACTER VARYING later.
        if (!type.startsWith(name))
            continue;
        const QStringView rest = type.mid(name.size()).trimmed();
        if (rest.size() < 3 || !rest.startsWith(u'(') || !rest.endsWith(u')'))
            continue;
        const QStringView digits = rest.mid(1, rest.size() - 2).trimmed();
        // Only plain digits pass, so "-5", "5.0" or "10,2" give no length; a number too large for
        // int makes toInt clear ok, and the loop tries the other names.
        bool ok = !digits.isEmpty() &&
                  std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        const int length = ok ? digits.toInt(&ok) : 0;
        if (ok)
            return length;
    }
    return std::nullopt;
}

} // namespace

Column columnFromDeclaration(const QString& name, const QString& declaredType, bool primaryKey,
                             const QString& sqlDefault) {
    Column c;
    c.name = name;
    c.defaultValue = engineDefault(sqlDefault);
    const QString t = declaredType.trimmed().toUpper();
    // An INTEGER primary key is numbered automatically and is never written by the program, so it
    // is marked not updatable.
    if (primaryKey && t.startsWith(QLatin1String("INTEGER"))) {
        c.type = ColumnType::Long;
        c.size = 4;
        c.autoIncrement = true;
        c.dataUpdatable = false;
    } else if (const std::optional<int> length = declaredTextLength(t)) {
        c.type = ColumnType::Text;
        c.size = *length;
    } else if (t == QLatin1String("MEMO") || t == QLatin1String("TEXT") || t == QLatin1String("CLOB") ||
               t == QLatin1String("LONGTEXT")) {
        c.type = ColumnType::Memo;
    } else if (t == QLatin1String("SMALLINT")) {
        c.type = ColumnType::Integer;
        c.size = 2;
    } else if (t.contains(QLatin1String("INT"))) {
        c.type = ColumnType::Long;
        c.size = 4;
    } else {
        // Unknown declarations hold text of any length.
        c.type = ColumnType::Memo;
    }
    return c;
}

int keyColumnOf(const std::vector<Column>& columns, const QString& table) {
    // A table with no columns is taken as missing.
    if (columns.empty())
        throw EngineError(ErrTableMissing,
                          QStringLiteral("Die Tabelle '%1' ist in der Datenbank nicht vorhanden").arg(table));
    // The first auto-numbered column wins.
    for (int i = 0; i < int(columns.size()); ++i)
        if (columns[i].autoIncrement)
            return i;
    throw EngineError(ErrInternal,
                      QStringLiteral("Die Tabelle '%1' hat keinen automatisch vergebenen Schlüssel").arg(table));
}

qint64 Column::storedByteLimit() const {
    // Example: Text of size 50 gives plain 200; (200 + 40 + 2) / 3 = 80 base64 groups of 4
    // characters, 320, plus 8 gives 328.
    const qint64 plain = 4 * qint64(charLimit());
    constexpr qint64 sealing = 24 + 16; // nonce and tag
    return 8 + 4 * ((plain + sealing + 2) / 3);
}

} // namespace engine
