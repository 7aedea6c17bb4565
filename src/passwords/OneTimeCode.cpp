/*
 * Turns what a site shows when one-time codes are set up into a OneTimeSetup, and makes time-based
 * codes from it. readOneTimeSecret trims the text and hands otpauth addresses to readAddress,
 * which reads secret, algorithm, digits and period from the query; bare text is decoded as base32
 * and keeps the struct's defaults. Every refusal goes through fail, which fills the optional
 * reason. oneTimeCode then takes the HMAC of the number of whole periods elapsed and cuts it to
 * the set number of digits, while secondsLeft tells how much of that same period remains.
 */
#include "passwords/OneTimeCode.h"

#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUrlQuery>
#include <QtEndian>

#include "crypto/Secrets.h"

namespace passwords {

namespace {

// RFC 4648 base32; padding, spaces and dashes as sites print them are skipped.
std::optional<QByteArray> fromBase32(const QString& text) {
    QByteArray out;
    quint64 buffer = 0;
    int bits = 0;
    for (const QChar c : text) {
        int value;
        // Letters of either case map to 0-25 and the digits 2-7 to 26-31; any other character
        // rejects the whole text.
        if (c >= u'A' && c <= u'Z')
            value = c.unicode() - u'A';
        else if (c >= u'a' && c <= u'z')
            value = c.unicode() - u'a';
        else if (c >= u'2' && c <= u'7')
            value = c.unicode() - u'2' + 26;
        else if (c == u' ' || c == u'-' || c == u'=')
            continue;
        else
            return std::nullopt;
        // Each character adds five bits, and once eight are waiting the oldest eight become a
        // byte: "AB" gives 10 bits, one zero byte and 2 bits left over, and leftovers under eight
        // at the end are dropped.
        buffer = (buffer << 5) | quint64(value);
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.append(char((buffer >> bits) & 0xff));
        }
    }
    buffer = 0;
    return out;
}

// Fills `why` only when the caller passed one, and always yields no setup, so each check can
// return it directly.
std::optional<OneTimeSetup> fail(QString* why, const QString& reason) {
    if (why)
        *why = reason;
    return std::nullopt;
}

std::optional<OneTimeSetup> readAddress(const QString& text, QString* why) {
    const QUrl url(text);
    // Only the totp host is read; any other host is refused before the secret is looked at.
    if (url.host().compare(QLatin1String("totp"), Qt::CaseInsensitive) != 0)
        return fail(why, QStringLiteral("Nur zeitbasierte Einmalcodes (otpauth://totp/…) werden unterstützt"));
    const QUrlQuery query(url);
    OneTimeSetup setup;
    QString secret = query.queryItemValue(QStringLiteral("secret"), QUrl::FullyDecoded);
    const auto key = fromBase32(secret);
    engine::wipeSecret(secret);
    // An empty key, from a missing secret item or one of only padding, is refused too.
    if (!key || key->isEmpty())
        return fail(why, QStringLiteral("Die Adresse enthält kein gültiges Geheimnis (secret=…, Base32)"));
    setup.key = *key;
    const QString hash = query.queryItemValue(QStringLiteral("algorithm")).toUpper();
    if (hash == QLatin1String("SHA256"))
        setup.hash = OneTimeSetup::Sha256;
    else if (hash == QLatin1String("SHA512"))
        setup.hash = OneTimeSetup::Sha512;
    else if (!hash.isEmpty() && hash != QLatin1String("SHA1"))
        return fail(why, QStringLiteral("Das Verfahren „%1“ wird nicht unterstützt (SHA1, SHA256, SHA512)").arg(hash));
    // `ok` stays true when an item is absent, so the defaults of 6 digits and 30 seconds pass the
    // range checks.
    bool ok = true;
    if (query.hasQueryItem(QStringLiteral("digits")))
        setup.digits = query.queryItemValue(QStringLiteral("digits")).toInt(&ok);
    if (!ok || setup.digits < 6 || setup.digits > 8)
        return fail(why, QStringLiteral("Ein Einmalcode hat 6 bis 8 Ziffern"));
    if (query.hasQueryItem(QStringLiteral("period")))
        setup.period = query.queryItemValue(QStringLiteral("period")).toInt(&ok);
    // The lower bound keeps oneTimeCode and secondsLeft from dividing by zero for setups read
    // here.
    if (!ok || setup.period < 1 || setup.period > 3600)
        return fail(why, QStringLiteral("Die Gültigkeitsdauer (period=…) muss zwischen 1 und 3600 Sekunden liegen"));
    return setup;
}

} // namespace

std::optional<OneTimeSetup> readOneTimeSecret(const QString& text, QString* why) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return fail(why, QStringLiteral("Es ist kein Geheimnis für Einmalcodes hinterlegt"));
    if (trimmed.startsWith(QLatin1String("otpauth:"), Qt::CaseInsensitive))
        return readAddress(trimmed, why);
    const auto key = fromBase32(trimmed);
    if (!key || key->isEmpty())
        return fail(why, QStringLiteral("Das Geheimnis ist weder eine otpauth://-Adresse noch Base32 (A–Z, 2–7)"));
    OneTimeSetup setup;
    setup.key = *key;
    return setup;
}

QString oneTimeCode(const OneTimeSetup& setup, qint64 unixSeconds) {
    // At 59 seconds with a 30-second period the counter is 1, sent as 8 big-endian bytes.
    const quint64 step = quint64(unixSeconds) / quint64(setup.period);
    char counter[8];
    qToBigEndian(step, counter);
    const auto hash = setup.hash == OneTimeSetup::Sha512   ? QCryptographicHash::Sha512
                      : setup.hash == OneTimeSetup::Sha256 ? QCryptographicHash::Sha256
                                                           : QCryptographicHash::Sha1;
    QByteArray mac = QMessageAuthenticationCode::hash(QByteArray(counter, 8), setup.key, hash);
    // The low four bits of the last byte choose where four bytes are read: at most offset 15, so
    // bytes 15 to 18 fit even SHA1's 20; the top bit is masked off.
    const int offset = mac.back() & 0x0f;
    const quint32 truncated = qFromBigEndian<quint32>(mac.constData() + offset) & 0x7fffffff;
    engine::wipeSecret(mac);
    // At most 10^8, which fits in 32 bits; the remainder is padded with zeros to the full width.
    quint32 modulus = 1;
    for (int i = 0; i < setup.digits; ++i)
        modulus *= 10;
    return QStringLiteral("%1").arg(truncated % modulus, setup.digits, 10, QLatin1Char('0'));
}

int secondsLeft(const OneTimeSetup& setup, qint64 unixSeconds) {
    // 59 seconds with a period of 30 leaves 30 - 29 = 1; the result runs from the period down to
    // 1, never 0.
    return setup.period - int(quint64(unixSeconds) % quint64(setup.period));
}

} // namespace passwords
