/*
 * Builds the supplier main window: a menu, a tool bar with the navigator, the command buttons and
 * the search box, a detail frame of data-bound edits placed at fixed coordinates, the grid and a
 * status bar. The constructor only creates widgets. bindData then attaches them to a data module's
 * source, installs the save and missing-entry hooks, and disables what the table lacks;
 * showNotOpen disables everything that needs the table. On first show, event() restores the
 * remembered place and fits the window to its screen. It fits again once the window manager's
 * frame is known, and on first activation it puts the focus into the search box. On X11 a timer
 * keeps track of the last active window of another program, for typing a login into it.
 */
#include "window/Tfmain.h"

#include "suppliers/AccessLog.h"
#include "suppliers/SupplierFields.h"

#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QStyleOptionFrame>
#include <QToolBar>

#include "controls/ActionBoundary.h"
#include "datamodule/TData.h"
#include "window/CaptionedFrame.h"
#include "window/MainLayout.h"
#include "window/ObjectNames.h"
#include "window/PasswordField.h"
#include "window/Pictures.h"
#include "window/WindowMemory.h"
#include "window/WindowShortcuts.h"
#include "window/WindowStyle.h"

using namespace controls;
using dataset::DataSetState;

namespace {

// Every field button sits at x 335, just right of the 250-pixel edits that start at x 80. NoFocus
// keeps them out of the Tab order.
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

// adjustSize fits the label to its text. alignLabelsWithFields later changes its geometry.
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
    // The style option is built as the line edit builds it, so the style returns the same contents
    // rectangle it uses for drawing.
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.rect = edit->rect();
    opt.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    opt.midLineWidth = 0;
    opt.state |= QStyle::State_Sunken;
    QRect r =
        edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit).marginsRemoved(edit->textMargins());
    // The one-pixel margin at top and bottom. If the contents start at y 2 with height 17 and the
    // font is 13 high, then r becomes y 3, height 15, and the text top is 3 + (15 - 13 + 1) / 2 =
    // 4.
    r.adjust(0, 1, 0, -1);
    return r.y() + (r.height() - edit->fontMetrics().height() + 1) / 2;
}

// Every bound edit starts at x 80 and is 250 by 21. The field name is the data column it shows and
// edits.
DbEdit* boundEdit(QWidget* parent, const char* name, const QString& field, int top) {
    auto* e = new DbEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setDataField(field);
    e->setGeometry(80, top, 250, 21);
    return e;
}

// The caption of a supplier field, as the field model names it.
QString captionOf(const char* field) { return suppliers::supplierField(QString::fromLatin1(field))->caption(); }

} // namespace

// The order matters: the tool bar creates the search box and the detail frame creates the edits,
// and the tab order below needs both.
Tfmain::Tfmain(QWidget* parent) : QMainWindow(parent) {
    useWindowStyle();
    setObjectName(QStringLiteral("fmain"));
    setWindowTitle(QStringLiteral("Lieferanten Velmora"));
    setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
    setAttribute(Qt::WA_AlwaysShowToolTips);

    buildMenu();
    buildToolBar();
    buildDetailFrame();

    grid = new DbGrid;
    grid->setObjectName(QLatin1String(objectNames::grid));
    // Each column gives the field, the title and the width in pixels.
    grid->setColumns({{QStringLiteral("Firma"), QStringLiteral("Firma"), 194},
                      {QStringLiteral("Benutzername"), QStringLiteral("Benutzername"), 130},
                      {QStringLiteral("URL"), QStringLiteral("URL"), 203}});
    setCentralWidget(new MainLayout(detailFrame, 426, grid));

    buildStatusBar();

    // Tab runs from the search box through the customer number, the company and the other fields
    // to the note, then into the grid. The customer number comes before the company, although it
    // is shown lower down.
    setTabOrder(suche, edkdnr);
    setTabOrder(edkdnr, edfirma);
    setTabOrder(edfirma, edurl);
    setTabOrder(edurl, edlogon);
    setTabOrder(edlogon, edkennwort);
    setTabOrder(edkennwort, edeinmalcode);
    setTabOrder(edeinmalcode, edemail);
    setTabOrder(edemail, edbemerkung);
    setTabOrder(edbemerkung, grid);

    installShortcuts(*this);

    // Outer size 996 x 571 at the design's frame: a client area of 988 x 525 below the menu.
    resize(988, 525 + menuBar()->sizeHint().height());
}

