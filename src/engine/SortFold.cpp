#include "SortFold.h"

namespace engine {

namespace {

// lower(replace(...)) with the functions named as the backend needs them.
QString foldExpression(const QString& columnSql, const QString& functions) {
    QString e = columnSql;
    const char* pairs[][2] = {{"Ä", "a"}, {"ä", "a"}, {"Ö", "o"}, {"ö", "o"}, {"Ü", "u"}, {"ü", "u"}, {"ß", "ss"}};
    for (const auto& p : pairs)
        e = QStringLiteral("%4replace(%1,'%2','%3')")
                .arg(e, QString::fromUtf8(p[0]), QString::fromUtf8(p[1]), functions);
    return QStringLiteral("%2lower(%1)").arg(e, functions);
}

} // namespace

QString sortFoldSql(const QString& columnSql) { return foldExpression(columnSql, {}); }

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
        switch (c) {
        case 0xC4:
        case 0xE4: out += 'a'; break;
        case 0xD6:
        case 0xF6: out += 'o'; break;
        case 0xDC:
        case 0xFC: out += 'u'; break;
        case 0xDF: out += "ss"; break;
        default: {
            // A pair of surrogates is one character; a lone one encodes as toUtf8 encodes it.
            const bool pair = QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate();
            out += text.mid(i, pair ? 2 : 1).toUtf8();
            i += pair ? 1 : 0;
        }
        }
    }
}

std::optional<std::pair<QChar, QChar>> sortFoldMergedForms(QChar c) {
    switch (c.unicode()) {
    case u'a':
    case u'A':
    case u'o':
    case u'O':
    case u'u':
    case u'U':
    case u's':
    case u'S': return std::make_pair(c.toLower(), c.toUpper());
    case 0xC4:
    case 0xE4: return std::make_pair(QChar(0xE4), QChar(0xC4));
    case 0xD6:
    case 0xF6: return std::make_pair(QChar(0xF6), QChar(0xD6));
    case 0xDC:
    case 0xFC: return std::make_pair(QChar(0xFC), QChar(0xDC));
    case 0xDF: return std::make_pair(QChar(0xDF), QChar(0x1E9E)); // ß and capital ẞ
    default: return std::nullopt;
    }
}

bool sortFoldCoversCase(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            continue;
        if (u == 0xC4 || u == 0xE4 || u == 0xD6 || u == 0xF6 || u == 0xDC || u == 0xFC || u == 0xDF)
            continue;
        // Any other character with case variants could match a row whose sort
        // key lies outside the folded range.
        if (c.toLower() != c || c.toUpper() != c)
            return false;
    }
    return true;
}

QString pgSortFoldSql(const QString& columnSql) {
    // The C collation: lower() folds A to Z only and the order is by code point, as on a file.
    // The server's own functions, by name: another role's lower(varchar) would fit better than lower(text).
    return QStringLiteral("%1 COLLATE \"C\"")
        .arg(foldExpression(QStringLiteral("(%1 COLLATE \"C\")").arg(columnSql), QStringLiteral("pg_catalog.")));
}

} // namespace engine
