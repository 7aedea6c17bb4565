#pragma once

#include <QString>

// Hands a text, a URL or a path, to the desktop to open with the program
// registered for it. Empty text does nothing. False when no program could be
// started for it (no browser, no opener installed); the caller tells the user.
bool ShellOpen(const QString& text);
