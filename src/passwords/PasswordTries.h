#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace passwords {

// How asking for a password ended.
enum class PasswordAsked { Opened, Cancelled, WrongEachTime };

// Asks for a password until one opens, at most `tries` times: `ask` gets the
// try's number (from 1) and gives what was typed, none when the user gave
// up; `opens` tries it. Each typed password is wiped once tried, so `opens`
// copies it if it needs it afterwards. The window asks in its masked box,
// the admin tool on the terminal; both go through here.
PasswordAsked askPassword(int tries, const std::function<std::optional<QString>(int attempt)>& ask,
                          const std::function<bool(const QString& password)>& opens);

} // namespace passwords
