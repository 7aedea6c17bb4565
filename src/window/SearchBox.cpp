/*
 * A line edit for the company search that signals when the user enters it and can show a no-match
 * state. focusInEvent emits entered for focus reasons other than window activation, popups, the
 * menu bar and shortcuts. Escape clears any text instead of passing the key on. showMatch resets
 * the tooltip on every call, but changes the style sheet only when the no-match state flips.
 */
#include "window/SearchBox.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace {
const QString normalHint = QStringLiteral("Firma suchen: die ersten Buchstaben eintippen (Strg+F)");
}

SearchBox::SearchBox(QWidget* parent) : QLineEdit(parent) { setToolTip(normalHint); }

void SearchBox::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    // Entering from another control empties the box; coming back from the
    // window's activation, a popup, the menu bar (Alt) or Strg+F does not.
    const Qt::FocusReason r = event->reason();
    if (r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason && r != Qt::MenuBarFocusReason &&
        r != Qt::ShortcutFocusReason)
        emit entered();
}

void SearchBox::keyPressEvent(QKeyEvent* event) {
    // Escape with modifiers, or on an empty box, goes on to QLineEdit and from there to the
    // window.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !text().isEmpty()) {
        clear();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void SearchBox::showMatch(bool found) {
    const bool noMatch = !found && !text().isEmpty();
    if (noMatch) {
        setToolTip(QStringLiteral("Kein Eintrag beginnt mit „%1“").arg(text()));
    } else {
        setToolTip(normalHint);
    }
    // The style sheet is set only on a change of state, so repeated calls with the same result
    // leave it alone.
    if (noMatch == m_noMatch)
        return;
    m_noMatch = noMatch;
    setStyleSheet(noMatch ? QStringLiteral("QLineEdit { background: #ffd9d9; }") : QString());
}
