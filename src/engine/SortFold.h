#pragma once

#include <QByteArray>
#include <QString>

namespace engine {

// The sort key of a text column, as a German dictionary sorts names
// (DIN 5007-1): letter case ignored, ä = a, ö = o, ü = u, ß = ss, the accents
// of the Latin letters (U+00C0 to U+017F) dropped, æ = ae, ø = o, and so on.
// Other characters stay as they are. The SQL form uses built-in functions
// only, so an index on it stays usable by the standard sqlcipher shell.
QString sortFoldSql(const QString& columnSql);

// The same sort key on a PostgreSQL server, byte for byte the file's.
QString pgSortFoldSql(const QString& columnSql);

// The same folding in C++, byte for byte what the SQL form yields (UTF-8).
QByteArray sortFold(const QString& text);
// The same, appended to `out`: folding many values into one buffer needs no buffer for each.
void appendSortFold(QStringView text, QByteArray& out);

// What the search compares: the sort key, with the case of any letter it keeps
// (Greek, Cyrillic, ...) folded too.
QString matchKey(const QString& text);

// True when the sort key keeps no letter that has another case, so a range
// of it covers every value the prefix matches ignoring case.
bool sortFoldCoversCase(const QString& text);

} // namespace engine
