#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace passwords {

// How a site's one-time codes are made (RFC 6238): the shared key, the hash,
// the code's length and how long each code holds.
struct OneTimeSetup {
    enum Hash { Sha1, Sha256, Sha512 };
    QByteArray key;
    Hash hash = Sha1;
    int digits = 6;
    int period = 30; // seconds
};

// Reads what a site shows under its QR code: an "otpauth://totp/…" address
// or the bare base32 secret (spaces, dashes and case do not matter). Says in
// `why` what is wrong with text it cannot read.
std::optional<OneTimeSetup> readOneTimeSecret(const QString& text, QString* why = nullptr);

// The code that holds at `unixSeconds`, with its leading zeros.
QString oneTimeCode(const OneTimeSetup& setup, qint64 unixSeconds);

// Seconds until the code of `unixSeconds` gives way to the next.
int secondsLeft(const OneTimeSetup& setup, qint64 unixSeconds);

} // namespace passwords
