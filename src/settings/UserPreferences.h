#pragma once

#include <QSettings>
#include <memory>

namespace settings {

// What one user chose for themself (the generator's recipe, the window's
// size): kept in $XDG_CONFIG_HOME/lieferanten/benutzer.ini, never in the
// settings file the team shares.
std::unique_ptr<QSettings> userPreferences();

} // namespace settings