Tfmain::~Tfmain() = default;

void Tfmain::buildMenu() {
    QMenu* datei = menuBar()->addMenu(QStringLiteral("&Datei"));
    fileMenu = datei->menuAction();
    fileMenu->setObjectName(QLatin1String(objectNames::fileMenu));
    searchAllAction = datei->addAction(QStringLiteral("In allen Feldern &suchen …"));
    searchAllAction->setObjectName(QLatin1String(objectNames::searchAllAction));
    // Strg+Umschalt+F opens the search over all fields.
    searchAllAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    connect(searchAllAction, &QAction::triggered, this, asAction([this] { onSearchAllTriggered(); }));
    passwordReportAction = datei->addAction(QStringLiteral("Kennwort-&Bericht …"));
    passwordReportAction->setObjectName(QLatin1String(objectNames::passwordReportAction));
    connect(passwordReportAction, &QAction::triggered, this, asAction([this] { onPasswordReportTriggered(); }));
    deletedEntriesAction = datei->addAction(QStringLiteral("&Gelöschte Einträge …"));
    deletedEntriesAction->setObjectName(QLatin1String(objectNames::deletedEntriesAction));
    deletedEntriesAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    connect(deletedEntriesAction, &QAction::triggered, this, asAction([this] { onDeletedEntriesTriggered(); }));
    refreshAction = datei->addAction(QStringLiteral("&Aktualisieren"));
    refreshAction->setObjectName(QLatin1String(objectNames::refreshAction));
    refreshAction->setShortcut(QKeySequence(Qt::Key_F5));
    connect(refreshAction, &QAction::triggered, this, asAction([this] { onRefreshTriggered(); }));
    letInAction = datei->addAction(QStringLiteral("&Kollegen freigeben …"));
    letInAction->setObjectName(QLatin1String(objectNames::letInAction));
    // Hidden until bindData finds that the module uses a key for each colleague.
    letInAction->setVisible(false);
    connect(letInAction, &QAction::triggered, this, asAction([this] { onLetInTriggered(); }));
    datei->addSeparator();
    quitAction = datei->addAction(QStringLiteral("&Beenden"));
    quitAction->setObjectName(QLatin1String(objectNames::quitAction));
    // Quitting goes through close(), so the window's close handling runs as it would for the title
    // bar's button.
    connect(quitAction, &QAction::triggered, this, &QWidget::close);
    QMenu* hilfe = menuBar()->addMenu(QStringLiteral("&Hilfe"));
    helpMenu = hilfe->menuAction();
    helpMenu->setObjectName(QLatin1String(objectNames::helpMenu));
    infoAction = hilfe->addAction(QStringLiteral("&Info"));
    infoAction->setObjectName(QLatin1String(objectNames::infoAction));
    connect(infoAction, &QAction::triggered, this, asAction([this] { onInfoTriggered(); }));
}

