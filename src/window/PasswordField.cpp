/*
 * Gives password line edits their masked look, and attaches to a bound edit an eye action that
 * reveals the text while the entry is being changed. The toggle follows focus, key and table-state
 * events, so the eye appears only while the user is typing. Leaving the field, or the end of
 * editing, masks the text again.
 */
#include "window/PasswordField.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>

#include "controls/ActionBoundary.h"
#include "controls/DbEdit.h"
#include "dataset/DaoTable.h"
#include "window/Pictures.h"

void showAsPassword(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    // "*" for each character, as WindowStyle says.
    edit->setToolTip(QStringLiteral("Doppelklick zeigt das Kennwort an"));
}

namespace {

class RevealToggle : public QObject {
public:
    RevealToggle(controls::DbEdit* edit, std::function<void()> onShown)
        : QObject(edit), m_edit(edit), m_shown(std::move(onShown)) {
        m_eye = new QAction(pictures::eyeIcon(false), QStringLiteral("Kennwort zeigen (Strg+Umschalt+K)"), edit);
        m_eye->setObjectName(QStringLiteral("revealPassword"));
        m_eye->setCheckable(true);
        m_eye->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_K));
        // The shortcut fires only while this field has the focus.
        m_eye->setShortcutContext(Qt::WidgetShortcut);
        // The eye stays hidden until follow() finds the user typing.
        m_eye->setVisible(false);
        edit->addAction(m_eye, QLineEdit::TrailingPosition);
        connect(m_eye, &QAction::toggled, this, controls::asAction([this](bool shown) { show(shown); }));
        edit->installEventFilter(this);
        // A save or a cancel, from wherever it came, ends the typing.
        connect(edit->binding(), &controls::FieldBinding::fieldBound, this, controls::asAction([this] {
                    // Once the field is bound to a table, each change of the table's state runs
                    // follow again; UniqueConnection stops a rebinding to the same table from
                    // connecting twice.
                    if (dataset::DaoTable* table = m_edit->binding()->table())
                        connect(table, &dataset::DaoTable::stateChanged, this, &RevealToggle::follow,
                                Qt::UniqueConnection);
                }));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        // Leaving the field unchecks the eye, which masks the text through show(), then falls
        // through so follow hides the eye.
        case QEvent::FocusOut: m_eye->setChecked(false); [[fallthrough]];
        case QEvent::FocusIn:
        case QEvent::KeyRelease: follow(); break;
        // The shortcut works from the first key on, before the eye shows.
        case QEvent::ShortcutOverride: follow(); break;
        default: break;
        }
        // Never swallows an event, so the edit still gets each one.
        return false;
    }

private:
    // The eye is there while the password is being typed, and only then.
    void follow() {
        // Both conditions are needed: focus alone, while the entry is only shown, keeps the eye
        // away.
        const bool typing = m_edit->hasFocus() && m_edit->editing();
        m_eye->setVisible(typing);
        m_eye->setEnabled(typing);
        if (!typing)
            m_eye->setChecked(false);
    }

    void show(bool shown) {
        // The callback runs before the text becomes readable.
        if (shown && m_shown)
            m_shown();
        m_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        m_eye->setIcon(pictures::eyeIcon(shown));
        m_eye->setText(shown ? QStringLiteral("Kennwort verbergen (Strg+Umschalt+K)")
                             : QStringLiteral("Kennwort zeigen (Strg+Umschalt+K)"));
    }

    controls::DbEdit* m_edit;
    std::function<void()> m_shown;
    QAction* m_eye;
};

} // namespace

// The toggle is parented to the edit, so it is deleted along with the edit.
void addRevealToggle(controls::DbEdit* edit, std::function<void()> shown) { new RevealToggle(edit, std::move(shown)); }
