#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace passwords {

// One entry's log-in, as the health check looks at it.
struct LoginToCheck {
    qint64 id = 0;
    QString name; // the entry's name (Firma), to say which it is
    QString user;
    QString address;
    QString password;
    // When the password was set, as far as the entry's history tells; invalid: the history does not say.
    QDateTime changed;
    bool atLeast = false; // the history begins later: the password may be older still
    QString kept;         // the estimate the entry keeps (estimateToKeep), taken where it still fits
};

// What is wrong with one entry's log-in, in German, never with the password itself.
struct HealthFinding {
    qint64 id = 0;
    QString name;
    QStringList reasons;
};

struct HealthOptions {
    int months = 12; // a password unchanged for longer is named
    QDateTime now = QDateTime::currentDateTimeUtc();
};

// Below this zxcvbn score (0-4) an entry's password counts as weak.
inline constexpr int weakBelowScore = 3;

// Puts entries (indices into the logins checked) in the order the report lists them.
using ListOrder = std::function<void(std::vector<size_t>&)>;

// The entries whose password is weak (its own name, user name and address
// counted as first guesses), used by another entry too, older than the
// months asked, or empty, or whose address is plain http://; in the order
// given, or in `inListOrder`'s where that is set (the entries named with a
// shared password too). The passwords are estimated on every core.
std::vector<HealthFinding> checkPasswordHealth(const std::vector<LoginToCheck>& logins, const HealthOptions& options,
                                               const ListOrder& inListOrder = {});

} // namespace passwords