void Tfmain::buildToolBar() {
    toolBar = addToolBar(QLatin1String(objectNames::toolBar));
    toolBar->setObjectName(QLatin1String(objectNames::toolBar));
    toolBar->setMovable(false);
    toolBar->setFloatable(false);
    toolBar->setIconSize(QSize(16, 16));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setContextMenuPolicy(Qt::PreventContextMenu);
    // 22 px buttons, one line above and the edge line below (WindowStyle): 24 px, items side by side.
    toolBar->setFixedHeight(24);

    navigator = new DbNavigator;
    navigator->setObjectName(QLatin1String(objectNames::navigator));
    toolBar->addWidget(navigator);
    toolBar->addSeparator()->setObjectName(QLatin1String(objectNames::navigatorSeparator));

    // Made like the field buttons but placed by the tool bar: fixed height 22, no focus, text
    // beside the picture.
    const auto command = [this](const char* name, const QString& caption, pictures::Shape shape) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setIcon(pictures::commandIcon(shape));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(22);
        toolBar->addWidget(b);
        return b;
    };
    newButton = command(objectNames::newButton, QStringLiteral("Neu"), pictures::Shape::Plus);
    deleteButton = command(objectNames::deleteButton, QStringLiteral("Löschen"), pictures::Shape::Minus);
    saveButton = command(objectNames::saveButton, QStringLiteral("Speichern"), pictures::Shape::Floppy);
    // Neu and Löschen are as wide as their picture and caption were in the design; Speichern the standard 75.
    newButton->setFixedWidth(51);
    deleteButton->setFixedWidth(72);
    saveButton->setFixedWidth(75);
    connect(newButton, &QToolButton::clicked, this, asAction([this] { onNewClicked(); }));
    connect(deleteButton, &QToolButton::clicked, this, asAction([this] { onDeleteClicked(); }));
    connect(saveButton, &QToolButton::clicked, this, asAction([this] { onSaveClicked(); }));
    toolBar->addSeparator()->setObjectName(QLatin1String(objectNames::commandSeparator));

    searchCaption = new QLabel(QStringLiteral("Suche:"));
    searchCaption->setObjectName(QLatin1String(objectNames::searchCaption));
    searchCaption->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The 10-pixel right margin leaves a gap between the right-aligned caption and the search box.
    searchCaption->setContentsMargins(0, 0, 10, 0);
    searchCaption->setFixedSize(92, 22);
    toolBar->addWidget(searchCaption);

    suche = new SearchBox;
    suche->setObjectName(QLatin1String(objectNames::suche));
    suche->setFixedSize(121, 22);
    toolBar->addWidget(suche);
    // Every change of the search text calls sucheChange, and entering the box from another control
    // calls sucheEnter.
    connect(suche, &QLineEdit::textChanged, this, asAction([this] { sucheChange(); }));
    connect(suche, &SearchBox::entered, this, asAction([this] { sucheEnter(); }));
}

void Tfmain::buildDetailFrame() {
    detailFrame = new CaptionedFrame(QStringLiteral("Zugangsdaten"));
    detailFrame->setObjectName(QLatin1String(objectNames::detailFrame));
    QWidget* g = detailFrame;

    // Labels start at y 18 and are 25 pixels apart, three pixels below their edits, until
    // alignLabelsWithFields sets their final geometry.
    firmaLabel = label(g, objectNames::firmaLabel, captionOf("Firma"), 5, 18);
    urlLabel = label(g, objectNames::urlLabel, captionOf("URL"), 5, 43);
    kdnrLabel = label(g, objectNames::kdnrLabel, captionOf("KDNR"), 5, 68);
    logonLabel = label(g, objectNames::logonLabel, captionOf("Benutzername"), 5, 93);
    kennwortLabel = label(g, objectNames::kennwortLabel, captionOf("Kennwort"), 5, 118);
    einmalcodeLabel = label(g, objectNames::einmalcodeLabel, captionOf("Einmalcode"), 5, 143);
    emailLabel = label(g, objectNames::emailLabel, captionOf("E-Mailadresse"), 5, 168);

    edfirma = boundEdit(g, objectNames::edfirma, QStringLiteral("Firma"), 15);
    edurl = boundEdit(g, objectNames::edurl, QStringLiteral("URL"), 40);
    edkdnr = boundEdit(g, objectNames::edkdnr, QStringLiteral("KDNR"), 65);
    edlogon = boundEdit(g, objectNames::edlogon, QStringLiteral("Benutzername"), 90);
    edkennwort = boundEdit(g, objectNames::edkennwort, QStringLiteral("Kennwort"), 115);
    edeinmalcode = boundEdit(g, objectNames::edeinmalcode, QStringLiteral("Einmalcode"), 140);
    edemail = boundEdit(g, objectNames::edemail, QStringLiteral("E-Mailadresse"), 165);
    // The secret fields are set up first, because this narrows the one-time-code edit before the
    // labels are aligned to the edits' final geometry.
    buildSecretFields(g);

    alignLabelsWithFields();
    buildFieldButtons(g);

    // The note's label and memo take the rest of the frame below the single-line fields, at x 2.
    bemerkungLabel = label(g, objectNames::bemerkungLabel, captionOf("Bemerkung"), 2, 194);
    edbemerkung = new DbMemo(g);
    edbemerkung->setObjectName(QLatin1String(objectNames::edbemerkung));
    edbemerkung->setDataField(QStringLiteral("Bemerkung"));
    edbemerkung->setGeometry(2, 212, 422, 266);

    hiddenKennwort = new QLineEdit(g);
    hiddenKennwort->setObjectName(QLatin1String(objectNames::hiddenKennwort));
    hiddenKennwort->setGeometry(15, 405, 121, 21);
    hiddenKennwort->setVisible(false);
}

