#include "CharLimit.h"

#include "TextLength.h"

namespace controls {

QValidator::State CharLimit::validate(QString& input, int& pos) const {
    if (input.size() <= m_limit || engine::charCount(input) <= m_limit)
        return Acceptable;
    // The caret stands after what was inserted: cut the end of that, keep the rest.
    const int at = std::clamp(pos, 0, int(input.size()));
    const QString after = input.mid(at);
    const int room = m_limit - engine::charCount(after);
    if (room < 0) {
        input = engine::leftChars(input, m_limit);
        pos = std::min(at, int(input.size()));
        return Acceptable;
    }
    const QString before = engine::leftChars(input.left(at), room);
    input = before + after;
    pos = int(before.size());
    return Acceptable;
}

} // namespace controls
