#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "passwords/PasswordHealth.h"

namespace passwords {

// What an attacker who knows the entry tries first: the words of its name, its user name, its site's name.
QStringList guessesFor(const LoginToCheck& login);

// The estimate an entry keeps of its password: the score (0-4) and a digest of
// what it was worked out from (the password, the entry's name, user name and
// address, and this estimator). A change that did not estimate anew (an older
// program, a colleague's SQL) leaves a digest that no longer fits, and the
// estimate is then worked out again. Empty for an empty password.
QString estimateToKeep(const LoginToCheck& login);
// The kept score, when `kept` was worked out by this estimator from this very login; none otherwise.
std::optional<int> keptScore(const QString& kept, const LoginToCheck& login);

} // namespace passwords