void Tfmain::buildSecretFields(QWidget* g) {
    // Both secret fields are masked and get a reveal toggle. The toggle records which secret was
    // shown.
    for (DbEdit* secret : {edkennwort, edeinmalcode}) {
        showAsPassword(secret);
        const QString what =
            secret == edkennwort ? suppliers::access::passwordShown : suppliers::access::codeSecretShown;
        addRevealToggle(secret, [this, what] {
            // Before bindData, m_data is null, so a reveal is recorded only once a module is
            // bound.
            if (m_data)
                m_data->recordAccess(what);
        });
    }
    // The secret as the site shows it under its QR code; beside it, the code it makes now.
    edeinmalcode->setGeometry(80, 140, 125, 21);
    edeinmalcode->setPlaceholderText(QStringLiteral("otpauth://… oder Base32"));
    codeDisplay = new OneTimeCodeDisplay(g);
    codeDisplay->setObjectName(QLatin1String(objectNames::codeDisplay));
    codeDisplay->setGeometry(210, 140, 120, 21);
    codeDisplay->setAlignment(Qt::AlignCenter);
    codeDisplay->setFont(QFont(QStringLiteral("DejaVu Sans Mono"), 9, QFont::Bold));
    // The display reads the secret from the edit whenever it refreshes, and each change of the
    // text refreshes it.
    codeDisplay->setSecretSource([this] { return edeinmalcode->text(); });
    connect(edeinmalcode, &QLineEdit::textChanged, codeDisplay, &OneTimeCodeDisplay::refresh);
    // A new password, made by chance, from inside the field: no control of the window moves for it.
    generateAction = new QAction(pictures::dieIcon(), QStringLiteral("Kennwort erzeugen (Strg+G)"), edkennwort);
    generateAction->setObjectName(QLatin1String(objectNames::generateAction));
    generateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    // Ctrl+G works only while the password edit has the focus.
    generateAction->setShortcutContext(Qt::WidgetShortcut);
    // The die sits inside the password edit, at its trailing end.
    edkennwort->addAction(generateAction, QLineEdit::TrailingPosition);
    connect(generateAction, &QAction::triggered, this, asAction([this] { onGeneratePasswordTriggered(); }));
    connect(edkennwort, &DbEdit::doubleClicked, this, asAction([this] { edkennwortDblClick(); }));
}

void Tfmain::alignLabelsWithFields() {
    // A label's text stands on the line of its field's text.
    for (auto [l, e] : {std::pair{firmaLabel, edfirma},
                        {urlLabel, edurl},
                        {kdnrLabel, edkdnr},
                        {logonLabel, edlogon},
                        {kennwortLabel, edkennwort},
                        {einmalcodeLabel, edeinmalcode},
                        {emailLabel, edemail}}) {
        // The label keeps its x and width. It takes the edit's y, with the text top as its top
        // margin and that plus the font height as its height. An edit at y 15 with text top 4
        // gives a label at y 15 whose text starts at 19.
        const int textTop = lineEditTextTop(e);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setContentsMargins(0, textTop, 0, 0);
        l->setGeometry(l->x(), e->y(), l->width(), textTop + l->fontMetrics().height());
    }
}

