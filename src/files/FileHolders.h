#pragma once

#include <QStringList>

namespace engine {

// The processes on this computer that have one of the files open, as
// "lieferanten-admin (Benutzer anna, Prozess 4711)": those this process may
// look into (its own user's, or all for root). Colleagues on other computers
// of a shared folder are not among them.
QStringList processesHolding(const QStringList& paths);

} // namespace engine
