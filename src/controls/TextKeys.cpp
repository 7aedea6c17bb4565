/*
 * Tells whether a key press would change an editor's text: a standard edit shortcut, a plain
 * Backspace or Delete, or printable text typed without Control or Meta.
 */
#include "controls/TextKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace controls {

bool isTextChangingKey(const QKeyEvent* e) {
    for (auto key : {QKeySequence::Paste, QKeySequence::Cut, QKeySequence::Undo, QKeySequence::Redo,
                     QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
                     QKeySequence::DeleteEndOfLine, QKeySequence::DeleteCompleteLine, QKeySequence::Backspace})
        if (e->matches(key))
            return true;
    if (e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete)
        return true;
    // A chord with Control or Meta that matched no edit shortcut above types nothing.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    const QString text = e->text();
    return !text.isEmpty() && text.front().isPrint();
}

} // namespace controls