void Tfmain::buildFieldButtons(QWidget* g) {
    // The button tops follow the rows of the fields: 15 for the company (history), 40 for the URL,
    // 65 for the customer number, 90 for the user name, 115 for the password, 140 for the code and
    // 165 for the e-mail. The login button sits below, at 188.
    browserButton = speedButton(g, objectNames::browserButton, QStringLiteral("Browser"), pictures::browserIcon(),
                                QStringLiteral("Startet den Standard-Browser mit der Adresse links"), 40);
    copyKdnrButton = speedButton(g, objectNames::copyKdnrButton, QStringLiteral("Kopieren"), pictures::copyIcon(),
                                 QStringLiteral("Kopiert die Kundennummer in die Zwischenablage"), 65);
    copyLogonButton = speedButton(g, objectNames::copyLogonButton, QStringLiteral("Kopieren"), pictures::copyIcon(),
                                  QStringLiteral("kopiert den Benutzernamen in die Zwischenablage"), 90);
    copyPasswordButton =
        speedButton(g, objectNames::copyPasswordButton, QStringLiteral("Kopieren"), pictures::copyIcon(),
                    QStringLiteral("Kopiert das Kennwort in die Zwischenablage"), 115);
    copyEmailButton = speedButton(g, objectNames::copyEmailButton, QStringLiteral("Kopieren"), pictures::copyIcon(),
                                  QStringLiteral("kopiert die Emailadresse in die Zwischenablage"), 165);
    copyCodeButton = speedButton(g, objectNames::copyCodeButton, QStringLiteral("Kopieren"), pictures::copyIcon(),
                                 QStringLiteral("Kopiert den aktuellen Einmalcode in die Zwischenablage"), 140);
    historyButton = speedButton(g, objectNames::historyButton, QStringLiteral("Verlauf"), pictures::historyIcon(),
                                QStringLiteral("Zeigt die früheren Versionen dieses Eintrags"), 15);
    connect(historyButton, &QToolButton::clicked, this, asAction([this] { onHistoryClicked(); }));
    connect(browserButton, &QToolButton::clicked, this, asAction([this] { onBrowserClicked(); }));
    connect(copyLogonButton, &QToolButton::clicked, this, asAction([this] { onCopyLogonClicked(); }));
    connect(copyPasswordButton, &QToolButton::clicked, this, asAction([this] { onCopyPasswordClicked(); }));
    connect(copyKdnrButton, &QToolButton::clicked, this, asAction([this] { onCopyKdnrClicked(); }));
    connect(copyEmailButton, &QToolButton::clicked, this, asAction([this] { onCopyEmailClicked(); }));
    connect(copyCodeButton, &QToolButton::clicked, this, asAction([this] { onCopyCodeClicked(); }));
    loginButton = speedButton(g, objectNames::loginButton, QStringLiteral("Anmelden"), pictures::browserIcon(),
                              QStringLiteral("Tippt Benutzername, Tab, Kennwort und Enter in das Fenster, das vor "
                                             "diesem aktiv war, ohne die Zwischenablage"),
                              188);
    // Widened from the column's 70 pixels to 86.
    loginButton->resize(86, loginButton->height()); // the longest caption of the column
    connect(loginButton, &QToolButton::clicked, this, asAction([this] { onLoginClicked(); }));
    // On X11 the window keeps track of the other programs' windows the user was in, to type into the last one.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        m_typing = std::make_unique<LoginTyping>();
        m_watchActive.setInterval(400);
        connect(&m_watchActive, &QTimer::timeout, this, [this] { rememberPreviousWindow(); });
        // The watch starts only when login typing reports no reason to be unavailable.
        if (m_typing->unavailableReason().isEmpty()) {
            rememberPreviousWindow(); // the one the user started the program from
            m_watchActive.start();
        }
    }
}

