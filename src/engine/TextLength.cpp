#include "engine/TextLength.h"

#include <QTextBoundaryFinder>

namespace engine {

int charCount(const QString& text) {
    int count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

QString leftChars(const QString& text, int limit) {
    if (limit <= 0)
        return {};
    if (text.size() <= limit) // fewer units than the limit: fewer characters too
        return text;
    if (charCount(text) <= limit)
        return text;
    // The end after `limit` code points, moved back to the boundary of a user-perceived character.
    qsizetype end = 0;
    for (int n = 0; n < limit && end < text.size(); ++n)
        end += (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) ? 2 : 1;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    graphemes.setPosition(end);
    if (!graphemes.isAtBoundary())
        end = graphemes.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, end));
}

} // namespace engine
