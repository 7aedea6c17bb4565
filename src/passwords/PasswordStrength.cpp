/*
 * Rates passwords on zxcvbn's 0-4 scale, taking the lower of zxcvbn's estimate and
 * germanGuessBits, both fed the same words: fixed program words plus the caller's context.
 * weakPasswordReason turns a score below strongPasswordScore into a German explanation, and
 * passwordContext gathers context words from a file path or a postgres address.
 */
#include "passwords/PasswordStrength.h"

#include "passwords/GermanGuesses.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <vector>
#include <zxcvbn.h>

namespace passwords {

int passwordScore(const QString& password, const QStringList& context) {
    QStringList words{QStringLiteral("Lieferanten"), QStringLiteral("Lieferant"),
                      QStringLiteral("Velmora"),     QStringLiteral("Velmora Lieferantenverwaltung"),
                      QStringLiteral("Kennwort"),    QStringLiteral("Firmenkennwort")};
    words += context;
    std::vector<QByteArray> utf8;
    // Reserved so `utf8` does not reallocate while `dictionary` holds pointers into its elements.
    utf8.reserve(size_t(words.size()));
    std::vector<const char*> dictionary;
    for (const QString& w : std::as_const(words)) {
        if (w.isEmpty())
            continue;
        utf8.push_back(w.toUtf8());
        dictionary.push_back(utf8.back().constData());
    }
    // zxcvbn reads the dictionary up to this null entry.
    dictionary.push_back(nullptr);
    // zxcvbn's scale: fewer than 10^3, 10^6, 10^8, 10^10 guesses score 0 to 3;
    // the German estimate counts where it is the cheaper one.
    const auto score = [](double guesses) {
        // The argument is log10 of the guesses: 20 bits × 0.301 ≈ 6.0 scores 2.
        return guesses < 3 ? 0 : guesses < 6 ? 1 : guesses < 8 ? 2 : guesses < 10 ? 3 : 4;
    };
    const double german = germanGuessBits(password, words) * std::log10(2.0);
    if (score(german) == 0)
        return 0; // nothing zxcvbn says could score lower
    QByteArray typed = password.toUtf8();
    const double bits = ZxcvbnMatch(typed.constData(), dictionary.data(), nullptr);
    // The UTF-8 copy is zeroed once zxcvbn is done with it.
    typed.fill('\0');
    return score(std::min(bits * std::log10(2.0), german));
}

QString weakPasswordReason(const QString& password, const QStringList& context) {
    const int score = passwordScore(password, context);
    if (score >= strongPasswordScore)
        return {};
    // The hint blames shortness below 8 UTF-16 units, and otherwise the kinds of guess both
    // estimates cover.
    return QStringLiteral("Das Kennwort ist zu leicht zu erraten (Stärke %1 von 4, nötig sind %2): %3. Besser ist ein "
                          "längeres Kennwort, am besten ein Satz aus mehreren Wörtern, die nicht zusammengehören, "
                          "ohne den Namen der Firma, des Programms oder der Datei.")
        .arg(score)
        .arg(strongPasswordScore)
        .arg(password.size() < 8 ? QStringLiteral("es ist zu kurz")
                                 : QStringLiteral("es besteht aus bekannten (auch deutschen) Wörtern, häufigen "
                                                  "Kennwörtern, Namen, Tastenfolgen, Jahreszahlen oder Ziffern"));
}

QStringList passwordContext(const QString& path) {
    QStringList words;
    QString name;
    // Paths starting with postgres, in any case, are read as addresses: the path without its slash
    // is the database name, with host and user as words.
    if (path.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive)) {
        const QUrl url(path);
        name = url.path().mid(1);
        words << url.host() << url.userName();
    } else {
        // /daten/Firma-Nord.db gives Firma-Nord.db, Firma-Nord, Firma and Nord.
        const QFileInfo info(path);
        words << info.fileName();
        name = info.completeBaseName();
    }
    words << name;
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"));
    words += name.split(separators, Qt::SkipEmptyParts);
    words.removeAll(QString());
    return words;
}

} // namespace passwords
