/*
 * Shows every modal box of the program, either as a message box with the chosen buttons or as a
 * dialog with a masked password field, and turns the click into a BoxAnswer. ask counts the box as
 * open for its whole run and hands the request to an installed answerer when there is one.
 * Otherwise it remembers the window that had the focus, so that window can be activated again when
 * the box closes. messageDlg and showMessage fill a BoxRequest with a title, a default and an
 * escape button and pass it to show, which goes through ask.
 */
#include "desktop/MessageBox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace controls {

namespace {

// Empty until setAnswerer installs one; a function-local static, so it exists from its first use.
MessageBoxes::Answerer& answerer() {
    static MessageBoxes::Answerer a;
    return a;
}

// Counts the boxes being asked right now; a box opened from inside another's event loop raises it
// above 1.
int openBoxes = 0;

// Raises the count for its own lifetime, so every return and exception path of ask lowers it
// again.
struct OpenBox {
    OpenBox() { ++openBoxes; }
    ~OpenBox() { --openBoxes; }
    OpenBox(const OpenBox&) = delete;
    OpenBox& operator=(const OpenBox&) = delete;
};

QMessageBox::Icon iconOf(BoxType type) {
    switch (type) {
    case BoxType::Warning: return QMessageBox::Warning;
    case BoxType::Error: return QMessageBox::Critical;
    case BoxType::Information: return QMessageBox::Information;
    case BoxType::Confirmation: return QMessageBox::Question;
    case BoxType::Plain: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::ButtonRole roleOf(BoxButton b) {
    switch (b) {
    case BoxButton::Yes: return QMessageBox::YesRole;
    case BoxButton::No: return QMessageBox::NoRole;
    case BoxButton::Ok: return QMessageBox::AcceptRole;
    case BoxButton::Cancel: return QMessageBox::RejectRole;
    case BoxButton::None: break;
    }
    return QMessageBox::InvalidRole;
}

} // namespace

// The ampersand makes J and N the keyboard shortcuts of Ja and Nein.
QString buttonCaption(BoxButton button) {
    switch (button) {
    case BoxButton::Yes: return QStringLiteral("&Ja");
    case BoxButton::No: return QStringLiteral("&Nein");
    case BoxButton::Ok: return QStringLiteral("OK");
    case BoxButton::Cancel: return QStringLiteral("Abbrechen");
    case BoxButton::None: break;
    }
    return {};
}

void MessageBoxes::setAnswerer(Answerer a) { answerer() = std::move(a); }

bool MessageBoxes::isOpen() { return openBoxes > 0; }

namespace {

// Each button ends the dialog with its position plus one, so exec's 0 (Escape or the close button)
// can stand for escapeButton; with the buttons Ok, Cancel, a click on Cancel gives 2 and so
// made[1].
BoxAnswer askPassword(const BoxRequest& request) {
    QDialog box;
    box.setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(&box);
    auto* text = new QLabel(request.text, &box);
    text->setTextFormat(Qt::PlainText);
    layout->addWidget(text);
    auto* entry = new QLineEdit(&box);
    entry->setEchoMode(QLineEdit::Password);
    entry->setObjectName(QStringLiteral("passwordEntry"));
    layout->addWidget(entry);
    auto* buttons = new QDialogButtonBox(&box);
    QList<QPair<QPushButton*, BoxButton>> made;
    for (BoxButton b : request.buttons) {
        QPushButton* button = buttons->addButton(
            buttonCaption(b), b == BoxButton::Cancel ? QDialogButtonBox::RejectRole : QDialogButtonBox::AcceptRole);
        button->setDefault(b == request.defaultButton);
        // made is read at click time, after the loop has filled it, so the lookup finds the
        // button's index.
        QObject::connect(button, &QPushButton::clicked, &box, [&box, &made, button] {
            for (int i = 0; i < made.size(); ++i)
                if (made[i].first == button)
                    box.done(i + 1);
        });
        made.append({button, b});
    }
    layout->addWidget(buttons);
    // Adds 160 pixels to the title's width in the title-bar font, so the title is not cut off.
    box.setMinimumWidth(QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(request.title) + 160);
    entry->setFocus();
    const int chosen = box.exec();
    BoxAnswer answer(chosen > 0 ? made[chosen - 1].second : request.escapeButton);
    // Only a real button other than Cancel returns the typed text; Escape, closing and Cancel
    // return it empty.
    if (chosen > 0 && answer.button != BoxButton::Cancel)
        answer.text = entry->text();
    // The typed password leaves the entry field's memory with the box.
    entry->setText(QString(entry->text().size(), QChar(u'*')));
    entry->clear();
    return answer;
}

} // namespace

namespace {

// The active window, or (between two boxes, before the first has handed the focus back) the program's visible one.
QWidget* windowToReturnTo() {
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // Dialogs are skipped: a box closing between two others is not the window to give the keyboard
    // back to.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<QDialog*>(w))
            return w;
    return nullptr;
}

} // namespace

BoxAnswer MessageBoxes::ask(const BoxRequest& request) {
    // Counted even when an answerer replies, so isOpen holds under tests too.
    const OpenBox open;
    // An installed answerer replaces the whole box: no widget is made and the focus is left as it
    // is.
    if (answerer())
        return answerer()(request);
    // The boxes have no parent; without this, a window manager that does not hand the focus back (or none at all)
    // leaves the keyboard nowhere once a box closes, and the next Strg+S goes unheard.
    const QPointer<QWidget> before = windowToReturnTo();
    // Runs on every return below, the password dialog's too; the QPointer turns null if the window
    // is deleted while the box is open.
    const auto giveBack = qScopeGuard([&before] {
        if (before && before->isVisible())
            before->activateWindow();
    });
    if (request.asksPassword)
        return askPassword(request);
    QMessageBox box(iconOf(request.type), request.title, request.text);
    box.setTextFormat(Qt::PlainText);
    QList<QPair<QPushButton*, BoxButton>> made;
    for (BoxButton b : request.buttons) {
        QPushButton* button = box.addButton(buttonCaption(b), roleOf(b));
        made.append({button, b});
        if (b == request.defaultButton)
            box.setDefaultButton(button);
        if (b == request.escapeButton)
            box.setEscapeButton(button);
    }
    // Wide enough for its title (a short text would make it narrower than the title bar needs).
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        // The title's width in the title-bar font plus 120 pixels; a spacer in a new last row
        // spanning all columns keeps the box at least this wide.
        const int titleWidth =
            QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(request.title) + 120;
        grid->addItem(new QSpacerItem(titleWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                      1, grid->columnCount());
    }
    // Centred on the screen, not on a window.
    box.adjustSize();
    // adjustSize comes first, so rect() has the final size when the box's centre is put on the
    // primary screen's free area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
    // The clicked button is matched back to the BoxButton it was made for.
    for (const auto& [button, b] : made)
        if (box.clickedButton() == button)
            return BoxAnswer(b);
    // Nothing matched, as when no button was clicked: the answer is the escape button.
    return BoxAnswer(request.escapeButton);
}

QString applicationTitleFor(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // Cuts at the first dot, then lowers every character after the first: "LIEFERANTEN.EXE" gives
    // "Lieferanten"; a one-character name stays as it is.
    name = name.left(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    if (name.size() > 1)
        name = name.left(1) + name.mid(1).toLower();
    return name;
}

QString applicationTitle() { return applicationTitleFor(QCoreApplication::applicationFilePath()); }

BoxButton messageDlg(const QString& text, BoxType type, const QList<BoxButton>& buttons) {
    BoxRequest r;
    r.type = type;
    r.text = text;
    r.buttons = buttons;
    switch (type) {
    case BoxType::Warning: r.title = QStringLiteral("Warnung"); break;
    case BoxType::Error: r.title = QStringLiteral("Fehler"); break;
    case BoxType::Information: r.title = QStringLiteral("Information"); break;
    case BoxType::Confirmation: r.title = QStringLiteral("Bestätigung"); break;
    case BoxType::Plain: r.title = applicationTitle(); break;
    }
    // Enter takes the first button; no buttons leave no default.
    r.defaultButton = buttons.isEmpty() ? BoxButton::None : buttons.front();
    // Escape answers with the button that says no, or with the only one.
    for (BoxButton b : {BoxButton::Cancel, BoxButton::No})
        if (buttons.contains(b) && r.escapeButton == BoxButton::None)
            r.escapeButton = b;
    // With Yes and Ok there is no escape button; with Ok alone it is Ok.
    if (r.escapeButton == BoxButton::None && buttons.size() == 1)
        r.escapeButton = buttons.front();
    return MessageBoxes::show(r);
}

void showMessage(const QString& text) { showMessage(text, QString()); }

void showMessage(const QString& text, const QString& about) {
    BoxRequest r;
    // With about "Import", the title reads the application's title, a dash, then "Import".
    r.title = about.isEmpty() ? applicationTitle() : QStringLiteral("%1 – %2").arg(applicationTitle(), about);
    r.type = BoxType::Plain;
    r.text = text;
    r.buttons = {BoxButton::Ok};
    r.defaultButton = r.escapeButton = BoxButton::Ok;
    MessageBoxes::show(r);
}

} // namespace controls
