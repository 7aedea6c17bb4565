/*
 * A line edit that reads and writes its text through a FieldBinding. Before any change by key,
 * input method, drop, middle-button paste or context menu, it asks the binding for edit state, and
 * a refusal drops the change. Losing focus hands the text over, Escape restores it, and a string
 * field gets a CharLimit validator sized to the field.
 */
#include "controls/DbEdit.h"

#include <QContextMenuEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>

#include "controls/CharLimit.h"
#include "controls/EditMenuTexts.h"
#include "controls/TextKeys.h"
#include "dataset/Field.h"

namespace controls {

DbEdit::DbEdit(QWidget* parent) : QLineEdit(parent) {
    // The binding gets four callbacks: read the text, write it, set read-only, and take focus with
    // everything selected.
    m_binding = new FieldBinding(this, {[this] { return text(); }, [this](const QString& t) { setText(t); },
                                        [this](bool ro) { setReadOnly(ro); },
                                        [this] {
                                            setFocus();
                                            selectAll();
                                        }});
    connect(this, &QLineEdit::textEdited, m_binding, &FieldBinding::markModified);
    // On each rebind the old validator is deleted before a new one is set; with no field, or a
    // field that is not a string, there is no validator.
    connect(m_binding, &FieldBinding::fieldBound, this, [this](dataset::Field* f) {
        delete validator();
        setValidator(f && f->dataType() == dataset::FieldType::String ? new CharLimit(f->size(), this) : nullptr);
    });
    // Starts read-only; the binding's read-only callback changes this later.
    setReadOnly(true);
}

void DbEdit::keyPressEvent(QKeyEvent* event) {
    // Only a bare Escape restores the field's stored value and selects it; the key does not reach
    // QLineEdit.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        m_binding->restore();
        selectAll();
        return;
    }
    // Keys that do not change the text pass through even when edit state is refused.
    if (isTextChangingKey(event) && !m_binding->ensureEditing())
        return;
    QLineEdit::keyPressEvent(event);
}

void DbEdit::inputMethodEvent(QInputMethodEvent* event) {
    if (!event->commitString().isEmpty() && !m_binding->ensureEditing())
        return;
    QLineEdit::inputMethodEvent(event);
}

void DbEdit::dropEvent(QDropEvent* event) {
    if (!m_binding->ensureEditing()) {
        event->ignore();
        return;
    }
    QLineEdit::dropEvent(event);
}

void DbEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button pastes the selection on X11: a change like any other.
    if (event->button() == Qt::MiddleButton && !m_binding->ensureEditing())
        return;
    QLineEdit::mouseReleaseEvent(event);
}

void DbEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a popup keeps the pending edit; any other focus loss hands it
    // over.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        m_binding->handOver();
}

void DbEdit::mouseDoubleClickEvent(QMouseEvent* event) {
    QLineEdit::mouseDoubleClickEvent(event);
    emit doubleClicked();
}

void DbEdit::contextMenuEvent(QContextMenuEvent* event) {
    // The standard menu, with the changing entries asking for edit state first.
    QMenu menu(this);
    // Masked text can be neither cut nor copied.
    const bool masked = echoMode() != QLineEdit::Normal;
    // Wraps a changing QLineEdit operation so it runs only once edit state is granted, and then
    // marks the field modified.
    const auto changing = [this](void (QLineEdit::*op)()) {
        return [this, op] {
            if (m_binding->ensureEditing()) {
                (this->*op)();
                m_binding->markModified();
            }
        };
    };
    // Entries that change the text are enabled only with a bound, writable field; Copy and Select
    // All do not depend on it.
    const bool canChange = m_binding->field() && !m_binding->field()->readOnly();
    menu.addAction(editMenuText(EditAction::Undo), this, changing(&QLineEdit::undo))
        ->setEnabled(canChange && isUndoAvailable());
    menu.addSeparator();
    menu.addAction(editMenuText(EditAction::Cut), this, changing(&QLineEdit::cut))
        ->setEnabled(canChange && hasSelectedText() && !masked);
    menu.addAction(editMenuText(EditAction::Copy), this, &QLineEdit::copy)->setEnabled(hasSelectedText() && !masked);
    menu.addAction(editMenuText(EditAction::Paste), this, changing(&QLineEdit::paste))->setEnabled(canChange);
    menu.addAction(editMenuText(EditAction::Delete), this, changing(&QLineEdit::del))
        ->setEnabled(canChange && hasSelectedText());
    menu.addSeparator();
    menu.addAction(editMenuText(EditAction::SelectAll), this, &QLineEdit::selectAll);
    menu.exec(event->globalPos());
}

} // namespace controls
