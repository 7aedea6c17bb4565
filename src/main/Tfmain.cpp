/*
 * Builds the main window from hand-placed widgets and runs its commands against the data module's
 * Lieferanten table. The constructor builds menu, toolbar, detail frame and grid, lays them out
 * and chains the tab order; bindData later points every data-aware control at one data source.
 * Every command slot starts with beginCommand, which refuses while a message box is open and
 * otherwise commits pending field text. The first show sizes and centres the window, the first
 * activation focuses the search box, and closing asks about an unsaved entry.
 */
#include "Tfmain.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QCloseEvent>
#include <QGroupBox>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QToolBar>

#include "MainLayout.h"
#include "MessageBox.h"
#include "Pictures.h"
#include "ShellOpen.h"
#include "TData.h"
#include "VersionInfo.h"
#include "WindowShortcuts.h"

using namespace controls;
using dataset::DataSetState;

// Set by the constructor and cleared by the destructor only while it still names that window.
Tfmain* fmain = nullptr;

namespace {

// Every button sits at x 335, right of the 250-wide fields that start at x 80; only the top
// varies, in the same 25-pixel steps as the fields.
QToolButton* speedButton(QWidget* parent, const char* name, const QString& caption, const QIcon& icon,
                         const QString& hint, int top) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(icon);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(335, top, 70, 22);
    return b;
}

// The label is sized to its caption before it is placed; buildDetailFrame later replaces its
// height to line it up with its field.
QLabel* label(QWidget* parent, const char* name, const QString& caption, int left, int top) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->adjustSize();
    l->move(left, top);
    return l;
}

// Where a line edit draws the top of its text, as the line edit computes it:
// inside the style's contents rectangle, one pixel of margin, centred.
int lineEditTextTop(const QLineEdit* edit) {
    // The same frame option the line edit paints with, so the style's contents rectangle matches
    // the one it draws in.
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins());
    r.adjust(0, 1, 0, -1);
    // Example: a contents rectangle at y 2, 17 high, is at y 3, 15 high after the one-pixel trim;
    // with a font 13 high the text top is 3 + (15 - 13 + 1) / 2 = 4.
    return r.y() + (r.height() - edit->fontMetrics().height() + 1) / 2;
}

// Each bound edit is 250 by 21 at x 80 and shows the named field of whatever data source bindData
// sets later.
DbEdit* boundEdit(QWidget* parent, const char* name, const QString& field, int top) {
    auto* e = new DbEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDataField(field);
    e->setGeometry(80, top, 250, 21);
    return e;
}

} // namespace

