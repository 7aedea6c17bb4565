#include "passwords/PasswordHealth.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <future>
#include <thread>

#include "passwords/PasswordStrength.h"

namespace passwords {

namespace {

// What an attacker who knows the entry tries first: the words of its name, its user name, its site's name.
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

QString namesOf(const std::vector<LoginToCheck>& logins, const QList<int>& others) {
    QStringList shown;
    for (qsizetype i = 0; i < others.size() && i < 3; ++i)
        shown << QStringLiteral("„%1“").arg(logins[size_t(others[i])].name);
    QString text = shown.join(QStringLiteral(", "));
    if (others.size() > 3)
        text += QStringLiteral(" und %1 weiteren").arg(others.size() - 3);
    return text;
}

} // namespace

std::vector<HealthFinding> checkPasswordHealth(const std::vector<LoginToCheck>& logins, const HealthOptions& options) {
    // The scores, each entry on its own: the cores share the work.
    std::vector<int> scores(logins.size(), 4);
    const auto score = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (!logins[i].password.isEmpty())
                scores[i] = passwordScore(logins[i].password, guessesFor(logins[i]));
    };
    const size_t parts = logins.size() > 200 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    const size_t step = (logins.size() + parts - 1) / std::max<size_t>(parts, 1);
    // Every part on a thread of its own, the caller's too: zxcvbn allocates for each match it tries, and a
    // thread's own heap serves that a third faster than the caller's, crowded with the entries just read.
    std::vector<std::future<void>> running;
    for (size_t from = 0; from < logins.size(); from += step)
        running.push_back(std::async(std::launch::async, score, from, std::min(logins.size(), from + step)));
    for (auto& part : running)
        part.get();

    QHash<QString, QList<int>> users; // each password's entries
    for (size_t i = 0; i < logins.size(); ++i)
        if (!logins[i].password.isEmpty())
            users[logins[i].password] << int(i);

    const QDateTime old = options.now.addMonths(-options.months);
    std::vector<HealthFinding> found;
    for (size_t i = 0; i < logins.size(); ++i) {
        const LoginToCheck& login = logins[i];
        QStringList reasons;
        if (login.password.isEmpty()) {
            reasons << QStringLiteral("kein Kennwort");
        } else {
            if (scores[i] < weakBelowScore)
                reasons << QStringLiteral("schwach: Stärke %1 von 4, schnell zu erraten").arg(scores[i]);
            QList<int> others = users.value(login.password);
            others.removeAll(int(i));
            if (!others.isEmpty())
                reasons << QStringLiteral("auch verwendet bei %1").arg(namesOf(logins, others));
            if (login.changed.isValid() && login.changed < old)
                reasons << QStringLiteral("seit über %1 Monaten unverändert (%2 %3)")
                               .arg(options.months)
                               .arg(login.atLeast ? QStringLiteral("mindestens seit") : QStringLiteral("seit"),
                                    login.changed.toLocalTime().toString(QStringLiteral("dd.MM.yyyy")));
        }
        if (login.address.trimmed().startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
            reasons << QStringLiteral("Adresse ohne Verschlüsselung (http://)");
        if (!reasons.isEmpty())
            found.push_back({login.id, login.name, reasons});
    }
    return found;
}

} // namespace passwords
