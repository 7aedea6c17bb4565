#pragma once

#include <QtGlobal>
#include <functional>

#include <QString>

class PasswordInput;

// "passwd" on a server: the first time it encrypts every entry and every kept
// version under a new team key wrapped by the company password; later it
// wraps the same team key under a new password, or with `newTeamKey`
// re-encrypts everything under a new one (for when someone who knew the
// password leaves).
int passwdServer(const QString& address, bool newTeamKey, PasswordInput& input);

// What a long re-encryption says on standard error, every two seconds: the rows done so far.
std::function<void(qint64)> encryptionProgress();
