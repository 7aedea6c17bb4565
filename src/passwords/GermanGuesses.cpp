#include "passwords/GermanGuesses.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <cmath>
#include <vector>

namespace passwords {

namespace {

// The most common German passwords, gathered from the yearly lists of the
// passwords most often found in German leaks that the Hasso-Plattner-Institut
// publishes with its Identity Leak Checker (2016 to 2023), with their plain
// variants. An attacker tries these before anything else.
const char* const commonGermanPasswords[] = {
    "123456",   "123456789",    "12345678",      "1234567",    "12345",       "1234567890",  "111111",    "000000",
    "123123",   "654321",       "passwort",      "passwort1",  "passwort123", "kennwort",    "hallo",     "hallo123",
    "hallo1",   "hallohallo",   "ichliebedich",  "liebe",      "schatz",      "schatzi",     "geheim",    "qwertz",
    "qwertzu",  "qwertzuiop",   "asdfgh",        "ficken",     "arschloch",   "schalke04",   "bayern",    "fcbayern",
    "borussia", "bvb09",        "fussball",      "fußball",    "sommer",      "winter",      "frühling",  "herbst",
    "sonne",    "sonnenschein", "blume",         "blumen",     "mausi",       "maus",        "hase",      "hasi",
    "engel",    "prinzessin",   "schokolade",    "willkommen", "weihnachten", "deutschland", "berlin",    "hamburg",
    "münchen",  "admin",        "administrator", "master",     "test",        "test123",     "start",     "start123",
    "login",    "benutzer",     "internet",      "computer",   "lol123",      "1q2w3e4r",    "1q2w3e",    "1qay2wsx",
    "1qaz2wsx", "abc123",       "qwerty",        "ichbins",    "daniel",      "michael",     "thomas",    "andreas",
    "stefan",   "alexander",    "christian",     "markus",     "sabine",      "nicole",      "julia",     "anna",
    "dennis",   "jennifer",     "sascha",        "tobias",     "lukas",       "jonas",       "leon",      "mama",
    "papa",     "familie",      "firma",         "büro",       "arbeit",      "mitarbeiter", "lieferant", "einkauf",
    "zugang",
};

// Walks along a German keyboard (QWERTZ): its rows and the columns from
// top left to bottom right, each also the other way round.
QStringList keyboardWalks() {
    QStringList walks{QStringLiteral("1234567890ß"), QStringLiteral("qwertzuiopü+"), QStringLiteral("asdfghjklöä#"),
                      QStringLiteral("<yxcvbnm,.-"), QStringLiteral("1qay"),         QStringLiteral("2wsx"),
                      QStringLiteral("3edc"),        QStringLiteral("4rfv"),         QStringLiteral("5tgb"),
                      QStringLiteral("6zhn"),        QStringLiteral("7ujm"),         QStringLiteral("8ik,"),
                      QStringLiteral("9ol."),        QStringLiteral("0pö-")};
    const qsizetype forward = walks.size();
    for (qsizetype i = 0; i < forward; ++i) {
        QString back = walks[i];
        std::reverse(back.begin(), back.end());
        walks << back;
    }
    return walks;
}

struct Lists {
    QSet<QString> words; // German words, lower case
    QSet<QString> common;
    QStringList walks = keyboardWalks();
};

const Lists& lists() {
    static const Lists loaded = [] {
        Lists l;
        for (const char* p : commonGermanPasswords)
            l.common.insert(QString::fromUtf8(p));
        // Debian's German word list (package wngerman); without it, the
        // common passwords and keyboard walks still count.
        QFile dictionary(QString::fromUtf8(germanWordList));
        if (dictionary.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = dictionary.readAll().split('\n');
            l.words.reserve(lines.size());
            for (const QByteArray& line : lines)
                if (line.size() >= 3)
                    l.words.insert(QString::fromUtf8(line).toLower());
        }
        return l;
    }();
    return loaded;
}

bool inWalk(const Lists& l, QStringView part) {
    for (const QString& walk : l.walks)
        if (walk.contains(part))
            return true;
    return false;
}

double digitsBits(QStringView digits) {
    if (digits.size() == 4) {
        const int year = digits.toInt();
        if (year >= 1950 && year <= 2039)
            return std::log2(90.0);
    }
    return std::max<double>(1.0, double(digits.size()) * std::log2(10.0));
}

} // namespace

const char* const germanWordList = "/usr/share/dict/ngerman";

double germanGuessBits(const QString& password, const QStringList& context) {
    const Lists& l = lists();
    const QString lower = password.toLower();
    const qsizetype n = lower.size();
    QSet<QString> own;
    for (const QString& w : context)
        if (w.size() >= 3)
            own.insert(w.toLower());
    const double wordBits = std::log2(double(std::max<qsizetype>(l.words.size(), 1000)));
    const double commonBits = std::log2(double(l.common.size()));
    const double walkBits = std::log2(400.0); // every start and length of the walks, both ways
    // The cheapest way an attacker builds the password from the left: a
    // German word, a common password, a word of the file or program, a walk
    // on the keyboard, a number or year, or a single character.
    std::vector<double> best(size_t(n) + 1, HUGE_VAL);
    best[0] = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (best[size_t(i)] == HUGE_VAL)
            continue;
        const double here = best[size_t(i)];
        const auto offer = [&](qsizetype end, double bits) {
            best[size_t(end)] = std::min(best[size_t(end)], here + bits);
        };
        const QChar c = lower[i];
        offer(i + 1, c.isLower() ? std::log2(30.0) : c.isDigit() ? std::log2(10.0) : std::log2(33.0));
        qsizetype digitsEnd = i;
        while (digitsEnd < n && lower[digitsEnd].isDigit())
            ++digitsEnd;
        for (qsizetype end = i + 1; end <= digitsEnd; ++end)
            offer(end, digitsBits(QStringView(lower).mid(i, end - i)));
        for (qsizetype end = i + 3; end <= std::min(n, i + 30); ++end) {
            const QString part = lower.mid(i, end - i);
            if (l.common.contains(part))
                offer(end, commonBits);
            if (own.contains(part))
                offer(end, 2);
            if (l.words.contains(part))
                offer(end, wordBits);
            if (inWalk(l, part))
                offer(end, walkBits);
        }
    }
    // Capitals: the first letter for one bit, each other one for another.
    double capitals = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (password[i] != lower[i])
            capitals += 1;
    return best[size_t(n)] + capitals;
}

} // namespace passwords