Tfmain::Tfmain(QWidget* parent) : QMainWindow(parent) {
    fmain = this;
    setObjectName(QStringLiteral("fmain"));
    setWindowTitle(QStringLiteral("Lieferanten Velmora"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setAttribute(Qt::WA_AlwaysShowToolTips);

    buildMenu();
    buildToolBar();
    buildDetailFrame();

    // The grid shows three of the fields, with their column widths in pixels.
    DBGrid1 = new DbGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({{QStringLiteral("Firma"), QStringLiteral("Firma"), 194},
                         {QStringLiteral("Benutzername"), QStringLiteral("Benutzername"), 130},
                         {QStringLiteral("URL"), QStringLiteral("URL"), 203}});
    setCentralWidget(new MainLayout(GroupBox1, 426, DBGrid1));

    buildStatusBar();

    // Tab runs search box, KDNR, Firma, URL, user name, password, e-mail, remark, grid; KDNR comes
    // before Firma although it sits lower in the frame.
    setTabOrder(suche, edkdnr);
    setTabOrder(edkdnr, edfirma);
    setTabOrder(edfirma, edurl);
    setTabOrder(edurl, edlogon);
    setTabOrder(edlogon, edkennwort);
    setTabOrder(edkennwort, edemail);
    setTabOrder(edemail, edbemerkung);
    setTabOrder(edbemerkung, DBGrid1);

    installShortcuts(*this);

    // Outer size 996 x 571 at the design's frame: a client area of 988 x 525 below the menu.
    resize(988, 525 + menuBar()->sizeHint().height());
}

Tfmain::~Tfmain() {
    // Another window may have taken the global since; only the window it names clears it.
    if (fmain == this)
        fmain = nullptr;
}

void Tfmain::buildMenu() {
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    Datei1 = datei->menuAction();
    Datei1->setObjectName(QStringLiteral("Datei1"));
    Beenden1 = datei->addAction(QStringLiteral("&Beenden"));
    Beenden1->setObjectName(QStringLiteral("Beenden1"));
    // Beenden closes the window, so it goes through closeEvent and its question about unsaved
    // changes.
    connect(Beenden1, &QAction::triggered, this, &QWidget::close);
    QMenu* hilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    Hilfe1 = hilfe->menuAction();
    Hilfe1->setObjectName(QStringLiteral("Hilfe1"));
    Update1 = hilfe->addAction(QStringLiteral("&Info"));
    Update1->setObjectName(QStringLiteral("Update1"));
    // The Info item reaches Update1Click and so beginCommand, like every command.
    connect(Update1, &QAction::triggered, this, [this] { Update1Click(Update1); });
}

void Tfmain::buildToolBar() {
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    // 22 px buttons, one line above and the edge line below: 24 px, items side by side.
    ToolBar1->setStyleSheet(QStringLiteral("QToolBar { border: none; border-bottom: 1px solid palette(mid); spacing: 0px; "
                                           "padding: 1px 0px 0px 0px; } QToolBar::separator { width: 8px; }"));
    ToolBar1->setFixedHeight(24);

    DBNavigator1 = new DbNavigator;
    DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));
    ToolBar1->addWidget(DBNavigator1);
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton1"));

    // Each command button is added to the toolbar, 22 high inside the 24-pixel bar, and takes no
    // focus, so a click leaves the focus in the field being edited.
    const auto command = [this](const char* name, const QString& caption, pictures::Shape shape) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(pictures::commandIcon(shape));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(22);
        ToolBar1->addWidget(b);
        return b;
    };
    ToolButton2 = command("ToolButton2", QStringLiteral("Neu"), pictures::Shape::Plus);
    ToolButton3 = command("ToolButton3", QStringLiteral("Löschen"), pictures::Shape::Minus);
    ToolButton5 = command("ToolButton5", QStringLiteral("Speichern"), pictures::Shape::Floppy);
    // Neu and Löschen are as wide as their picture and caption were in the design; Speichern the standard 75.
    ToolButton2->setFixedWidth(51);
    ToolButton3->setFixedWidth(72);
    ToolButton5->setFixedWidth(75);
    connect(ToolButton2, &QToolButton::clicked, this, [this] { ToolButton2Click(ToolButton2); });
    connect(ToolButton3, &QToolButton::clicked, this, [this] { ToolButton3Click(ToolButton3); });
    connect(ToolButton5, &QToolButton::clicked, this, [this] { ToolButton5Click(ToolButton5); });
    ToolBar1->addSeparator()->setObjectName(QStringLiteral("ToolButton4"));

    Panel1 = new QLabel(QStringLiteral("Suche:"));
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Panel1->setContentsMargins(0, 0, 10, 0);
    // The caption is right-aligned with a 10-pixel gap before the search box.
    Panel1->setFixedSize(92, 22);
    ToolBar1->addWidget(Panel1);

    suche = new SearchBox;
    suche->setObjectName(QStringLiteral("suche"));
    suche->setFixedSize(121, 22);
    ToolBar1->addWidget(suche);
    // Every change of the search text runs a lookup by Firma; entering the box clears it.
    connect(suche, &QLineEdit::textChanged, this, [this] { sucheChange(suche); });
    connect(suche, &SearchBox::entered, this, [this] { sucheEnter(suche); });
}

