/*
 * Checks a database file before the engine opens it and throws an EngineError with a readable
 * cause for a folder, an unreadable, empty, foreign or truncated file. A path that does not exist
 * passes unchecked.
 */
#include "FileCheck.h"

#include <QFile>
#include <QFileInfo>

#include "EngineError.h"

namespace engine {

QString unreadableFileMessage(const QString& path, const QString& cause) {
    return QStringLiteral("Die Datenbankdatei '%1' kann nicht geöffnet werden: %2").arg(path, cause);
}

void checkDatabaseFile(const QString& path) {
    const QFileInfo info(path);
    const auto refuse = [&](int number, const QString& cause) {
        throw EngineError(number, unreadableFileMessage(path, cause));
    };
    if (info.isDir())
        refuse(ErrFileNotFound, QStringLiteral("das ist ein Ordner, keine Datei"));
    // A missing file passes; only an existing one is examined further.
    if (!info.exists())
        return; // the engine reports a missing file itself
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        refuse(ErrFileNotFound, QStringLiteral("sie kann nicht gelesen werden (keine Berechtigung?)"));
    if (info.size() == 0)
        refuse(ErrNotADatabase, QStringLiteral("die Datei ist leer (0 Byte)"));
    // A file shorter than 32 bytes gives a shorter head, whose slices then compare unequal to
    // every signature.
    const QByteArray head = file.read(32);
    // Both signatures are read at byte offset 4 of the header.
    if (head.mid(4, 15) == "Standard Jet DB" || head.mid(4, 15) == "Standard ACE DB")
        refuse(ErrNotADatabase, QStringLiteral("das ist eine Access-Datenbank. Übernehmen Sie ihre Einträge mit "
                                               "„lieferanten-admin import %1 NEUE-DATEI“ in eine neue Datenbank und "
                                               "tragen Sie diese in die Einstellungsdatei ein")
                                    .arg(path));
    // The literal keeps its trailing NUL, so all 16 header bytes must match; a file whose header
    // reads as plain SQLite is not encrypted.
    if (head.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        refuse(ErrNotADatabase, QStringLiteral("das ist eine unverschlüsselte SQLite-Datenbank, keine verschlüsselte "
                                               "Lieferanten-Datenbank"));
    // The size check comes after the signature checks, so a short Access or plain SQLite file
    // still gets its specific message.
    if (info.size() < 1024)
        refuse(ErrNotADatabase, QStringLiteral("die Datei ist zu kurz für eine Datenbank (abgeschnitten?)"));
}

} // namespace engine
