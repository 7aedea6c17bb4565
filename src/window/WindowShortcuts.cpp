#include "window/WindowShortcuts.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "controls/ActionBoundary.h"
#include "window/Tfmain.h"

namespace {

struct Command {
    QKeySequence keys;
    QString name; // as the tooltip shows it
};

// Text fields claim some of these keys for themselves (Strg+E, Strg+U and
// Strg+K edit the line on this platform); the window's commands win.
class CommandKeysFirst : public QObject {
public:
    CommandKeysFirst(QObject* parent, QList<QKeySequence> keys) : QObject(parent), m_keys(std::move(keys)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::ShortcutOverride)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const QKeySequence pressed(key->keyCombination());
        return m_keys.contains(pressed); // not accepted: the window's shortcut takes it
    }

private:
    QList<QKeySequence> m_keys;
};

void withShortcutInTooltip(QWidget* button, const QString& keys) {
    QString hint = button->toolTip();
    if (hint.isEmpty())
        if (auto* b = qobject_cast<QAbstractButton*>(button))
            hint = b->text();
    button->setToolTip(QStringLiteral("%1 (%2)").arg(hint, keys));
}

} // namespace

void installShortcuts(Tfmain& w) {
    QList<QKeySequence> commandKeys;
    const auto add = [&](QKeySequence keys, QWidget* context, auto handler) {
        auto* action = new QAction(&w);
        action->setShortcut(keys);
        action->setShortcutContext(context == &w ? Qt::WindowShortcut : Qt::WidgetShortcut);
        QObject::connect(action, &QAction::triggered, &w, controls::asAction(handler));
        context->addAction(action);
        if (context == &w)
            commandKeys << keys;
        return action;
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_F), &w, [&w] {
        w.suche->setFocus(Qt::ShortcutFocusReason);
        w.suche->selectAll();
    });
    add(QKeySequence(Qt::CTRL | Qt::Key_S), &w, [&w] { w.onSaveClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_N), &w, [&w] { w.onNewClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Delete), &w, [&w] { w.onDeleteClicked(); });
    w.grid->setDeleteCommand([&w] { w.onDeleteClicked(); }); // the grid's own key: one question
    add(QKeySequence(Qt::CTRL | Qt::Key_B), &w, [&w] { w.onCopyLogonClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_K), &w, [&w] { w.onCopyKdnrClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_E), &w, [&w] { w.onCopyEmailClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_T), &w, [&w] { w.onCopyCodeClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), &w, [&w] { w.onLoginClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_U), &w, [&w] { w.onBrowserClicked(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_H), &w, [&w] { w.onHistoryClicked(); });
    // In the grid Strg+C copies the password, as password keepers do; in a field it is the field's copy.
    add(QKeySequence(Qt::CTRL | Qt::Key_C), w.grid, [&w] { w.onCopyPasswordClicked(); });

    auto* filter = new CommandKeysFirst(&w, commandKeys);
    for (QLineEdit* edit : w.findChildren<QLineEdit*>())
        edit->installEventFilter(filter);
    for (QPlainTextEdit* memo : w.findChildren<QPlainTextEdit*>())
        memo->installEventFilter(filter);

    withShortcutInTooltip(w.newButton, QStringLiteral("Strg+N"));
    withShortcutInTooltip(w.deleteButton, QStringLiteral("Strg+Entf"));
    withShortcutInTooltip(w.saveButton, QStringLiteral("Strg+S"));
    withShortcutInTooltip(w.browserButton, QStringLiteral("Strg+U"));
    withShortcutInTooltip(w.historyButton, QStringLiteral("Strg+H"));
    withShortcutInTooltip(w.copyLogonButton, QStringLiteral("Strg+B"));
    withShortcutInTooltip(w.copyPasswordButton, QStringLiteral("Strg+C in der Liste"));
    withShortcutInTooltip(w.copyKdnrButton, QStringLiteral("Strg+K"));
    withShortcutInTooltip(w.copyEmailButton, QStringLiteral("Strg+E"));
    withShortcutInTooltip(w.copyCodeButton, QStringLiteral("Strg+T"));
    withShortcutInTooltip(w.loginButton, QStringLiteral("Strg+Umschalt+A"));
}
