#include "settings/Exposure.h"

#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

#include "crypto/Secrets.h"

namespace settings {

namespace {

// The mode bits, or -1 when the path cannot be looked at.
int modeOf(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool readableByAll(int mode) { return mode >= 0 && (mode & S_IROTH); }

QString octal(int mode) { return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')); }

} // namespace

QString exposureWarning(const QString& databasePath) {
    const QFileInfo file(databasePath);
    const QString folder = file.absolutePath();
    const int fileMode = modeOf(databasePath);
    const int folderMode = modeOf(folder);
    QStringList found;
    if (readableByAll(fileMode))
        found << QStringLiteral("Die Datenbankdatei '%1' kann jeder Benutzer dieses Rechners lesen (Modus %2); wer sie "
                                "kopiert, kann mit dem Programm alle Kennwörter lesen.")
                     .arg(databasePath, octal(fileMode));
    // A folder that anyone may write lets anyone replace the file, unless its sticky bit keeps others' files theirs.
    // One that is merely listable exposes nothing while the file itself is closed to others.
    if (folderMode >= 0 && (folderMode & S_IWOTH) && !(folderMode & S_ISVTX))
        found << QStringLiteral("In den Ordner '%1' darf jeder Benutzer dieses Rechners schreiben (Modus %2); jeder "
                                "kann die Datei durch eine eigene ersetzen.")
                     .arg(folder, octal(folderMode));
    if (found.isEmpty())
        return {};
    return found.join(u' ') + QStringLiteral(" Abhilfe: chmod 0660 für die Datei und chmod 2770 für den Ordner, beide "
                                             "der Gruppe des Teams.");
}

QString settingsExposureWarning(const QString& settingsPath, const QString& address) {
    if (address.isEmpty() || engine::maskSecrets(address) == address || !readableByAll(modeOf(settingsPath)))
        return {};
    return QStringLiteral("Die Einstellungsdatei '%1' enthält ein Kennwort und kann von jedem Benutzer dieses Rechners "
                          "gelesen werden. Das Kennwort gehört in die Kennwortdatei von libpq (~/.pgpass, Modus 0600), "
                          "nicht in die Einstellungsdatei.")
        .arg(settingsPath);
}

} // namespace settings
