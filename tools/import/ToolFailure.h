#pragma once

#include <QString>
#include <stdexcept>

// The admin tool's one way to stop a command with a German message: its main
// prints "Fehler: " and the message, and the command changed nothing.
[[noreturn]] inline void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }
