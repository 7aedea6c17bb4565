/*
 * Drives the window that WindowFixture builds with key and mouse clicks, then checks the results
 * in the database, the clipboard, tool tips and message boxes. Each test slot builds its own
 * fixture from rows of field values and finds widgets through the parts helpers. The boxes fixture
 * answers or records questions instead of blocking on them. OpenedUrls catches addresses the
 * window hands to the desktop, so no browser opens. Later slots check layout and drawing: toolbar
 * geometry, fitting on the screen, pixmap sharpness, and label text lined up with field text in a
 * grabbed image.
 */
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QToolBar>
#include <QToolTip>

#include "WindowFixture.h"
#include "WindowParts.h"

using namespace controls;
using dataset::DataSetState;

// Receives what the window hands to the desktop to open.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    // Registering this object for http and https makes QDesktopServices::openUrl call the open
    // slot instead of starting a browser, so a test can read which address the window asked for.
    OpenedUrls() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
    }
    // Both schemes are unregistered so no handler still points at this object after it is
    // destroyed.
    ~OpenedUrls() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
    }
    // Addresses in the order the window asked to open them.
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << url.toString(); }
};

// The window from the keyboard, and the feedback it gives.
class TestKeyboard : public QObject {
    Q_OBJECT

    static int rows(const WindowFixture& f) { return f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(); }

    // QTest::keyClick takes the key and the modifiers separately, so a combination such as Ctrl+S
    // is split here.
    static void press(QWidget* w, QKeyCombination keys) { QTest::keyClick(w, keys.key(), keys.keyboardModifiers()); }

private slots:
    void commandKeysWorkFromAField() {
        // From the later checks, the six values land where Ctrl+B copies "anna", Ctrl+K copies the
        // number, Ctrl+E copies the mail address, the grid's Ctrl+C copies "Ge#heim" and Ctrl+U
        // opens the address.
        WindowFixture f{{"Alpha", "K-1", "anna", "Ge#heim", "a@example.com", "Example.com/Login"}, {"Beta"}};
        QLineEdit* field = parts::edkdnr(f.window);
        field->setFocus();
        // Typing "7" after "K-1" gives "K-17". Ctrl+S is pressed while focus is still in the
        // field, so the save has to include the unsaved edit.
        f.type(field, "7");
        press(field, Qt::CTRL | Qt::Key_S);
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("K-17"));

        const QList<QPair<QKeyCombination, QString>> copies = {
            {Qt::CTRL | Qt::Key_B, "anna"}, {Qt::CTRL | Qt::Key_K, "K-17"}, {Qt::CTRL | Qt::Key_E, "a@example.com"}};
        for (const auto& [keys, copied] : copies) {
            // The clipboard is cleared first, so each comparison can only pass if this key put the
            // text there.
            QGuiApplication::clipboard()->clear();
            press(field, keys);
            QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        }
        QCOMPARE(field->text(), QStringLiteral("K-17")); // the field's own Strg+K did not run

        // The handlers stay installed until urls leaves scope at the end of the test.
        OpenedUrls urls;
        press(field, Qt::CTRL | Qt::Key_U);
        QCOMPARE(urls.opened, QStringList{"https://example.com/Login"});

        // Strg+C in a field is the field's copy; in the grid it copies the password.
        parts::edlogon(f.window)->setFocus();
        // The whole field text is selected so that the field's own copy has something to copy.
        // "anna" shows it copied the selection and not the password.
        parts::edlogon(f.window)->selectAll();
        press(parts::edlogon(f.window), Qt::CTRL | Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("anna"));
        parts::grid(f.window)->setFocus();
        press(parts::grid(f.window), Qt::CTRL | Qt::Key_C);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ge#heim"));
        // The password copy also carries this KDE mime hint, which clipboard managers that follow
        // the convention read to keep the value out of their history.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));

        // Ctrl+N from the grid starts insert state and moves focus to the first field, with no
        // box.
        press(parts::grid(f.window), Qt::CTRL | Qt::Key_N);
        QCOMPARE(f.table().state(), DataSetState::Insert);
        QVERIFY(parts::edfirma(f.window)->hasFocus());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Both rows expect the same question, so a field and the grid reach one delete path.
    void deleteKeyAsksItsQuestion_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("question");
        QTest::newRow("a field") << "edfirma"
                                 << "Wollen Sie den Eintrag „Alpha“ wirklich löschen?";
        QTest::newRow("the grid: the same question") << "DBGrid1"
                                                     << "Wollen Sie den Eintrag „Alpha“ wirklich löschen?";
    }

    void deleteKeyAsksItsQuestion() {
        QFETCH(QString, from);
        QFETCH(QString, question);
        WindowFixture f{{"Alpha"}, {"Beta"}};
        // The widget is looked up by object name, so each value in the "from" column must be a
        // widget's objectName.
        QWidget* w = f.window->findChild<QWidget*>(from);
        w->setFocus();
        // The queued Yes answers the question without blocking. With two rows at the start, a
        // count of 1 afterwards proves exactly one entry was deleted.
        f.boxes.answerNext(BoxButton::Yes);
        press(w, Qt::CTRL | Qt::Key_Delete);
        QCOMPARE(f.boxes.texts(), QStringList{question});
        QCOMPARE(rows(f), 1);
    }

    void searchKeysAndFeedback() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        SearchBox* s = parts::suche(f.window);
        s->setFocus();
        // "be" moves to Beta. Adding "x" gives "bex", which matches nothing: the box flags it with
        // a tool tip and a background while the shown entry stays.
        f.type(s, "be");
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        QVERIFY(!s->showsNoMatch());
        f.type(s, "x");
        QVERIFY(s->showsNoMatch());
        QCOMPARE(s->toolTip(), QStringLiteral("Kein Eintrag beginnt mit „bex“"));
        QVERIFY(s->styleSheet().contains("background"));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta")); // the entry stays
        // Backspace returns the text to "be", which matches again, so the style sheet empties and
        // the tool tip goes back to the hint that names Strg+F.
        QTest::keyClick(s, Qt::Key_Backspace);
        QVERIFY(!s->showsNoMatch());
        QVERIFY(s->styleSheet().isEmpty());
        QVERIFY(s->toolTip().contains("Strg+F"));

        // Strg+F from elsewhere keeps the text and selects it; Esc empties the box.
        parts::grid(f.window)->setFocus();
        press(parts::grid(f.window), Qt::CTRL | Qt::Key_F);
        QVERIFY(s->hasFocus());
        QCOMPARE(s->text(), QStringLiteral("be"));
        QCOMPARE(s->selectedText(), QStringLiteral("be"));
        QTest::keyClick(s, Qt::Key_Escape);
        QCOMPARE(s->text(), QString());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
    }

    void altAloneChangesNothing() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        SearchBox* s = parts::suche(f.window);
        s->setFocus();
        f.type(s, "be");
        QTest::keyClick(s, Qt::Key_Alt);
        // The second Alt goes to whatever widget holds focus after the first, in case the first
        // press moved focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
        QCOMPARE(s->text(), QStringLiteral("be"));
        DbGrid* g = parts::grid(f.window);
        g->setFocus();
        // Insert starts insert state in the grid. The Alt presses that follow must not cancel it.
        QTest::keyClick(g, Qt::Key_Insert);
        QTest::keyClick(g, Qt::Key_Alt);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Alt);
        QCOMPARE(f.table().state(), DataSetState::Insert);
    }

    void copyShowsANoteAndAnEmptyFieldCopiesNothing() {
        // The number and user name are empty, so only the password has something to copy.
        WindowFixture f{{"Alpha", "", "", "Ge#heim"}};
        QTest::mouseClick(parts::copyPasswordButton(f.window), Qt::LeftButton);
        QCOMPARE(QToolTip::text(), QStringLiteral("Kennwort kopiert"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ge#heim"));
        QTest::mouseClick(parts::copyLogonButton(f.window), Qt::LeftButton); // no user name
        QCOMPARE(QToolTip::text(), QStringLiteral("Nichts zu kopieren"));
        // The password copied before is not pasted where the user meant the user name.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // What another program put there stays.
        QGuiApplication::clipboard()->setText(QStringLiteral("fremd"));
        // The number field is empty too; copying it must leave the other program's "fremd" on the
        // clipboard.
        QTest::mouseClick(parts::copyKdnrButton(f.window), Qt::LeftButton);
        QCOMPARE(QToolTip::text(), QStringLiteral("Nichts zu kopieren"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("fremd"));
        // The note hides by itself; this waits up to five seconds for it to go.
        QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), 5000);
        const QList<QPair<QWidget*, QString>> hints = {
            {parts::newButton(f.window), "Strg+N"},       {parts::deleteButton(f.window), "Strg+Entf"},
            {parts::saveButton(f.window), "Strg+S"},      {parts::browserButton(f.window), "Strg+U"},
            {parts::copyLogonButton(f.window), "Strg+B"}, {parts::copyPasswordButton(f.window), "Strg+C"},
            {parts::copyKdnrButton(f.window), "Strg+K"},  {parts::copyEmailButton(f.window), "Strg+E"}};
        // On failure the whole tool tip is printed, so a wrong shortcut text is visible.
        for (const auto& [button, keys] : hints)
            QVERIFY2(button->toolTip().contains(keys), qPrintable(button->toolTip()));
    }

    void qtsOwnTextsAreGerman() {
        WindowFixture f{{"Alpha"}};
        std::unique_ptr<QMenu> menu(parts::suche(f.window)->createStandardContextMenu());
        QStringList texts;
        for (const QAction* a : menu->actions())
            texts << a->text().remove('&').section('\t', 0, 0);
        QVERIFY2(texts.contains("Einfügen") && texts.contains("Alles auswählen"), qPrintable(texts.join('|')));
        QCOMPARE(QKeySequence(Qt::CTRL | Qt::Key_Delete).toString(QKeySequence::NativeText),
                 QStringLiteral("Strg+Entf"));

        // A bound field keeps its own menu (its entries ask for edit state) in the same words.
        QStringList fieldTexts;
        // The context menu runs its own event loop inside sendEvent. A timer set before the event
        // is therefore the way to read the popup and close it, and closing it lets sendEvent
        // return.
        QTimer::singleShot(200, [&] {
            if (auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (const QAction* a : popup->actions())
                    if (!a->isSeparator())
                        fieldTexts << a->text().remove('&');
                popup->close();
            }
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                parts::edfirma(f.window)->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(parts::edfirma(f.window), &event);
        QVERIFY2(fieldTexts.contains("Einfügen") && fieldTexts.contains("Alles auswählen"),
                 qPrintable(fieldTexts.join('|')));
    }

    // The toolbar as laid out: each item's left edge and width in the toolbar.
    void toolbarAsLaidOut_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("width");
        // The items sit edge to edge except for 8-pixel gaps: 0+120+8=128, 128+51=179, 179+72=251,
        // 251+75=326, then 326+8=334 and 334+92=426.
        QTest::newRow("navigator") << "DBNavigator1" << 0 << 120;
        QTest::newRow("Neu") << "ToolButton2" << 128 << 51;
        QTest::newRow("Löschen") << "ToolButton3" << 179 << 72;
        QTest::newRow("Speichern") << "ToolButton5" << 251 << 75;
        QTest::newRow("Suche:") << "Panel1" << 334 << 92;
        QTest::newRow("search box") << "suche" << 426 << 121;
    }

    void toolbarAsLaidOut() {
        QFETCH(QString, item);
        QFETCH(int, left);
        QFETCH(int, width);
        WindowFixture f;
        // The toolbar is 24 pixels high and sits right above the central widget.
        QCOMPARE(parts::toolBar(f.window)->height(), 24);
        QCOMPARE(parts::toolBar(f.window)->geometry().topLeft(),
                 f.window->centralWidget()->geometry().topLeft() - QPoint(0, 24));
        auto* w = f.window->findChild<QWidget*>(item);
        QVERIFY(w);
        // Mapping the item's origin into toolbar coordinates gives its left edge relative to the
        // toolbar, however deeply the item is nested.
        const QRect r(w->mapTo(parts::toolBar(f.window), QPoint(0, 0)), w->size());
        QCOMPARE(r.left(), left);
        QCOMPARE(r.width(), width);
        // Every item is 22 high inside the 24-pixel toolbar.
        QCOMPARE(r.height(), 22);
    }

    // At any scale factor the window fits on its screen, its frame included
    // (ctest runs this again on a 1280 x 800 screen at scales 1.5 and 2 under a
    // window manager), and the pictures stay sharp.
    void fitsOnTheScreenAndPicturesStaySharp() {
        WindowFixture f{{"Alpha"}};
        const QRect available = f.window->screen()->availableGeometry();
        // With a window manager the frame is added only after the window shows, so the test waits
        // until the frame size differs from the client size.
        if (qEnvironmentVariableIsSet("LIEFERANTEN_TEST_WINDOW_MANAGER")) // its frame comes after the window shows
            QTRY_VERIFY_WITH_TIMEOUT(f.window->frameGeometry().size() != f.window->size(), 10000);
        // QTRY retries because the window may still be moved or resized after it shows. The
        // message prints the frame and the available size.
        QTRY_VERIFY2(available.contains(f.window->frameGeometry()),
                     qPrintable(QString("%1,%2 %3x%4 in %5x%6")
                                    .arg(f.window->frameGeometry().x())
                                    .arg(f.window->frameGeometry().y())
                                    .arg(f.window->frameGeometry().width())
                                    .arg(f.window->frameGeometry().height())
                                    .arg(available.width())
                                    .arg(available.height())));
        const qreal scale = f.window->devicePixelRatio();
        const QList<QPair<QToolButton*, int>> pictures = {{parts::saveButton(f.window), 16},
                                                          {parts::copyPasswordButton(f.window), 16},
                                                          {parts::navigator(f.window)->button(DbNavigator::Next), 12}};
        for (const auto& [button, size] : pictures) {
            // At scale 1.5 a 16-pixel icon must be 24 pixels wide with ratio 1.5, and the 12-pixel
            // navigator arrow must be 18.
            const QPixmap pm = button->icon().pixmap(QSize(size, size), scale);
            QCOMPARE(pm.devicePixelRatio(), scale); // as many pixels as the screen shows, never scaled up
            QCOMPARE(pm.width(), qRound(size * scale));
        }
        // The window's icon is the launcher's drawing, sharp up to 256 pixels.
        const QImage icon = f.window->windowIcon().pixmap(QSize(256, 256), 1.0).toImage();
        QCOMPARE(icon.size(), QSize(256, 256));
        // The centre pixel must be opaque and a corner pixel fully transparent at the full
        // 256-pixel size.
        QVERIFY(qAlpha(icon.pixel(128, 128)) == 255 && qAlpha(icon.pixel(2, 2)) == 0);
    }

    // Each label's text stands on the line of its field's text, as drawn on screen.
    void labelsStandOnTheLineOfTheirFields() {
        WindowFixture f{{"Alpha", "K-1", "Bernd", "x", "E@example.com", "Example.com"}};
        const QImage image = parts::detailFrame(f.window)->grab().toImage();
        // Scans the area row by row from the top and returns the first y that has a pixel with
        // gray below 100, or -1 if there is none.
        const auto topOfInk = [&](const QRect& area) {
            for (int y = area.top(); y <= area.bottom(); ++y)
                for (int x = area.left(); x <= area.right(); ++x)
                    if (qGray(image.pixel(x, y)) < 100)
                        return y;
            return -1;
        };
        const QList<QPair<QLabel*, QLineEdit*>> rows = {{parts::firmaLabel(f.window), parts::edfirma(f.window)},
                                                        {parts::kdnrLabel(f.window), parts::edkdnr(f.window)},
                                                        {parts::logonLabel(f.window), parts::edlogon(f.window)},
                                                        {parts::emailLabel(f.window), parts::edemail(f.window)}};
        for (const auto& [label, edit] : rows) {
            // Only the band's vertical extent is used: the field's top and height.
            const QRect band(0, edit->y(), 1, edit->height());
            const int labelInk = topOfInk(QRect(label->x(), band.y(), label->width(), band.height()));
            // The field area is inset 4 pixels from the left and 3 from the top and bottom, and is
            // 40 wide, so the field's frame is not taken for text ink.
            const int fieldInk = topOfInk(QRect(edit->x() + 4, band.y() + 3, 40, band.height() - 6));
            // A tolerance of 0 means label and field ink must start on the same pixel row.
            QVERIFY2(std::abs(labelInk - fieldInk) <= 0,
                     qPrintable(QString("%1: label %2, field %3").arg(label->text()).arg(labelInk).arg(fieldInk)));
        }
    }

    void aBoxIsWideEnoughForItsTitle() {
        // With an empty answerer, show opens a real modal box instead of a recorded one.
        MessageBoxes::setAnswerer({}); // a real box
        int width = 0;
        int titleWidth = 0;
        // show blocks in the box's modal loop, so this timer reads the box width, measures the
        // title with the title-bar font, and closes the box to let show return.
        QTimer::singleShot(300, [&] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                width = box->width();
                titleWidth =
                    QFontMetrics(QApplication::font("QWorkspaceTitleBar")).horizontalAdvance(box->windowTitle());
                box->close();
            }
        });
        BoxRequest r;
        r.title = QStringLiteral("Ein recht langer Titel für ein kurzes Kennwort");
        r.text = QStringLiteral("x");
        r.buttons = {BoxButton::Ok};
        r.defaultButton = r.escapeButton = BoxButton::Ok;
        MessageBoxes::show(r);
        // The box must be at least 100 pixels wider than its title text.
        QVERIFY2(width >= titleWidth + 100, qPrintable(QString("%1 < %2 + 100").arg(width).arg(titleWidth)));
    }

    void aCopiedPasswordLeavesTheClipboardWhenSetTo() {
        WindowFixture f{{"Alpha", "", "", "Ge#heim"}};
        // The setting is appended to the ini file in the database folder, and bindData is called
        // again so the window reads it.
        QFile ini(f.module.db.folder() + "/Lieferanten.ini");
        QVERIFY(ini.open(QIODevice::Append));
        ini.write("[Sicherheit]\r\nZwischenablageLeerenNach=1\r\n");
        ini.close();
        f.window->bindData(f.module.data.get());
        QTest::mouseClick(parts::copyPasswordButton(f.window), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ge#heim"));
        // The copied password must leave the clipboard within three seconds.
        QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QString(), 3000);

        // Someone else's later copy stays.
        QTest::mouseClick(parts::copyPasswordButton(f.window), Qt::LeftButton);
        // Another copy replaces the password before the timer fires. After 1.5 seconds it is still
        // there, so clearing removes only the window's own copy.
        QGuiApplication::clipboard()->setText("anderes");
        QTest::qWait(1500);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("anderes"));
    }
};

// The macro supplies the test executable's main for this class.
LIEFERANTEN_GUI_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
