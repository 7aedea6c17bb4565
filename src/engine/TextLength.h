#pragma once

#include <QString>

namespace engine {

// Field sizes count characters (Unicode code points), as the server's
// varchar does, never UTF-16 units: an emoji is one character.
int charCount(const QString& text);

// The longest start of the text with at most `limit` characters that ends
// between two whole characters (never inside a surrogate pair or before a
// combining mark).
QString leftChars(const QString& text, int limit);

} // namespace engine
