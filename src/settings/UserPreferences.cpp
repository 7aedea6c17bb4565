/*
 * Builds a QSettings in INI format at lieferanten/benutzer.ini under the user's writable
 * configuration folder; each call returns a new object the caller owns.
 */
#include "settings/UserPreferences.h"

#include <QStandardPaths>

namespace settings {

std::unique_ptr<QSettings> userPreferences() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/lieferanten/benutzer.ini"), QSettings::IniFormat);
}

} // namespace settings
