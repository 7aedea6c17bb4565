/*
 * Binds a QPlainTextEdit to a field through a FieldBinding. The binding calls show to display the
 * field's text and storedText to read it back, and each text change outside show marks the binding
 * as modified. Keys, input method text, pasting and the context menu's changing actions all ask
 * ensureEditing first and are dropped when it says no. Escape restores the stored value. Losing
 * focus, except to another window or a popup, hands the text to the field.
 */
#include "controls/DbMemo.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>

#include "controls/EditMenuTexts.h"
#include "controls/TextKeys.h"
#include "dataset/Field.h"

namespace controls {

DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent) {
    // The four callbacks are, in order: the text for the field, display, read-only switch and
    // focus taken back after a refused hand-over.
    m_binding = new FieldBinding(this, {[this] { return storedText(); }, [this](const QString& t) { show(t); },
                                        [this](bool ro) { setReadOnly(ro); }, [this] { setFocus(); }});
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // m_showing keeps text set by show from counting as a user change.
        if (!m_showing)
            m_binding->markModified();
    });
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // Stays read-only until the binding's refresh opens it for a field that can be changed.
    setReadOnly(true);
}

void DbMemo::show(const QString& text) {
    m_showing = true;
    // Keep the stored line breaks: CR LF unless the text holds bare LFs only.
    m_crlf = text.contains(QLatin1String("\r\n")) || !text.contains(u'\n');
    setPlainText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    m_showing = false;
}

QString DbMemo::storedText() const {
    QString text = toPlainText();
    // With m_crlf set, "a\nb" is returned as "a\r\nb".
    if (m_crlf)
        text.replace(u'\n', QLatin1String("\r\n"));
    return text;
}

void DbMemo::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_binding->restore();
        return;
    }
    const bool newLine = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
                         (event->key() == Qt::Key_J && event->modifiers() == Qt::ControlModifier);
    if ((newLine || isTextChangingKey(event)) && !m_binding->ensureEditing())
        return;
    // Ctrl+J adds a line break itself, and only once edit state has been granted above.
    if (event->key() == Qt::Key_J && event->modifiers() == Qt::ControlModifier) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void DbMemo::inputMethodEvent(QInputMethodEvent* event) {
    // Only committed text needs edit state; composing text passes through.
    if (!event->commitString().isEmpty() && !m_binding->ensureEditing())
        return;
    QPlainTextEdit::inputMethodEvent(event);
}

void DbMemo::insertFromMimeData(const QMimeData* source) {
    if (m_binding->ensureEditing())
        QPlainTextEdit::insertFromMimeData(source);
}

void DbMemo::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_binding->handOver();
}

void DbMemo::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool canChange = m_binding->field() && !m_binding->field()->readOnly();
    const bool selected = textCursor().hasSelection();
    // Wraps a changing operation so that it runs only after ensureEditing succeeds.
    const auto changing = [this](void (QPlainTextEdit::*op)()) {
        return [this, op] {
            if (m_binding->ensureEditing())
                (this->*op)();
        };
    };
    menu.addAction(editMenuText(EditAction::Undo), this, changing(&QPlainTextEdit::undo))
        ->setEnabled(canChange && document()->isUndoAvailable());
    menu.addSeparator();
    menu.addAction(editMenuText(EditAction::Cut), this, changing(&QPlainTextEdit::cut))
        ->setEnabled(canChange && selected);
    // Copy and Select All change nothing, so they skip the edit-state request.
    menu.addAction(editMenuText(EditAction::Copy), this, &QPlainTextEdit::copy)->setEnabled(selected);
    menu.addAction(editMenuText(EditAction::Paste), this, changing(&QPlainTextEdit::paste))->setEnabled(canChange);
    menu.addSeparator();
    menu.addAction(editMenuText(EditAction::SelectAll), this, &QPlainTextEdit::selectAll);
    menu.exec(event->globalPos());
}

} // namespace controls
