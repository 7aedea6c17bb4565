#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>

namespace engine {

// The sort key of a text column: letter case folded for A to Z, umlauts
// sorted with their base letters and ß as "ss", as German users expect in a
// list of names. The SQL form uses built-in functions only, so an index on it
// stays usable by the standard sqlcipher shell.
QString sortFoldSql(const QString& columnSql);

// The same sort key on a PostgreSQL server, byte for byte the file's.
QString pgSortFoldSql(const QString& columnSql);

// The same folding in C++, byte for byte what the SQL form yields (UTF-8).
QByteArray sortFold(const QString& text);
// The same, appended to `out`: folding many values into one buffer needs no buffer for each.
void appendSortFold(QStringView text, QByteArray& out);

// For a letter whose sort key is shared with other letters (a, ä, s, ß, ...),
// its two cases, which are the only characters that match it ignoring case.
std::optional<std::pair<QChar, QChar>> sortFoldMergedForms(QChar c);

// True when sortFold keeps every character of the text that Unicode case
// mapping could match, so a range of the sort key covers all case-insensitive
// prefix matches.
bool sortFoldCoversCase(const QString& text);

} // namespace engine
