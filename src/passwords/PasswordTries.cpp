/*
 * Prompts up to `tries` times, ending at the first password `opens` accepts or when `ask` gives
 * none.
 */
#include "passwords/PasswordTries.h"

#include <QScopeGuard>

#include "crypto/Secrets.h"

namespace passwords {

PasswordAsked askPassword(int tries, const std::function<std::optional<QString>(int attempt)>& ask,
                          const std::function<bool(const QString& password)>& opens) {
    for (int attempt = 1; attempt <= tries; ++attempt) {
        std::optional<QString> typed = ask(attempt);
        if (!typed)
            return PasswordAsked::Cancelled;
        // Wipes the typed text when this try ends, even after returning Opened.
        const auto forget = qScopeGuard([&typed] { engine::wipeSecret(*typed); });
        if (opens(*typed))
            return PasswordAsked::Opened;
    }
    return PasswordAsked::WrongEachTime;
}

} // namespace passwords
