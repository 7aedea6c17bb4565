/*
 * Lists, in search order, the places for the settings file: beside the executable, then
 * lieferanten/Lieferanten.ini in the user's XDG config folder and in each system XDG config
 * folder. findSettingsFile returns the first of these that is a regular file, and
 * noSettingsFileMessage names the same places when none is.
 */
#include "settings/SettingsFile.h"

#include <QDir>
#include <QFileInfo>

#include "settings/IniFile.h"

namespace settings {

namespace {

const QString inFolder = QStringLiteral("/lieferanten/Lieferanten.ini");

// A relative folder in an XDG variable is invalid and ignored, as the
// base-directory specification asks.
bool usable(const QString& folder) { return !folder.isEmpty() && QDir::isAbsolutePath(folder); }

} // namespace

QStringList settingsCandidates(const QString& executablePath) {
    QStringList places{settingsPathFor(executablePath)};
    // If XDG_CONFIG_HOME is unset, empty or relative, ~/.config is used.
    QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!usable(home))
        home = QDir::homePath() + QStringLiteral("/.config");
    places << QDir::cleanPath(home + inFolder);
    QStringList system;
    // Empty and relative entries of the colon-separated list are dropped; if none remains,
    // /etc/xdg is used.
    for (const QString& folder : qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':'))
        if (usable(folder))
            system << folder;
    if (system.isEmpty())
        system << QStringLiteral("/etc/xdg");
    for (const QString& folder : system)
        places << QDir::cleanPath(folder + inFolder);
    // removeDuplicates keeps the first occurrence, so the search order is unchanged.
    places.removeDuplicates();
    return places;
}

QString findSettingsFile(const QString& executablePath) {
    for (const QString& place : settingsCandidates(executablePath))
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

QString noSettingsFileMessage(const QString& executablePath) {
    return QStringLiteral("Keine Einstellungsdatei gefunden. Gesucht wurde hier:\r\n") +
           settingsCandidates(executablePath).join(QStringLiteral("\r\n")) +
           QStringLiteral("\r\nDie Datei nennt im Abschnitt [DB] unter main die Datenbank.");
}

} // namespace settings
