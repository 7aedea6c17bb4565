#include "FileMaintenance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineError.h"
#include "FileCheck.h"
#include "Secrets.h"
#include "SqliteConnection.h"

namespace engine {

namespace {

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Flushes a file or folder to the disk, so a rename after it cannot publish
// a file whose content is still in the cache when the power goes.
void sync(const QByteArray& path, const QString& shown) {
    const int fd = ::open(path.constData(), O_RDONLY);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString cause = systemError();
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrIo,
                          QStringLiteral("Die Sicherung '%1' kann nicht geschrieben werden: %2").arg(shown, cause));
    }
    ::close(fd);
}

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
    if (info.isDir())
        throw EngineError(ErrFileNotFound,
                          QStringLiteral("Die Sicherung '%1' ist ein Ordner, keine Datei").arg(target));
    if (info.exists() && info.canonicalFilePath() == QFileInfo(source).canonicalFilePath())
        throw EngineError(ErrInternal, QStringLiteral("Quelle und Sicherung sind dieselbe Datei"));
    QByteArray temporary =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw EngineError(
            ErrFileNotFound,
            QStringLiteral("Die Sicherung '%1' kann nicht angelegt werden: %2").arg(target, systemError()));
    ::fchmod(fd, 0660);
    ::close(fd);
    const QString temporaryName = QFile::decodeName(temporary);
    try {
        {
            SqliteConnection to(temporaryName, key, false, true);
            copyPages(from, to);
        }
        sync(temporary, target);
        if (::rename(temporary.constData(), QFile::encodeName(target).constData()) != 0)
            throw EngineError(
                ErrIo, QStringLiteral("Die Sicherung '%1' kann nicht angelegt werden: %2").arg(target, systemError()));
        sync(QFile::encodeName(info.absolutePath()), target);
    } catch (...) {
        QFile::remove(temporaryName);
        QFile::remove(temporaryName + QStringLiteral("-journal"));
        throw;
    }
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

void changeDatabaseKey(const QString& path, const QString& oldKey, const QString& newKey) {
    checkDatabaseFile(path);
    {
        SqliteConnection db(path, oldKey, false, false);
        QByteArray k = newKey.toUtf8();
        const int rc = sqlite3_rekey(db.handle(), k.constData(), int(k.size()));
        wipeSecret(k);
        if (rc != SQLITE_OK)
            throwSqlite(db.handle(), rc);
    }
    if (!keyOpens(path, newKey))
        throw EngineError(ErrInternal,
                          QStringLiteral("Die Datei '%1' öffnet nach dem Wechsel des Kennworts nicht mit dem "
                                         "neuen; sie wurde nicht geändert oder ist beschädigt")
                              .arg(path));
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
    // It opened with our settings, so its pages are laid out as SQLCipher 3 lays them out.
    health.format =
        QStringLiteral("verschlüsselte SQLite-Datei im Format von SQLCipher 3, Seitengröße %1 Bytes, %2 Seiten")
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