void Tfmain::buildDetailFrame() {
    GroupBox1 = new QGroupBox(QStringLiteral("Zugangsdaten"));
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // The frame line runs through the middle of the caption, above the first row of fields.
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox#GroupBox1 { border: 1px solid palette(mid); margin-top: 6px; } "
                                            "QGroupBox#GroupBox1::title { subcontrol-origin: margin; left: 8px; "
                                            "padding: 0px 2px; top: -1px; }"));
    QWidget* g = GroupBox1;

    Label1 = label(g, "Label1", QStringLiteral("Firma"), 5, 18);
    Label2 = label(g, "Label2", QStringLiteral("URL"), 5, 43);
    Label3 = label(g, "Label3", QStringLiteral("KDNR"), 5, 68);
    Label4 = label(g, "Label4", QStringLiteral("Benutzername"), 5, 93);
    Label5 = label(g, "Label5", QStringLiteral("Kennwort"), 5, 118);
    Label6 = label(g, "Label6", QStringLiteral("E-Mailadresse"), 5, 143);

    edfirma = boundEdit(g, "edfirma", QStringLiteral("Firma"), 15);
    edurl = boundEdit(g, "edurl", QStringLiteral("URL"), 40);
    edkdnr = boundEdit(g, "edkdnr", QStringLiteral("KDNR"), 65);
    edlogon = boundEdit(g, "edlogon", QStringLiteral("Benutzername"), 90);
    edkennwort = boundEdit(g, "edkennwort", QStringLiteral("Kennwort"), 115);
    edemail = boundEdit(g, "edemail", QStringLiteral("E-Mailadresse"), 140);
    // The password field masks its text; its doubleClicked signal reaches edkennwortDblClick,
    // which shows the password in a message box.
    edkennwort->setEchoMode(QLineEdit::Password);
    edkennwort->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
    edkennwort->setToolTip(QStringLiteral("Doppelklick zeigt das Kennwort an"));
    connect(edkennwort, &DbEdit::doubleClicked, this, [this] { edkennwortDblClick(edkennwort); });

    // A label's text stands on the line of its field's text.
    for (auto [l, e] : {std::pair{Label1, edfirma}, {Label2, edurl}, {Label3, edkdnr}, {Label4, edlogon},
                        {Label5, edkennwort}, {Label6, edemail}}) {
        // The label moves to its field's top and is padded down by the field's own text top, so
        // both texts start on the same pixel row; its height covers that pad plus one line of its
        // font.
        const int textTop = lineEditTextTop(e);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setContentsMargins(0, textTop, 0, 0);
        l->setGeometry(l->x(), e->y(), l->width(), textTop + l->fontMetrics().height());
    }

    SpeedButton1 = speedButton(g, "SpeedButton1", QStringLiteral("Browser"), pictures::browserIcon(),
                               QStringLiteral("Startet den Standard-Browser mit der Adresse links"), 40);
    SpeedButton4 = speedButton(g, "SpeedButton4", QStringLiteral("Kopieren"), pictures::copyIcon(),
                               QStringLiteral("Kopiert die Kundennummer in die Zwischenablage"), 65);
    SpeedButton2 = speedButton(g, "SpeedButton2", QStringLiteral("Kopieren"), pictures::copyIcon(),
                               QStringLiteral("kopiert den Benutzernamen in die Zwischenablage"), 90);
    SpeedButton3 = speedButton(g, "SpeedButton3", QStringLiteral("Kopieren"), pictures::copyIcon(),
                               QStringLiteral("Kopiert das Kennwort in die Zwischenablage"), 115);
    SpeedButton5 = speedButton(g, "SpeedButton5", QStringLiteral("Kopieren"), pictures::copyIcon(),
                               QStringLiteral("kopiert die Emailadresse in die Zwischenablage"), 140);
    connect(SpeedButton1, &QToolButton::clicked, this, [this] { SpeedButton1Click(SpeedButton1); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { SpeedButton2Click(SpeedButton2); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this] { SpeedButton3Click(SpeedButton3); });
    connect(SpeedButton4, &QToolButton::clicked, this, [this] { SpeedButton4Click(SpeedButton4); });
    connect(SpeedButton5, &QToolButton::clicked, this, [this] { SpeedButton5Click(SpeedButton5); });

    Label7 = label(g, "Label7", QStringLiteral("Bemerkung"), 2, 165);
    // The remark fills the frame below its label, 422 wide and 298 high.
    edbemerkung = new DbMemo(g);
    edbemerkung->setObjectName(QStringLiteral("edbemerkung"));
    edbemerkung->setDataField(QStringLiteral("Bemerkung"));
    edbemerkung->setGeometry(2, 180, 422, 298);

    // A hidden plain-echo edit that SpeedButton3Click reads the password through.
    edkennwort2 = new QLineEdit(g);
    edkennwort2->setObjectName(QStringLiteral("edkennwort2"));
    edkennwort2->setGeometry(15, 405, 121, 21);
    edkennwort2->setVisible(false);
}

void Tfmain::buildStatusBar() {
    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFont(QApplication::font("QStatusBar"));
    StatusBar1->setSizeGripEnabled(true);
    StatusBar1->setFixedHeight(19);
    // Each panel is a sunken, fixed-width label added left to right.
    const auto panel = [this](const QString& text, int width) {
        auto* l = new QLabel(text);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFixedWidth(width);
        StatusBar1->addWidget(l);
        return l;
    };
    panel(QStringLiteral("Velmora Lieferanten"), 115)->setObjectName(QStringLiteral("StatusPanel1"));
    panel(QString(), 50)->setObjectName(QStringLiteral("StatusPanel2"));
}

