#include "sqlite/FileFormat.h"

#include <QFileInfo>
#include <sqlite3.h>

#include "sqlite/SqliteStatement.h"

namespace engine {

namespace {

// SQLCipher 4's own default: what a company password is derived with.
constexpr int strongRounds = 256000;
// The built-in key is public, so slow derivation would protect nothing and only
// cost every start: at the default it takes 150 ms of the 250 ms in which the
// first rows of a million entries must show. A thousand rounds take under a
// millisecond and keep the file an ordinary SQLCipher 4 file.
constexpr int builtInRounds = 1000;

void pragma(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
}

} // namespace

int keyDerivationRounds(const QByteArray& key) { return key == builtInFileKey ? builtInRounds : strongRounds; }

void applyKey(sqlite3* db, const QByteArray& key, FileFormat format) {
    // Without a key SQLCipher reads the file as plain SQLite, which ours never is.
    if (key.isEmpty())
        return;
    const int rc = sqlite3_key(db, key.constData(), int(key.size()));
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
    // SQLCipher would write every failed decryption to standard error, a wrong key's too.
    pragma(db, "PRAGMA cipher_log_level = NONE");
    if (format == FileFormat::Earlier)
        pragma(db, "PRAGMA cipher_compatibility = 3");
    else
        pragma(db, QByteArray("PRAGMA kdf_iter = " + QByteArray::number(keyDerivationRounds(key))).constData());
}

FileFormat likelyFormat(const QString& path) {
    return QFileInfo(path).size() % 4096 == 0 ? FileFormat::Current : FileFormat::Earlier;
}

QString formatName(FileFormat format) {
    return format == FileFormat::Current ? QStringLiteral("SQLCipher 4 (heutiges Format)")
                                         : QStringLiteral("SQLCipher 3 (früheres Format; lieferanten-admin upgrade "
                                                          "wandelt es um)");
}

} // namespace engine
