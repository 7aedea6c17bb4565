#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace engine {

// The column types the tables use; the numbers are stable, other users' programs read them.
enum class ColumnType : int {
    Integer = 3, // 16-bit
    Long = 4,    // 32-bit
    Text = 10,
    Memo = 12,
};

struct Column {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0; // characters for Text, 4 for Long
    bool autoIncrement = false;
    bool dataUpdatable = true;
    QString defaultValue; // as declared, e.g. "\"abc\"" or "Null"; empty when none

    bool isLongData() const { return type == ColumnType::Memo; }
    bool isText() const { return type == ColumnType::Text || type == ColumnType::Memo; }
    // The most characters a value may have: the text's size, or for long text
    // a bound no remark reaches but that keeps a planted value from swamping
    // every program that reads it.
    int charLimit() const { return type == ColumnType::Memo ? memoCharLimit : size; }
    static constexpr int memoCharLimit = 1000000;
    // The most bytes a stored value of it may take: four a character (UTF-8),
    // sealed by the server's encryption (prefix, nonce and tag, base64).
    qint64 storedByteLimit() const;
};

using Row = std::vector<QVariant>;

// Maps a declared SQL column type onto the engine's type and size.
Column columnFromDeclaration(const QString& name, const QString& declaredType, bool primaryKey,
                             const QString& sqlDefault);

// The index of the table's automatically numbered key column; refuses a
// table that has no columns (it is missing) or no such key.
int keyColumnOf(const std::vector<Column>& columns, const QString& table);

} // namespace engine