void Tfmain::buildStatusBar() {
    statusLine = statusBar();
    statusLine->setObjectName(QLatin1String(objectNames::statusLine));
    statusLine->setFont(QApplication::font("QStatusBar"));
    // The status bar's height is fixed at 19 pixels, with a size grip.
    statusLine->setSizeGripEnabled(true);
    statusLine->setFixedHeight(19);
    const auto panel = [this](const QString& text, int width) {
        auto* l = new QLabel(text);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        l->setFixedWidth(width);
        statusLine->addWidget(l);
        return l;
    };
    // Two fixed panels of 115 and 50 pixels come first. The database state label then takes the
    // remaining width.
    panel(QStringLiteral("Velmora Lieferanten"), 115)->setObjectName(QLatin1String(objectNames::statusPanel1));
    panel(QString(), 50)->setObjectName(QLatin1String(objectNames::statusPanel2));
    databaseState = new QLabel;
    databaseState->setObjectName(QLatin1String(objectNames::databaseState));
    statusLine->addWidget(databaseState, 1);
}

void Tfmain::showNotOpen(const QString& reason) {
    // The start's box said it once; the window keeps saying it, and offers nothing that needs the table.
    databaseState->setText(reason);
    databaseState->setToolTip(reason);
    // The reason is shown in dark red, and the tooltip carries the full text.
    databaseState->setStyleSheet(QStringLiteral("QLabel { color: #a00000; }"));
    for (QWidget* w :
         std::initializer_list<QWidget*>{navigator, newButton, deleteButton, saveButton, suche, detailFrame, grid})
        w->setEnabled(false);
    for (QAction* a : {searchAllAction, passwordReportAction, deletedEntriesAction, refreshAction, generateAction})
        a->setEnabled(false);
}

void Tfmain::bindData(TData* module) {
    // A null module detaches every bound control and returns before any hook is installed. The
    // clipboard delay is then 0.
    m_data = module;
    m_clearClipboardAfter = module ? module->clipboardClearSeconds() : 0;
    dataset::DataSource* source = module ? module->Lieferanten1 : nullptr;
    navigator->setDataSource(source);
    for (DbEdit* e : {edfirma, edurl, edkdnr, edlogon, edkennwort, edeinmalcode, edemail})
        e->setDataSource(source);
    edbemerkung->setDataSource(source);
    grid->setDataSource(source);
    if (!module)
        return;
    if (!module->notOpenReason().isEmpty())
        showNotOpen(module->notOpenReason());
    // Each save of Lieferanten first runs both checks, the one for a missing company first.
    module->Lieferanten->setBeforePost([this] {
        askBeforeSavingWithoutFirma();
        askBeforeSavingADuplicate();
    });
    module->Lieferanten->setOnEntryGone([this] { return askToSaveAsNewEntry(); });
    // showAbsentFields reads m_data, so it runs after the assignment and only with a module.
    showAbsentFields();
    // The colleague menu item appears only for modules with a key for each colleague.
    letInAction->setVisible(module->keyForEachColleague());
}

void Tfmain::rememberPreviousWindow() {
    const auto active = m_typing->activeWindow();
    if (!active)
        return;
    // Windows of this program are skipped, so m_previousWindow keeps the last other program's
    // window the user was in.
    for (const QWidget* ours : QApplication::topLevelWidgets())
        if (ours->internalWinId() == active->id)
            return;
    m_previousWindow = active;
}

void Tfmain::showAbsentFields() {
    const dataset::Field* field = m_data->LieferantenEinmalcode;
    // The fields are disabled only when the table is open, the field is known and it is not
    // present in the table.
    if (!m_data->Lieferanten->active() || !field || field->present())
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{edeinmalcode, codeDisplay, copyCodeButton}) {
        w->setEnabled(false);
        w->setToolTip(QStringLiteral("Die Lieferanten-Tabelle hat das Feld „Einmalcode“ noch nicht. Es kommt hinzu, "
                                     "sobald der Besitzer der Tabelle das Programm startet oder "
                                     "„lieferanten-admin create“ aufruft."));
    }
}

