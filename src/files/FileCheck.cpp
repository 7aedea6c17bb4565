/*
 * Checks a database path before it is opened and throws an EngineError with a German message
 * naming the cause. checkDatabaseFile rejects, in order, an empty name, a folder, a link, a
 * non-regular entry, an unreadable file, an empty one, an Access or plain SQLite header, and a
 * file under 1024 bytes; a missing file passes. checkFolderCanBeEntered acts only when stat fails
 * with EACCES, and then names the topmost folder on the path that this user cannot search.
 */
#include "files/FileCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/EngineError.h"

namespace engine {

QString unreadableFileMessage(const QString& path, const QString& cause) {
    return QStringLiteral("Die Datenbankdatei '%1' kann nicht geöffnet werden: %2").arg(path, cause);
}

void checkFolderCanBeEntered(const QString& path) {
    struct stat st {};
    // Success, or any failure other than EACCES (such as a missing file), leaves the check to
    // others.
    if (::stat(QFile::encodeName(path).constData(), &st) == 0 || errno != EACCES)
        return;
    // The first folder from the top that this user may not enter.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QString blocked = QFileInfo(absolute).path();
    // Walks from the file's folder up to the root, and each unsearchable folder overwrites
    // blocked, so the highest one wins. For /srv/a/b/f with /srv/a closed, both b and a fail, and
    // /srv/a is named.
    for (QString folder = blocked; !folder.isEmpty();) {
        if (::access(QFile::encodeName(folder).constData(), X_OK) != 0)
            blocked = folder;
        const QString parent = QFileInfo(folder).path();
        // The root's parent is itself, which ends the loop.
        folder = parent == folder ? QString() : parent;
    }
    throw EngineError(ErrFileNotFound,
                      unreadableFileMessage(path, QStringLiteral("den Ordner '%1' darf dieser Benutzer nicht betreten "
                                                                 "(ihm fehlt das Recht, den Ordner zu öffnen). Der "
                                                                 "Administrator nimmt ihn in die Gruppe des Ordners "
                                                                 "auf; danach einmal ab- und wieder anmelden")
                                                      .arg(QDir::toNativeSeparators(blocked))));
}

void checkDatabaseFile(const QString& path) {
    // No name would open a temporary database and leave a stray "-lock" in the current folder.
    if (path.isEmpty())
        throw EngineError(ErrFileNotFound, QStringLiteral("Es ist keine Datenbankdatei angegeben"));
    const QFileInfo info(path);
    const auto refuse = [&](int number, const QString& cause) {
        throw EngineError(number, unreadableFileMessage(path, cause));
    };
    if (info.isDir())
        refuse(ErrFileNotFound, QStringLiteral("das ist ein Ordner, keine Datei"));
    struct stat st {};
    // lstat, unlike QFileInfo, does not follow a link, so a link is caught here; a failed lstat
    // skips both checks.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        // Nobody's link makes the program or the admin tool write another file.
        if (S_ISLNK(st.st_mode))
            refuse(ErrFileNotFound, QStringLiteral("sie ist ein Verweis (Link) auf eine andere Datei und wird nicht "
                                                   "geöffnet; in der Einstellungsdatei die Datei selbst eintragen"));
        if (!S_ISREG(st.st_mode))
            refuse(ErrFileNotFound, QStringLiteral("das ist keine gewöhnliche Datei"));
    }
    if (!info.exists())
        return; // the engine reports a missing file itself
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(ErrFileNotFound, QStringLiteral("sie kann nicht gelesen werden (keine Berechtigung?)"));
    // Tested before the header, since an empty file has no header to read.
    if (info.size() == 0)
        refuse(ErrNotADatabase, QStringLiteral("die Datei ist leer (0 Byte)"));
    const QByteArray head = file.read(32);
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        refuse(ErrNotADatabase, QStringLiteral("das ist eine Access-Datenbank. Übernehmen Sie ihre Einträge mit "
                                               "„lieferanten-admin import %1 NEUE-DATEI“ in eine neue Datenbank und "
                                               "tragen Sie diese in die Einstellungsdatei ein")
                                    .arg(path));
    // Checked before the size limit, so a short SQLite file is still named as one.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        refuse(ErrNotADatabase, QStringLiteral("das ist eine unverschlüsselte SQLite-Datenbank, keine verschlüsselte "
                                               "Lieferanten-Datenbank"));
    if (info.size() < 1024)
        refuse(ErrNotADatabase, QStringLiteral("die Datei ist zu kurz für eine Datenbank (abgeschnitten?)"));
}

} // namespace engine
