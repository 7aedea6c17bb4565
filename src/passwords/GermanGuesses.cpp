#include "passwords/GermanGuesses.h"

#include <QFile>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <optional>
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

// FNV-1a over UTF-16 units, one unit at a time, so that a piece's hash grows with the piece.
constexpr quint64 hashStart = 14695981039346656037ull;
constexpr quint64 hashNext(quint64 hash, char16_t unit) { return (hash ^ unit) * 1099511628211ull; }

// Which hashes were seen, one bit each (2 MB): a piece whose bit is clear is
// not there, without a look into the table of pieces.
class SeenHashes {
public:
    void add(quint64 hash) { m_bits[index(hash) / 64] |= quint64(1) << (index(hash) % 64); }
    bool mayHave(quint64 hash) const { return m_bits[index(hash) / 64] & (quint64(1) << (index(hash) % 64)); }

private:
    static size_t index(quint64 hash) { return size_t((hash ^ (hash >> 29)) & ((1u << 24) - 1)); }
    std::vector<quint64> m_bits = std::vector<quint64>((1u << 24) / 64);
};

// Every piece an attacker tries whole (a common password, a walk on the
// keyboard, a German word), lower case, kept as its 64-bit hash with the bits
// the cheapest way to it costs: a few megabytes for the whole word list, and a
// chance of two pieces sharing a hash too small to matter to an estimate.
struct Lists {
    std::vector<std::pair<quint64, double>> pieces; // sorted by hash once filled
    SeenHashes starts; // every piece's beginnings from three units on: where looking further is worth it
    SeenHashes wholes;
    qsizetype longest = 0;

    void offer(QStringView piece, double bits) {
        if (piece.size() < 3)
            return;
        quint64 hash = hashStart;
        for (qsizetype i = 0; i < piece.size(); ++i) {
            hash = hashNext(hash, piece[i].unicode());
            if (i >= 2)
                starts.add(hash);
        }
        wholes.add(hash);
        pieces.emplace_back(hash, bits);
        longest = std::max(longest, piece.size());
    }

    void sort() {
        std::sort(pieces.begin(), pieces.end()); // the same piece twice: its cheapest bits first
        pieces.erase(
            std::unique(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
            pieces.end());
    }

    std::optional<double> bitsOf(quint64 hash) const {
        if (!wholes.mayHave(hash))
            return std::nullopt;
        const auto at = std::lower_bound(pieces.begin(), pieces.end(), std::pair(hash, -HUGE_VAL));
        return at != pieces.end() && at->first == hash ? std::optional(at->second) : std::nullopt;
    }
};

const Lists& lists() {
    static const Lists loaded = [] {
        Lists l;
        // Debian's German word list (package wngerman); without it, the
        // common passwords and keyboard walks still count.
        QByteArray words;
        QFile dictionary(QString::fromUtf8(germanWordList));
        if (dictionary.open(QIODevice::ReadOnly))
            words = dictionary.readAll();
        const qsizetype count = words.count('\n');
        l.pieces.reserve(size_t(count) + 2000);
        const double wordBits = std::log2(double(std::max<qsizetype>(count, 1000)));
        for (qsizetype from = 0; from < words.size();) {
            qsizetype end = words.indexOf('\n', from);
            if (end < 0)
                end = words.size();
            l.offer(QString::fromUtf8(QByteArrayView(words).sliced(from, end - from)).toLower(), wordBits);
            from = end + 1;
        }
        const double commonBits = std::log2(double(std::size(commonGermanPasswords)));
        for (const char* p : commonGermanPasswords)
            l.offer(QString::fromUtf8(p), commonBits);
        const double walkBits = std::log2(400.0); // every start and length of the walks, both ways
        for (const QString& walk : keyboardWalks())
            for (qsizetype from = 0; from < walk.size(); ++from)
                for (qsizetype to = from + 3; to <= walk.size(); ++to)
                    l.offer(QStringView(walk).mid(from, to - from), walkBits);
        l.sort();
        return l;
    }();
    return loaded;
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
    QStringList own;
    for (const QString& w : context)
        if (w.size() >= 3)
            own << w.toLower();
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
        const QStringView rest = QStringView(lower).mid(i);
        for (const QString& word : std::as_const(own))
            if (rest.startsWith(word))
                offer(i + word.size(), 2);
        quint64 hash = hashStart;
        for (qsizetype end = i + 1; end <= std::min(n, i + l.longest); ++end) {
            hash = hashNext(hash, lower[end - 1].unicode());
            if (end - i < 3)
                continue;
            if (!l.starts.mayHave(hash))
                break; // no piece begins like this
            if (const auto bits = l.bitsOf(hash))
                offer(end, *bits);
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
