#include "sqlite/FileMaintenance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crypto/Secrets.h"
#include "engine/EngineError.h"
#include "engine/TableSql.h"
#include "files/FileCheck.h"
#include "files/FileUseLock.h"
#include "files/PendingFile.h"
#include "sqlite/FileFormat.h"
#include "sqlite/SqliteConnection.h"

namespace engine {

namespace {

void copyPages(SqliteConnection& from, SqliteConnection& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.handle(), "main", from.handle(), "main");
    if (!backup)
        throwSqlite(to.handle(), sqlite3_errcode(to.handle()));
    // All pages in one step: a copy in several steps starts over whenever
    // someone writes in between, and on a busy file might never end.
    const QDeadlineTimer patience(30000);
    int rc = SQLITE_OK;
    while ((rc = sqlite3_backup_step(backup, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (patience.hasExpired())
            break;
        sqlite3_sleep(50);
    }
    const int finished = sqlite3_backup_finish(backup);
    // A page that fails its checksum reads as a plain error.
    if ((rc & 0xff) == SQLITE_ERROR || (rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB)
        throw EngineError(ErrDamaged,
                          QStringLiteral("Die Datei lässt sich nicht vollständig lesen, sie ist beschädigt; "
                                         "es wurde keine Sicherung geschrieben"));
    if (rc != SQLITE_DONE)
        throwSqlite(to.handle(), rc);
    if (finished != SQLITE_OK)
        throwSqlite(to.handle(), finished);
}

} // namespace

void backupDatabaseFile(const QString& source, const QString& target, const QString& key) {
    checkDatabaseFile(source);
    SqliteConnection from(source, key, false, false);
    const QFileInfo info(target);
    if (info.exists() && info.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        throw EngineError(ErrInternal, QStringLiteral("Quelle und Sicherung sind dieselbe Datei"));
    PendingFile copy(target, 0660, QStringLiteral("Die Sicherung"));
    {
        SqliteConnection to(copy.path(), key, false, true, false, from.format());
        // No journal file beside it in the shared folder, where anyone could plant one.
        to.execute(QStringLiteral("PRAGMA journal_mode = MEMORY"));
        copyPages(from, to);
    }
    copy.publish(PendingFile::Replace);
}

bool keyOpens(const QString& path, const QString& key) {
    try {
        // Read-write: a change cut off by a crash is rolled back from its journal first.
        SqliteConnection probe(path, key, false, false);
        return true;
    } catch (const EngineError& e) {
        if (e.number() == ErrNotADatabase)
            return false;
        throw;
    }
}

namespace {

// Writes the whole file anew in the current format under `newKey`: a complete
// copy beside it, checked and flushed, then renamed over it with the file's
// mode and owners. Killed at any point, the original stays whole.
void rewriteInCurrentFormat(SqliteConnection& db, const QString& path, const QString& oldKey, const QString& newKey) {
    struct stat original {};
    if (::stat(QFile::encodeName(path).constData(), &original) != 0)
        throw EngineError(ErrFileNotFound, QStringLiteral("Die Datei '%1' gibt es nicht mehr").arg(path));
    PendingFile copy(path, original.st_mode & 07777, QStringLiteral("Die umgewandelte Datei"));
    // Writers wait until the copy has taken the file's name; readers go on.
    SqliteConnection guard(path, oldKey, false, false, false);
    guard.execute(QStringLiteral("BEGIN IMMEDIATE"));
    {
        QByteArray k = newKey.toUtf8();
        const auto forget = qScopeGuard([&k] { wipeSecret(k); });
        {
            // Bound straight from the bytes that are wiped afterwards: no QString or QVariant copy of the key.
            Statement attach(db.handle(), "ATTACH DATABASE ?1 AS neu KEY ?2");
            attach.bindText(1, QFile::encodeName(copy.path()));
            attach.bindText(2, k);
            attach.step();
        }
        db.execute(QStringLiteral("PRAGMA neu.journal_mode = MEMORY"));
        db.execute(QStringLiteral("PRAGMA neu.cipher_compatibility = 4"));
        db.execute(QStringLiteral("PRAGMA neu.kdf_iter = %1").arg(keyDerivationRounds(k)));
        // Checked through the connection that wrote it: a second open by name
        // could meet whatever a colleague put under the temporary name.
        try {
            db.query(QStringLiteral("SELECT sqlcipher_export('neu')"));
            const QString problems = db.query(QStringLiteral("PRAGMA neu.quick_check")).value(0).value(0).toString();
            if (problems != QLatin1String("ok"))
                throw EngineError(ErrDamaged, QStringLiteral("Die umgewandelte Datei ist nicht in Ordnung (%1); die "
                                                             "Datei wurde nicht geändert")
                                                  .arg(problems));
            // Tables with rows of their own: a virtual table's rows are those of its shadow tables, counted as such.
            for (const QVariantList& table : db.query(
                     QStringLiteral("SELECT name FROM main.sqlite_master WHERE type = 'table' AND rootpage > 0"))) {
                const QString name = quoteIdentifier(table.value(0).toString());
                if (db.query(QStringLiteral("SELECT count(*) FROM main.%1").arg(name)) !=
                    db.query(QStringLiteral("SELECT count(*) FROM neu.%1").arg(name)))
                    throw EngineError(ErrDamaged, QStringLiteral("Die umgewandelte Datei hat nicht alle Zeilen der "
                                                                 "Tabelle %1; die Datei wurde nicht geändert")
                                                      .arg(table.value(0).toString()));
            }
        } catch (...) {
            db.execute(QStringLiteral("DETACH DATABASE neu"));
            throw;
        }
        db.execute(QStringLiteral("DETACH DATABASE neu"));
    }
    copy.setOwners(original.st_uid, original.st_gid);
    copy.setMode(original.st_mode & 07777);
    copy.publish(PendingFile::Replace);
}

} // namespace

void changeDatabaseKey(const QString& path, const QString& oldKey, const QString& newKey) {
    checkDatabaseFile(path);
    const FileUseLock nobodyElse(path, FileUseLock::Exclusive);
    {
        SqliteConnection db(path, oldKey, false, false, false);
        QByteArray oldUtf8 = oldKey.toUtf8(), newUtf8 = newKey.toUtf8();
        const auto forget = qScopeGuard([&] {
            wipeSecret(oldUtf8);
            wipeSecret(newUtf8);
        });
        if (db.format() == FileFormat::Earlier || keyDerivationRounds(oldUtf8) != keyDerivationRounds(newUtf8)) {
            // The earlier format's derivation is the weakness a new password is meant to mend; and SQLCipher
            // changes a key in place only with the derivation it was opened with.
            rewriteInCurrentFormat(db, path, oldKey, newKey);
        } else {
            const int rc = sqlite3_rekey(db.handle(), newUtf8.constData(), int(newUtf8.size()));
            if (rc != SQLITE_OK)
                throwSqlite(db.handle(), rc);
        }
    }
    const SqliteConnection reopened(path, newKey, true, false, false); // throws when the new key does not open it
    if (reopened.format() != FileFormat::Current)
        throw EngineError(
            ErrInternal,
            QStringLiteral("Die Datei '%1' öffnet nach dem Wechsel des Kennworts nicht im neuen Format").arg(path));
}

FileFormat upgradeDatabaseFile(const QString& path, const QString& key) {
    checkDatabaseFile(path);
    const FileUseLock nobodyElse(path, FileUseLock::Exclusive);
    SqliteConnection db(path, key, false, false, false);
    const FileFormat before = db.format();
    if (before == FileFormat::Earlier)
        rewriteInCurrentFormat(db, path, key, key);
    return before;
}

FileHealth checkDatabaseIntegrity(const QString& path, const QString& key) {
    checkDatabaseFile(path);
    SqliteConnection db(path, key, false, false); // read-write only to roll back a change cut off by a crash
    FileHealth health;
    const auto number = [&db](const char* pragma) {
        return db.query(QString::fromLatin1(pragma)).value(0).value(0).toLongLong();
    };
    health.pageSize = int(number("PRAGMA page_size"));
    health.pageCount = number("PRAGMA page_count");
    health.format = QStringLiteral("verschlüsselte SQLite-Datei, Format %1, Seitengröße %2 Bytes, %3 Seiten")
                        .arg(formatName(db.format()))
                        .arg(health.pageSize)
                        .arg(health.pageCount);
    try {
        for (const QVariantList& row : db.query(QStringLiteral("PRAGMA integrity_check")))
            if (const QString line = row.value(0).toString(); line != QLatin1String("ok"))
                health.problems << line;
    } catch (const EngineError& e) {
        // A page that fails its checksum stops the check with a plain error.
        health.problems
            << QStringLiteral("Seiten lassen sich nicht lesen, die Datei ist beschädigt (%1)").arg(e.description());
    }
    return health;
}

} // namespace engine