void Tfmain::bindData(TData* module) {
    // Without a module every control is unbound and a copied password stays on the clipboard,
    // since 0 turns clearing off.
    m_clearClipboardAfter = module ? module->clipboardClearSeconds() : 0;
    dataset::DataSource* source = module ? module->Lieferanten1 : nullptr;
    DBNavigator1->setDataSource(source);
    for (DbEdit* e : {edfirma, edurl, edkdnr, edlogon, edkennwort, edemail})
        e->setDataSource(source);
    edbemerkung->setDataSource(source);
    DBGrid1->setDataSource(source);
}

bool Tfmain::event(QEvent* event) {
    const bool result = QMainWindow::event(event);
    // Handled on every Show until the window is first activated, since only the activation sets
    // m_activatedOnce.
    if (event->type() == QEvent::Show && !m_activatedOnce) {
        // Centred on the screen when first shown, and never larger than it
        // (a small screen, or a large scale factor).
        if (QScreen* screen = this->screen()) {
            const QRect available = screen->availableGeometry();
            // The decoration's size is the outer frame minus the client size. Example: on an
            // available area of 800 by 600 with a frame of 8 by 30, the client is cut to at most
            // 792 by 570.
            const QSize frame = frameGeometry().size() - size();
            const QSize fitting = size().boundedTo(available.size() - frame);
            if (fitting != size())
                resize(fitting);
            QRect placed = frameGeometry();
            placed.moveCenter(available.center());
            // After centring, a window larger than the area would start left of or above it; the
            // top-left is clamped into the available area.
            placed.moveTopLeft(QPoint(std::max(available.left(), placed.left()), std::max(available.top(), placed.top())));
            move(placed.topLeft());
        }
    }
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        // The first control that takes the Tab key gets the focus: the search box.
        QWidget* focused = focusWidget();
        // Only when nothing else has the focus, or the search box already has it.
        if (!focused || focused == suche) {
            bool entered = false;
            auto once = connect(suche, &SearchBox::entered, this, [&entered] { entered = true; });
            suche->setFocus(Qt::OtherFocusReason);
            disconnect(once);
            // The toolbar's connection also sends entered to sucheEnter; if setFocus raised
            // entered, that already ran, otherwise it is called here, so the search box starts
            // empty either way.
            if (!entered)
                sucheEnter(suche);
        }
    }
    return result;
}

// --- commands

bool Tfmain::beginCommand() {
    // Nothing runs behind a box the user is still reading.
    if (MessageBoxes::isOpen())
        return false;
    // Text still in a cell editor or a field takes part in what the command does.
    if (Data && Data->Lieferanten->active())
        Data->Lieferanten->updateRecord();
    // Every command slot returns at once when this gives false.
    return true;
}

void Tfmain::closeEvent(QCloseEvent* event) {
    dataset::DaoTable* table = Data ? Data->Lieferanten : nullptr;
    if (!table || !table->active()) {
        event->accept();
        return;
    }
    event->ignore();  // until the pending entry is decided on; a refusal below keeps the window
    // Committed first so text still in a field counts toward modified() below.
    table->updateRecord();
    const DataSetState state = table->state();
    // Only a modified entry in Edit or Insert is asked about; a browsing table closes at once.
    if ((state == DataSetState::Edit || state == DataSetState::Insert) && table->modified()) {
        const QString firma = table->findField(QStringLiteral("Firma"))->asString();
        switch (messageDlg(QStringLiteral("Änderungen an „%1“ speichern?").arg(firma), BoxType::Confirmation,
                           {BoxButton::Yes, BoxButton::No, BoxButton::Cancel})) {
        case BoxButton::Yes: table->post(); break;
        case BoxButton::No:
            try {
                table->cancel();
            } catch (const std::exception&) {
                // Discarded; reading the stored version back is not needed for closing.
            }
            break;
        // Cancel, or closing the box, returns with the event still ignored, so the window stays
        // open and the entry is neither posted nor discarded.
        default: return;
        }
    }
    // Reached after Yes posted the entry or No discarded it.
    event->accept();
}

void Tfmain::sucheEnter(QObject*) { suche->setText(QString()); }

void Tfmain::sucheChange(QObject*) {
    if (!beginCommand())
        return;
    const QString text = suche->text();
    // An empty search, or no data module, marks the box as matching.
    if (text.isEmpty() || !Data) {
        suche->showMatch(true);
        return;
    }
    // The box is marked by whether locate found a Firma for the text.
    suche->showMatch(Data->Lieferanten->locate(QStringLiteral("Firma"), text, true, true));
}

