#pragma once

#include <QStringList>

namespace settings {

// Where the settings file is looked for, in this order: beside the executable
// (named after it, as the program always did), then the user's own
// configuration folder ($XDG_CONFIG_HOME, default ~/.config) and each of the
// system's ($XDG_CONFIG_DIRS, default /etc/xdg), there as
// lieferanten/Lieferanten.ini, so an administrator sets one file for everyone.
QStringList settingsCandidates(const QString& executablePath);

// The first candidate that is a file; empty when there is none.
QString findSettingsFile(const QString& executablePath);

// The message for a start that found no settings file, naming every place searched.
QString noSettingsFileMessage(const QString& executablePath);

} // namespace settings
