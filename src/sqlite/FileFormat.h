#pragma once

#include <QByteArray>
#include <QString>

struct sqlite3;

namespace engine {

// The key of every supplier file without a company password. Every copy of
// the program carries it, so it keeps nobody out; it only makes the file
// unreadable to tools that do not know it.
inline constexpr const char* builtInFileKey = "wyvernquilt";

// How a file's pages are encrypted and its key derived.
enum class FileFormat {
    Current, // SQLCipher 4: 4 KB pages, HMAC-SHA512, PBKDF2-HMAC-SHA512
    Earlier, // SQLCipher 3: 1 KB pages, HMAC-SHA1, PBKDF2-HMAC-SHA1 at 64,000 rounds
};

// Rounds of key derivation that a file of the current format was written
// with: SQLCipher 4's default for a company password; far fewer for the
// built-in key (see FileFormat.cpp).
int keyDerivationRounds(const QByteArray& key);

// Keys a connection that has read nothing yet for a file of that format.
void applyKey(sqlite3* db, const QByteArray& key, FileFormat format);

// The format worth trying first: a file whose size is no whole number of 4 KB
// pages cannot be of the current format.
FileFormat likelyFormat(const QString& path);

// The format in words, for the admin tool's check.
QString formatName(FileFormat format);

} // namespace engine