void Tfmain::ToolButton2Click(QObject*) {
    if (!beginCommand())
        return;
    // Focus goes to Firma before the new record is inserted.
    edfirma->setFocus(Qt::OtherFocusReason);
    if (Data)
        Data->Lieferanten->insert();
}

void Tfmain::ToolButton3Click(QObject*) {
    if (!beginCommand())
        return;
    // Data is checked only after the question, so without a module the box still appears and
    // nothing is removed.
    if (messageDlg(QStringLiteral("Wollen sie den Eintrag wirklich löschen?"), BoxType::Warning,
                   {BoxButton::Yes, BoxButton::No}) == BoxButton::Yes &&
        Data)
        Data->Lieferanten->remove();
}

void Tfmain::ToolButton5Click(QObject*) {
    if (!beginCommand())
        return;
    if (!Data)
        return;
    const DataSetState state = Data->Lieferanten->state();
    // In any other state the button does nothing.
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        Data->Lieferanten->post();
}

void Tfmain::SpeedButton1Click(QObject*) {
    if (!beginCommand())
        return;
    // Paths and tokens are case-sensitive: only the scheme is compared without case.
    QString url = edurl->text().trimmed();
    if (!url.contains(QLatin1String("http"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("http://"));
    // The URL field only ever opens web pages: a text with "http" somewhere but
    // another scheme (file:, javascript:, a bare path) would open something else.
    if (!url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        url.prepend(QLatin1String("http://"));
    ShellOpen(url);
}

// The note is anchored at the middle of the button's bottom edge and lasts 1500 ms.
void Tfmain::showNote(QWidget* at, const QString& text) {
    // A short note at the button that goes away by itself.
    QToolTip::showText(at->mapToGlobal(QPoint(at->width() / 2, at->height())), text, at, {}, 1500);
}

void Tfmain::copyField(QLineEdit* edit, QWidget* button, const QString& copied) {
    if (edit->text().isEmpty()) {
        showNote(button, QStringLiteral("Nichts zu kopieren"));  // the clipboard stays as it was
        return;
    }
    // The copy goes through the line edit's own selection; deselecting and putting the cursor at 0
    // afterwards leaves the field as it looked before.
    edit->selectAll();
    edit->copy();
    edit->deselect();
    edit->setCursorPosition(0);
    showNote(button, copied);
}

void Tfmain::SpeedButton2Click(QObject*) {
    if (!beginCommand())
        return;
    copyField(edlogon, SpeedButton2, QStringLiteral("Benutzername kopiert"));
}

void Tfmain::SpeedButton3Click(QObject*) {
    if (!beginCommand())
        return;
    // The password is read through the hidden edkennwort2, whose selected text after selectAll is
    // the whole password.
    edkennwort2->setText(edkennwort->text());
    edkennwort2->selectAll();
    const QString password = edkennwort2->selectedText();
    if (password.isEmpty()) {
        showNote(SpeedButton3, QStringLiteral("Nichts zu kopieren"));
        return;
    }
    // Plain text for every program, marked as secret for clipboard managers.
    auto* mime = new QMimeData;
    mime->setText(password);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of mime.
    clipboard->setMimeData(mime);
    showNote(SpeedButton3, QStringLiteral("Kennwort kopiert"));
    // A value of 0 or less keeps the password on the clipboard.
    if (m_clearClipboardAfter > 0) {
        // Only our own copy is taken away: a later copy replaces (and deletes) it.
        const QPointer<QMimeData> ours(mime);
        // Example: 30 seconds give a 30000 ms timer; it is parented to this window, so it does not
        // fire after the window is gone.
        QTimer::singleShot(m_clearClipboardAfter * 1000, this, [ours] {
            QClipboard* board = QGuiApplication::clipboard();
            // If any later copy has replaced or deleted ours, the clipboard is left alone.
            if (ours && board->mimeData() == ours.data())
                board->clear();
        });
    }
}

void Tfmain::SpeedButton4Click(QObject*) {
    if (!beginCommand())
        return;
    copyField(edkdnr, SpeedButton4, QStringLiteral("Kundennummer kopiert"));
}

void Tfmain::SpeedButton5Click(QObject*) {
    if (!beginCommand())
        return;
    copyField(edemail, SpeedButton5, QStringLiteral("E-Mail-Adresse kopiert"));
}

void Tfmain::edkennwortDblClick(QObject*) {
    if (!beginCommand())
        return;
    // The double click shows the unmasked password in a message box.
    showMessage(edkennwort->text());
}

void Tfmain::Update1Click(QObject*) {
    if (!beginCommand())
        return;
    ShowVersionInfo();
}