void Tfmain::fitOnScreen() {
    QScreen* screen = this->screen();
    // A maximized or full-screen window, or one without a screen, is left alone. frame is the
    // window manager's border, the outer size minus the client size.
    if (!screen || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect available = screen->availableGeometry();
    const QSize frame = frameGeometry().size() - size();
    // A remembered place is kept where it is, made to fit on a screen.
    if (m_placeRemembered) {
        const QRect placed = placedOnAScreen(frameGeometry());
        if (placed.size() != frameGeometry().size())
            resize(placed.size() - frame);
        move(placed.topLeft());
        return;
    }
    // Otherwise the client size shrinks to fit the available area minus the frame, and the window
    // is centred. On a 1280 x 720 area with a 996 x 592 outer size, the left edge lands at about
    // 142 and the top at about 64.
    const QSize fitting = size().boundedTo(available.size() - frame);
    if (fitting != size())
        resize(fitting);
    QRect placed(frameGeometry().topLeft(), fitting + frame);
    placed.moveCenter(available.center());
    // Clamping keeps the top-left corner inside the available area, so the title bar never ends up
    // above the screen's top or off its left edge.
    placed.moveTopLeft(QPoint(std::max(available.left(), placed.left()), std::max(available.top(), placed.top())));
    move(placed.topLeft());
}

void Tfmain::restorePlace() {
    const std::optional<WindowPlace> place = rememberedWindowPlace();
    if (!place)
        return;
    // The flag makes fitOnScreen keep this place instead of centring the window.
    m_placeRemembered = true;
    setGeometry(place->geometry);
    // Only columns that both were stored and exist in the grid are set. Widths of 0 or less keep
    // the grid's default.
    for (int column = 0; column < std::min<int>(place->columnWidths.size(), grid->horizontalHeader()->count());
         ++column)
        if (place->columnWidths[column] > 0)
            grid->setColumnWidth(column, place->columnWidths[column]);
    // Maximizing after setGeometry leaves the remembered size as the normal geometry, so
    // un-maximizing returns to it.
    if (place->maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfmain::rememberPlace() const {
    // A hidden window saves nothing, so a window closed before showing keeps the last saved place.
    if (!isVisible())
        return;
    WindowPlace place;
    // The normal geometry is stored, so a maximized window remembers its unmaximized place. The
    // current geometry is used when the normal geometry is invalid.
    place.geometry = normalGeometry().isValid() ? normalGeometry() : geometry();
    place.maximized = isMaximized();
    for (int column = 0; column < grid->horizontalHeader()->count(); ++column)
        place.columnWidths.append(grid->columnWidth(column));
    rememberWindowPlace(place);
}

bool Tfmain::event(QEvent* event) {
    // The base class handles the event first, so the show, move or activation has already taken
    // effect below.
    const bool result = QMainWindow::event(event);
    // Centred on the screen when first shown, and never larger than it (a
    // small screen, or a large scale factor); once more when the window
    // manager's frame is known, which comes after the window shows.
    if (event->type() == QEvent::Show && !m_activatedOnce) {
        // The place is restored once, even if Show arrives again before the first activation.
        if (!m_placeRestored) {
            m_placeRestored = true;
            restorePlace();
        }
        fitOnScreen();
    }
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::WindowActivate) &&
        !m_framedFit && isVisible() && frameGeometry().size() != size()) {
        // The second fit runs once, on the first move, resize or activation where the outer size
        // differs from the client size.
        m_framedFit = true;
        fitOnScreen();
    }
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        // The focus is set on the first activation only.
        m_activatedOnce = true;
        // The first control that takes the Tab key gets the focus: the search box.
        QWidget* focused = focusWidget();
        // The focus moves only when it is nowhere yet or already in the search box.
        if (!focused || focused == suche) {
            bool entered = false;
            // The temporary connection reports whether setFocus emitted entered at once. When the
            // box already had the focus, there is no focus-in event and nothing is emitted, so
            // sucheEnter is called directly. Either way it runs exactly once.
            auto once = connect(suche, &SearchBox::entered, this, [&entered] { entered = true; });
            suche->setFocus(Qt::OtherFocusReason);
            disconnect(once);
            if (!entered)
                sucheEnter();
        }
    }
    // The base class's result is returned, so the handling above never changes whether Qt
    // considers the event handled.
    return result;
}
