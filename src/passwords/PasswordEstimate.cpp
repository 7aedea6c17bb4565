#include "passwords/PasswordEstimate.h"

#include <QRegularExpression>
#include <array>
#include <sodium.h>

#include "passwords/PasswordStrength.h"

namespace passwords {

namespace {

// Raised whenever the estimate itself changes: every kept estimate is then worked out anew.
constexpr char16_t estimator[] = u"Kennwortbewertung 1";

// The digest in base64, written into `out`, which the view returned points into.
using Digest = std::array<char, sodium_base64_ENCODED_LEN(16, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)>;
QLatin1StringView digestOf(const LoginToCheck& login, Digest& out) {
    static const bool ready = sodium_init() >= 0; // picks the fastest hash code for this processor
    Q_UNUSED(ready);
    crypto_generichash_state state;
    crypto_generichash_init(&state, nullptr, 0, 16);
    // The texts as they are held (UTF-16): nothing is copied that would need wiping.
    const auto add = [&state](QStringView text) {
        const quint32 size = quint32(text.size()); // each part's length first: no two logins read alike
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(&size), sizeof size);
        crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(text.utf16()),
                                  size_t(text.size()) * sizeof(char16_t));
    };
    add(QStringView(estimator));
    for (const QString* part : {&login.password, &login.name, &login.user, &login.address})
        add(*part);
    unsigned char digest[16];
    crypto_generichash_final(&state, digest, sizeof digest);
    sodium_bin2base64(out.data(), out.size(), digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return QLatin1StringView(out.data());
}

} // namespace

QStringList guessesFor(const LoginToCheck& login) {
    static const QRegularExpression notALetter(QStringLiteral("[^\\p{L}\\p{N}]+"));
    QStringList words = login.name.split(notALetter, Qt::SkipEmptyParts);
    words << login.user;
    // The host by hand: QUrl::fromUserInput would look for a file of that name first, for each entry.
    QStringView host = QStringView(login.address).trimmed();
    if (const qsizetype scheme = host.indexOf(QLatin1String("://")); scheme >= 0)
        host = host.mid(scheme + 3);
    for (const QChar end : {u'/', u':', u'?', u'#'})
        if (const qsizetype at = host.indexOf(end); at >= 0)
            host = host.left(at);
    for (const QString& part : host.toString().split(u'.', Qt::SkipEmptyParts))
        if (part != QLatin1String("www") && part.size() > 2)
            words << part;
    words.removeAll(QString());
    return words;
}

QString estimateToKeep(const LoginToCheck& login) {
    if (login.password.isEmpty())
        return {};
    Digest digest;
    return QStringLiteral("%1:%2").arg(passwordScore(login.password, guessesFor(login))).arg(digestOf(login, digest));
}

std::optional<int> keptScore(const QString& kept, const LoginToCheck& login) {
    if (kept.size() < 3 || kept[1] != u':' || kept[0] < u'0' || kept[0] > u'4' || login.password.isEmpty())
        return std::nullopt;
    Digest digest;
    if (QStringView(kept).mid(2) != digestOf(login, digest))
        return std::nullopt;
    return kept[0].unicode() - u'0';
}

} // namespace passwords
