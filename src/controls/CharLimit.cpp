/*
 * A validator that trims input to a code-point limit and always answers Acceptable, so the edit
 * never refuses input. A scope guard measures the loss after whichever cut path returns, and a
 * queued tooltip then says how many characters were left out.
 */
#include "controls/CharLimit.h"

#include "engine/TextLength.h"

#include <QMetaObject>
#include <QScopeGuard>
#include <QToolTip>
#include <QWidget>

namespace controls {

QValidator::State CharLimit::validate(QString& input, int& pos) const {
    // The UTF-16 size comes first as a cheap bound: the code-point count is never larger, so text
    // within m_limit units needs no counting.
    if (input.size() <= m_limit || engine::charCount(input) <= m_limit)
        return Acceptable;
    // The caret stands after what was inserted: cut the end of that, keep the rest.
    const int before = engine::charCount(input);
    const auto told = qScopeGuard([&] { tellCut(before - engine::charCount(input)); });
    const int at = std::clamp(pos, 0, int(input.size()));
    const QString after = input.mid(at);
    // Example: limit 5, input "abcXYde" with the caret at 5. Here after is "de", room is 3 and
    // kept is "abc", so the result is "abcde" with the caret at 3, and 2 characters are reported
    // as cut.
    const int room = m_limit - engine::charCount(after);
    // When the text after the caret is too long on its own, the whole text is cut to its first
    // m_limit characters and the caret is kept inside it.
    if (room < 0) {
        input = engine::leftChars(input, m_limit);
        pos = std::min(at, int(input.size()));
        return Acceptable;
    }
    const QString kept = engine::leftChars(input.left(at), room);
    input = kept + after;
    pos = int(kept.size());
    return Acceptable;
}

QString CharLimit::cutNote(int leftOut, int limit) {
    return leftOut == 1 ? QStringLiteral("1 Zeichen passte nicht mehr in das Feld (höchstens %1 Zeichen) und wurde "
                                         "weggelassen.")
                              .arg(limit)
                        : QStringLiteral("%1 Zeichen passten nicht mehr in das Feld (höchstens %2 Zeichen) und "
                                         "wurden weggelassen.")
                              .arg(leftOut)
                              .arg(limit);
}

void CharLimit::tellCut(int leftOut) const {
    auto* field = qobject_cast<QWidget*>(parent());
    if (leftOut <= 0 || !field)
        return;
    // Shown once the control has taken the text, at the control, long enough to be read.
    const QString note = cutNote(leftOut, m_limit);
    // Queued so the tooltip shows after the control has taken the validated text; it stays for
    // 10000 ms.
    QMetaObject::invokeMethod(
        field,
        [field, note] { QToolTip::showText(field->mapToGlobal(QPoint(0, field->height())), note, field, {}, 10000); },
        Qt::QueuedConnection);
}

} // namespace controls
