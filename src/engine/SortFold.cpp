#include "engine/SortFold.h"

#include <vector>

namespace engine {

namespace {

// U+00C0 to U+017F as the sort key has them; empty: the character stays (× and ÷).
constexpr const char* latinFolds[0xC0] = {
    "a", "a", "a",  "a", "a", "a", "ae", "c",  "e", "e", "e",  "e",  "i", "i", "i",  "i",  "d", "n", "o",  "o",
    "o", "o", "o",  "",  "o", "u", "u",  "u",  "u", "y", "th", "ss", "a", "a", "a",  "a",  "a", "a", "ae", "c",
    "e", "e", "e",  "e", "i", "i", "i",  "i",  "d", "n", "o",  "o",  "o", "o", "o",  "",   "o", "u", "u",  "u",
    "u", "y", "th", "y", "a", "a", "a",  "a",  "a", "a", "c",  "c",  "c", "c", "c",  "c",  "c", "c", "d",  "d",
    "d", "d", "e",  "e", "e", "e", "e",  "e",  "e", "e", "e",  "e",  "g", "g", "g",  "g",  "g", "g", "g",  "g",
    "h", "h", "h",  "h", "i", "i", "i",  "i",  "i", "i", "i",  "i",  "i", "i", "ij", "ij", "j", "j", "k",  "k",
    "k", "l", "l",  "l", "l", "l", "l",  "l",  "l", "l", "l",  "n",  "n", "n", "n",  "n",  "n", "n", "n",  "n",
    "o", "o", "o",  "o", "o", "o", "oe", "oe", "r", "r", "r",  "r",  "r", "r", "s",  "s",  "s", "s", "s",  "s",
    "s", "s", "t",  "t", "t", "t", "t",  "t",  "u", "u", "u",  "u",  "u", "u", "u",  "u",  "u", "u", "u",  "u",
    "w", "w", "y",  "y", "y", "z", "z",  "z",  "z", "z", "z",  "s",
};
constexpr char16_t capitalSharpS = 0x1E9E;

const char* foldOf(char16_t c) {
    if (c >= 0xC0 && c < 0x180) {
        const char* folded = latinFolds[c - 0xC0];
        return *folded ? folded : nullptr;
    }
    return c == capitalSharpS ? "ss" : nullptr;
}

struct Folded {
    QString letter;
    QString becomes;
};

const std::vector<Folded>& foldedLetters() {
    static const std::vector<Folded> letters = [] {
        std::vector<Folded> all;
        for (char16_t c = 0xC0; c < 0x180; ++c)
            if (const char* f = foldOf(c))
                all.push_back({QString(QChar(c)), QString::fromLatin1(f)});
        all.push_back({QString(QChar(capitalSharpS)), QStringLiteral("ss")});
        return all;
    }();
    return letters;
}

QString literal(const QString& text) { return QLatin1Char('\'') + text + QLatin1Char('\''); }

// Stands for the column in the expressions below, built once: a statement is built for every keystroke.
const QString columnMark = QStringLiteral("\x01");

} // namespace

QString sortFoldSql(const QString& columnSql) {
    static const QString expression = [] {
        // Names in plain ASCII, most of them, skip the chain of replacements: replace(replace(c,a,b),…),
        // written from both ends at once, as growing it from the inside out copies it once a letter.
        const std::vector<Folded>& letters = foldedLetters();
        QString chain = QStringLiteral("replace(").repeated(qsizetype(letters.size())) + columnMark;
        for (const Folded& f : letters)
            chain += u',' + literal(f.letter) + u',' + literal(f.becomes) + u')';
        return QStringLiteral("(CASE WHEN %1 GLOB '*[^ -~]*' THEN lower(%2) ELSE lower(%1) END)")
            .arg(columnMark, chain);
    }();
    return QString(expression).replace(columnMark, columnSql);
}

QString pgSortFoldSql(const QString& columnSql) {
    // translate() maps one letter to one; the few that become two letters are replaced first.
    // The C collation: lower() folds A to Z only and the order is by code point, as on a file.
    // The server's own functions, by name: another role's lower(varchar) would fit better than lower(text).
    static const QString expression = [] {
        QString e = QStringLiteral("(%1 COLLATE \"C\")").arg(columnMark);
        QString from, to;
        for (const Folded& f : foldedLetters()) {
            if (f.becomes.size() == 1) {
                from += f.letter;
                to += f.becomes;
            } else {
                e = QStringLiteral("pg_catalog.replace(%1,%2,%3)").arg(e, literal(f.letter), literal(f.becomes));
            }
        }
        return QStringLiteral("pg_catalog.lower(pg_catalog.translate(%1,%2,%3)) COLLATE \"C\"")
            .arg(e, literal(from), literal(to));
    }();
    return QString(expression).replace(columnMark, columnSql);
}

QByteArray sortFold(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    appendSortFold(text, out);
    return out;
}

void appendSortFold(QStringView text, QByteArray& out) {
    // Built byte by byte: most names are ASCII, and every search and sort folds whole tables.
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += char(c >= u'A' && c <= u'Z' ? c + 32 : c);
            continue;
        }
        if (const char* folded = foldOf(c)) {
            out += folded;
            continue;
        }
        // A pair of surrogates is one character; a lone one encodes as toUtf8 encodes it.
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate();
        out += text.mid(i, pair ? 2 : 1).toUtf8();
        i += pair ? 1 : 0;
    }
}

QString matchKey(const QString& text) { return QString::fromUtf8(sortFold(text)).toCaseFolded(); }

bool sortFoldCoversCase(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 0x80 || foldOf(c.unicode()))
            continue;
        // Any other character with case variants could match a row whose sort
        // key lies outside the folded range.
        if (c.toLower() != c || c.toUpper() != c)
            return false;
    }
    return true;
}

} // namespace engine
