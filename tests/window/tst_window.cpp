/*
 * Tests the main window Tfmain: its layout, tab order and remembered place, how typing and keys
 * move the data set between Browse, Edit and Insert, how Esc, moves, saves and closing treat a
 * pending change, and what it shows for a database that did not open. Most slots build a
 * WindowFixture from rows whose first value is the Firma and the seventh the Bemerkung. They then
 * drive the widgets found through parts:: with QTest keys and clicks. Each slot checks the
 * widgets, the data set's state, the stored rows read back with f.module.db.scalar and the boxes
 * recorded in f.boxes.shown, whose answers are queued with answerNext. The _data slots feed rows
 * to the slot of the same name.
 */
#include "WindowFixture.h"
#include "WindowParts.h"
#include "settings/UserPreferences.h"
#include "window/WindowMemory.h"

#include "datamodule/TData.h"
#include <QClipboard>
#include <QGroupBox>
#include <QHeaderView>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolTip>

using namespace controls;
using dataset::DataSetState;

// The window's controls, their bindings and the behaviour of the data-aware controls.
class TestWindow : public QObject {
    Q_OBJECT

    static QToolButton* nav(const WindowFixture& f, DbNavigator::Button b) {
        // Returns one of the navigator's tool buttons; the tests read its enabled state and click
        // it to move, insert or cancel.
        return parts::navigator(f.window)->button(b);
    }

private slots:
    void startsWithAnEmptyFocusedSearchBoxAndTheFirstEntry() {
        // The rows are given with Beta first, yet Alpha is expected as the first entry, so the
        // window shows the table's order, not the order the fixture inserted the rows in.
        WindowFixture f{{"Beta"}, {"Alpha"}};
        QCOMPARE(f.window->windowTitle(), QStringLiteral("Lieferanten Velmora"));
        QCOMPARE(QApplication::focusWidget(), parts::suche(f.window));
        QCOMPARE(parts::suche(f.window)->text(), QString());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QVERIFY(!parts::edfirma(f.window)->isReadOnly()); // a caret shows; the first key asks for edit state
        QCOMPARE(f.table().state(), DataSetState::Browse);
        // At the first entry only the moves backwards are off; Cancel is off because nothing is
        // pending yet.
        QVERIFY(!nav(f, DbNavigator::First)->isEnabled());
        QVERIFY(!nav(f, DbNavigator::Prior)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Next)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Last)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Insert)->isEnabled());
        QVERIFY(!nav(f, DbNavigator::Cancel)->isEnabled());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void layoutFollowsTheDesign() {
        WindowFixture f{{"Alpha"}};
        Tfmain& w = *f.window;
        // The central widget gets what the 525 high client area leaves after the tool bar and
        // status line, e.g. 525 - 30 - 20 = 475 if those were 30 and 20 high.
        QCOMPARE(w.centralWidget()->size(),
                 QSize(988, 525 - parts::toolBar(&w)->height() - parts::statusLine(&w)->height()));
        // The detail frame keeps a fixed width of 426; the grid takes the rest, as
        // resizingGrowsTheGridOnly checks.
        QCOMPARE(parts::detailFrame(&w)->width(), 426);
        QCOMPARE(parts::edfirma(&w)->geometry(), QRect(80, 15, 250, 21));
        QCOMPARE(parts::edkdnr(&w)->geometry(), QRect(80, 65, 250, 21));
        QCOMPARE(parts::copyPasswordButton(&w)->geometry(), QRect(335, 115, 70, 22));
        // The one-time code's row sits between the password and the e-mail address, "Anmelden" below them: the
        // remark starts 32 lower.
        QCOMPARE(parts::edeinmalcode(&w)->geometry(), QRect(80, 140, 125, 21));
        QCOMPARE(parts::copyCodeButton(&w)->geometry(), QRect(335, 140, 70, 22));
        QCOMPARE(parts::edemail(&w)->geometry(), QRect(80, 165, 250, 21));
        QCOMPARE(parts::find<QToolButton>(&w, objectNames::loginButton)->geometry(), QRect(335, 188, 86, 22));
        QCOMPARE(parts::edbemerkung(&w)->geometry(), QRect(2, 212, 422, 266));
        // The hidden Kennwort field is kept out of sight; the password is shown only through
        // edkennwort, in Password echo mode.
        QVERIFY(!parts::hiddenKennwort(&w)->isVisible());
        QCOMPARE(parts::navigator(&w)->size(), QSize(120, 22));
        QCOMPARE(parts::suche(&w)->size(), QSize(121, 22));
        QCOMPARE(parts::grid(&w)->model()->columnCount(), 3);
        const QStringList titles = {"Firma", "Benutzername", "URL"};
        const QList<int> widths = {194, 130, 203};
        // Each column's title and width are checked by index, so titles and widths must stay in
        // the same order.
        for (int c = 0; c < 3; ++c) {
            QCOMPARE(parts::grid(&w)->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
            QCOMPARE(parts::grid(&w)->columnWidth(c), widths[c]);
        }
        QCOMPARE(parts::edkennwort(&w)->echoMode(), QLineEdit::Password);
        QCOMPARE(parts::browserButton(&w)->toolTip(),
                 QStringLiteral("Startet den Standard-Browser mit der Adresse links (Strg+U)"));
        QCOMPARE(parts::edkennwort(&w)->toolTip(), QStringLiteral("Doppelklick zeigt das Kennwort an"));
        QCOMPARE(nav(f, DbNavigator::Next)->toolTip(), QStringLiteral("Nächster Datensatz"));
        // These buttons take no focus, so the tab order skips them and a click on one leaves the
        // focus in the field where it was.
        for (QWidget* b : {static_cast<QWidget*>(parts::newButton(&w)), static_cast<QWidget*>(parts::browserButton(&w)),
                           static_cast<QWidget*>(nav(f, DbNavigator::First))})
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
    }

    void resizingGrowsTheGridOnly() {
        WindowFixture f{{"Alpha"}};
        const int gridHeight = parts::grid(f.window)->height();
        // The window grows by 200 wide and 150 high; QTRY waits because the layout is applied
        // through events.
        f.window->resize(f.window->width() + 200, f.window->height() + 150);
        // All 150 extra pixels of height go to the grid.
        QTRY_COMPARE(parts::grid(f.window)->height(), gridHeight + 150);
        QCOMPARE(parts::detailFrame(f.window)->width(), 426);
        // The memo keeps its 266 height, and the detail frame its 426 width.
        QCOMPARE(parts::edbemerkung(f.window)->height(), 266);
        QCOMPARE(parts::grid(f.window)->width(), f.window->centralWidget()->width() - 426);
        QCOMPARE(f.table().state(), DataSetState::Browse);
    }

    void resizingNeverSavesOrDropsAPendingEntry() {
        WindowFixture f{{"Alpha"}};
        parts::edkdnr(f.window)->setFocus();
        // Typing 7 puts the entry in Edit state; the resize below must neither post nor cancel it.
        f.type(parts::edkdnr(f.window), "7");
        f.window->resize(f.window->width(), f.window->height() + 300);
        // Lets the resize and layout events run before the state is checked.
        QApplication::processEvents();
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("7"));
    }

    // The window comes back with the size, place and column widths the user
    // closed it with, kept for this user only.
    void theWindowRemembersItsPlace() {
        WindowFixture f{{"Alpha"}};
        // Place, size and one column width are changed, so each can be told apart from the
        // laid-out values when a second window opens.
        f.window->move(120, 90);
        f.window->resize(900, 480);
        parts::grid(f.window)->setColumnWidth(0, 251);
        QTRY_COMPARE(f.window->geometry().size(), QSize(900, 480));
        const QRect left = f.window->geometry();
        f.window->close();
        // The preferences file lies under the directory named by XDG_CONFIG_HOME, so the place is
        // stored per user.
        QVERIFY(settings::userPreferences()->fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));

        // A second window bound to the same data module must come back where the first one was
        // closed.
        Tfmain again;
        again.bindData(f.module.data.get());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.geometry(), left);
        QCOMPARE(parts::grid(&again)->columnWidth(0), 251);
        QCOMPARE(parts::grid(&again)->columnWidth(1), 130); // as laid out: only what the user changed differs
        // Maximizing and closing must store the flag and keep the normal geometry, not the
        // maximized one.
        again.showMaximized();
        QTRY_VERIFY(again.isMaximized());
        again.close();
        const std::optional<WindowPlace> kept = rememberedWindowPlace();
        QVERIFY(kept && kept->maximized);
        // 900 by 480 is the size the first window was resized to, which the maximized window
        // returns to when restored.
        QCOMPARE(kept->geometry.size(), QSize(900, 480)); // the size it has when no longer maximized
    }

    // A place on a screen that is gone, or larger than the screen, is moved
    // and shrunk onto the screen present.
    void aRememberedPlaceIsKeptOnTheScreen_data() {
        QTest::addColumn<QRect>("remembered");
        // Each row is a place the present screen cannot show whole: off to the right, above and
        // left, or larger than the screen.
        QTest::newRow("right of the screen") << QRect(5000, 100, 900, 480);
        QTest::newRow("above and left") << QRect(-3000, -2000, 900, 480);
        QTest::newRow("larger than the screen") << QRect(10, 10, 4000, 3000);
    }

    void aRememberedPlaceIsKeptOnTheScreen() {
        QFETCH(QRect, remembered);
        WindowFixture f{{"Alpha"}};
        f.window->close();
        // The place is stored with the maximized flag false and an empty third member, before the
        // second window reads it.
        rememberWindowPlace({remembered, false, {}});
        Tfmain again;
        again.bindData(f.module.data.get());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        const QRect available = again.screen()->availableGeometry();
        // The whole frame, title bar included, must lie inside the screen's available area.
        QTRY_VERIFY(available.contains(again.frameGeometry()));
        // The size is kept only when it fits; for the 4000 wide row the window is shrunk, so only
        // containment is checked.
        if (remembered.width() < available.width())
            QCOMPARE(again.size(), remembered.size());
        // Column 0 comes back at its laid-out width of 194.
        QCOMPARE(parts::grid(&again)->columnWidth(0), 194);
        again.close();
    }

    void tabOrder() {
        WindowFixture f{{"Alpha"}};
        // The expected order is not the visual one: edkdnr, at y 65, comes before edfirma, at y
        // 15.
        QList<QWidget*> expected = {
            parts::edkdnr(f.window),  parts::edfirma(f.window),     parts::edurl(f.window),
            parts::edlogon(f.window), parts::edkennwort(f.window),  parts::edeinmalcode(f.window),
            parts::edemail(f.window), parts::edbemerkung(f.window), parts::grid(f.window)};
        for (QWidget* w : expected) {
            // Each Tab goes to whatever has the focus now, starting at the search box that is
            // focused at start.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), w);
        }
    }

    void typingStartsAnEditAndCancelRestores() {
        WindowFixture f{{"Alpha", "K1"}};
        parts::edkdnr(f.window)->setFocus();
        // End puts the caret after K1, so x gives K1x.
        QTest::keyClick(parts::edkdnr(f.window), Qt::Key_End);
        f.type(parts::edkdnr(f.window), "x");
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1x"));
        QVERIFY(nav(f, DbNavigator::Cancel)->isEnabled());
        // While the entry is being edited, the row's vertical header shows I.
        QCOMPARE(parts::grid(f.window)->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("I"));
        nav(f, DbNavigator::Cancel)->click();
        QCOMPARE(f.table().state(), DataSetState::Browse);
        // Cancel puts back the stored K1 and leaves nothing pending, so Cancel turns off again.
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
        QVERIFY(!nav(f, DbNavigator::Cancel)->isEnabled());
    }

    void textChangingKeysAskForEditFirst_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Each row is a key that changes text; modifiers are kept as int and cast back when the
        // key is sent.
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << int(Qt::NoModifier);
        QTest::newRow("delete") << int(Qt::Key_Delete) << int(Qt::NoModifier);
        QTest::newRow("paste") << int(Qt::Key_V) << int(Qt::ControlModifier);
        QTest::newRow("cut") << int(Qt::Key_X) << int(Qt::ControlModifier);
        QTest::newRow("shift insert") << int(Qt::Key_Insert) << int(Qt::ShiftModifier);
    }

    void textChangingKeysAskForEditFirst() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        WindowFixture f{{"Alpha", "K1"}};
        // The clipboard holds Z, so the paste rows have something to put in.
        QGuiApplication::clipboard()->setText("Z");
        parts::edkdnr(f.window)->setFocus();
        // With all selected, every key here changes K1: Delete and Backspace clear it, cut takes
        // it away, paste replaces it with Z.
        parts::edkdnr(f.window)->selectAll();
        QTest::keyClick(parts::edkdnr(f.window), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QVERIFY(parts::edkdnr(f.window)->text() != QStringLiteral("K1"));
    }

    void movingKeysStartNoEdit() {
        WindowFixture f{{"Alpha", "K1"}};
        parts::edkdnr(f.window)->setFocus();
        // Moving the caret and copying with Ctrl+C must leave the data set in Browse.
        for (Qt::Key k : {Qt::Key_Left, Qt::Key_End, Qt::Key_Home})
            QTest::keyClick(parts::edkdnr(f.window), k);
        QTest::keyClick(parts::edkdnr(f.window), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f.table().state(), DataSetState::Browse);
    }

    // Esc in any field drops the entry's pending change, as the grid's Esc does.
    void escapeInAFieldDiscardsTheEntrysChange_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("newEntry");
        for (const char* field : {"edfirma", "edkennwort", "edbemerkung"}) {
            // Each field gets a row for a changed existing entry and a row for a new one, named
            // for instance edfirma, new entry.
            QTest::addRow("%s, changed entry", field) << QString::fromLatin1(field) << false;
            QTest::addRow("%s, new entry", field) << QString::fromLatin1(field) << true;
        }
    }

    void escapeInAFieldDiscardsTheEntrysChange() {
        QFETCH(QString, field);
        QFETCH(bool, newEntry);
        // The second, fourth and seventh values are the ones checked below as KDNR, Kennwort and
        // Bemerkung.
        WindowFixture f{{"Alpha", "K1", "", "Ge#heim", "", "", "Notiz"}, {"Beta"}};
        if (newEntry)
            QTest::keyClick(f.window.get(), Qt::Key_N, Qt::ControlModifier);
        parts::edkdnr(f.window)->setFocus();
        // A change in a field other than the target, so Esc must drop the whole entry's change and
        // not only the target field's text.
        f.type(parts::edkdnr(f.window), "2"); // a change in another field of the entry
        auto* target = f.window->findChild<QWidget*>(field);
        QVERIFY(target);
        target->setFocus();
        f.type(target, "neu");
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 2);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
        QCOMPARE(parts::edkennwort(f.window)->text(), QStringLiteral("Ge#heim"));
        QCOMPARE(parts::edbemerkung(f.window)->toPlainText(), QStringLiteral("Notiz"));
        // Two stored rows show that Esc posted nothing.
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(), 2);
        f.window->close(); // nothing pending: no question
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // A database that did not open at the start: the window says which and
    // why where it stays in sight, and offers nothing that needs the table.
    void aDatabaseThatDidNotOpenIsNamedAndItsCommandsAreOff_data() {
        // An empty value writes no file; 4096 bytes of x make a file that is there but not opened.
        QTest::addColumn<QByteArray>("content"); // of the file the settings name; empty: no file
        QTest::addColumn<QString>("reason");
        // The reason is matched as a prefix of the text after the colon.
        QTest::newRow("missing file") << QByteArray() << "Cannot find Database: ";
        // The password callback given to TData below answers with no value, as a cancelled
        // password box would.
        QTest::newRow("password box cancelled") << QByteArray(4096, 'x') << "Es wurde kein Kennwort eingegeben";
    }

    void aDatabaseThatDidNotOpenIsNamedAndItsCommandsAreOff() {
        QFETCH(QByteArray, content);
        QFETCH(QString, reason);
        // The temporary folder and the files written into it are removed when the slot ends.
        const QTemporaryDir folder;
        const QString file = folder.filePath("lieferanten.db");
        if (!content.isEmpty()) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        QFile ini(folder.filePath("Lieferanten.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        // The settings file names the database under [DB] main, with CRLF line ends; it sits under
        // the base path handed to TData below.
        ini.write("[DB]\r\nmain=" + file.toUtf8() + "\r\n");
        ini.close();
        Boxes boxes;
        QStringList errors;
        // Every exception the data module reports has its text added to errors.
        TData data([&errors](const std::exception& e) { errors << QString::fromUtf8(e.what()); },
                   dataset::defaultEngineFactory(), folder.filePath("Lieferanten"),
                   [](const QString&, int, PasswordKind) { return std::optional<QString>(); });
        Tfmain window;
        window.bindData(&data);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const QString state = parts::databaseState(&window)->text();
        // startsWith because more text may follow the reason; QVERIFY2 prints the actual text if
        // the check fails.
        QVERIFY2(state.startsWith(QStringLiteral("Die Datenbank „%1“ ist nicht geöffnet: %2").arg(file, reason)),
                 qPrintable(state));
        QVERIFY(parts::databaseState(&window)->isVisible());
        // Every control that needs the open table is off; the info action, below, stays on.
        for (QWidget* off : std::initializer_list<QWidget*>{parts::newButton(&window), parts::saveButton(&window),
                                                            parts::deleteButton(&window), parts::suche(&window),
                                                            parts::edfirma(&window), parts::grid(&window)})
            QVERIFY(!off->isEnabled());
        QVERIFY(!parts::searchAllAction(&window)->isEnabled());
        QVERIFY(parts::infoAction(&window)->isEnabled());
        // The shortcuts for new and save must do nothing; no box may come up.
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QTest::keyClick(&window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(boxes.shown.isEmpty()); // no "Operation bei geschlossener Datenmenge"
        window.close();
    }

    // Nothing is cut without a word: a paste or a key beyond the limit leaves
    // out what does not fit and says at the field how much that was.
    void aCutIsToldAtTheField_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("pasted");
        // Pasting 300 into a 255 field leaves out 45.
        QTest::newRow("user name, pasted") << "edlogon" << 255 << 300;
        QTest::newRow("URL, pasted") << "edurl" << 255 << 300;
        // Only this row has pasted equal to limit + 1, which below selects typing instead of a
        // paste.
        QTest::newRow("KDNR, one key too many") << "edkdnr" << 50 << 51;
        // 256 into 255 leaves out one character, which takes the singular message.
        QTest::newRow("grid cell, pasted") << "grid" << 255 << 256;
    }

    void aCutIsToldAtTheField() {
        QFETCH(QString, where);
        QFETCH(int, limit);
        QFETCH(int, pasted);
        WindowFixture f{{"Alpha"}};
        QLineEdit* line = nullptr;
        if (where == "grid") {
            parts::grid(f.window)->setFocus();
            // Column 1 of row 0, the Benutzername, is made current; F2 opens its editor, which
            // then has the focus.
            parts::grid(f.window)->setCurrentIndex(parts::grid(f.window)->model()->index(0, 1));
            QTest::keyClick(parts::grid(f.window), Qt::Key_F2);
            line = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        } else {
            line = f.window->findChild<QLineEdit*>(where);
            line->setFocus();
        }
        QVERIFY(line);
        // Any tooltip still shown is hidden first, so the QTRY below only passes on one the cut
        // shows.
        QToolTip::hideText();
        if (pasted == limit + 1) {
            f.type(line, QString(pasted, u'k'));
        } else {
            QGuiApplication::clipboard()->setText(QString(pasted, u'p'));
            QTest::keyClick(line, Qt::Key_V, Qt::ControlModifier);
        }
        // The text is cut exactly at the limit, whichever way it came in.
        QCOMPARE(line->text().size(), limit);
        QTRY_VERIFY(QToolTip::isVisible());
        const int leftOut = pasted - limit;
        // leftOut picks the message: 300 - 255 = 45 gives the plural text, 256 - 255 = 1 the
        // singular one.
        QCOMPARE(QToolTip::text(), leftOut == 1 ? QStringLiteral("1 Zeichen passte nicht mehr in das Feld (höchstens "
                                                                 "%1 Zeichen) und wurde weggelassen.")
                                                      .arg(limit)
                                                : QStringLiteral("%1 Zeichen passten nicht mehr in das Feld "
                                                                 "(höchstens %2 Zeichen) und wurden weggelassen.")
                                                      .arg(leftOut)
                                                      .arg(limit));
        // A text that fits says nothing.
        QToolTip::hideText();
        QTRY_VERIFY(!QToolTip::isVisible());
        // Backspace and one more key bring the text back to the limit exactly; it fits, so no
        // tooltip may show.
        QTest::keyClick(line, Qt::Key_Backspace);
        f.type(line, "k");
        // Gives a late tooltip 50 ms to show before its absence is checked.
        QTest::qWait(50);
        QVERIFY(!QToolTip::isVisible());
    }

    // Limits count characters; a character outside the BMP is never cut in half.
    void lengthLimitsCountCharacters_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("edit field") << "edkdnr";
        QTest::newRow("grid cell") << "grid";
    }

    void lengthLimitsCountCharacters() {
        QFETCH(QString, where);
        // Both characters lie outside the BMP, so each is one character made of two UTF-16 units,
        // a surrogate pair.
        const QString emoji = QStringLiteral("\U0001F600");
        const QString cjk = QStringLiteral("\U00020BB7");
        WindowFixture f{{"Alpha"}};
        QWidget* input = nullptr;
        // KDNR holds 50 characters and the grid's Benutzername cell 255.
        int limit = 50;
        if (where == "grid") {
            DbGrid* g = parts::grid(f.window);
            g->setFocus();
            g->setCurrentIndex(g->model()->index(0, 1));
            QTest::keyClick(g, Qt::Key_F2);
            input = QApplication::focusWidget();
            limit = 255;
        } else {
            input = f.window->findChild<QWidget*>(where);
            input->setFocus();
            // x and Backspace put the entry in Edit state and leave the field empty again, so the
            // keys below all reach the text.
            f.type(input, "x"); // the first key asks for edit state
            QTest::keyClick(input, Qt::Key_Backspace);
        }
        auto* line = qobject_cast<QLineEdit*>(input);
        QVERIFY(line);
        // One unit short of the limit: an emoji (two units) still fits as one character.
        QTest::keyClicks(line, QString(limit - 1, u'a'));
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, emoji, {});
        QCOMPARE(line->text(), QString(limit - 1, u'a') + emoji);
        // A 51st character is refused whole, not half a pair.
        QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, cjk, {}); // at the limit: refused whole
        QCOMPARE(line->text(), QString(limit - 1, u'a') + emoji);
        // A paste that does not fit is cut between characters.
        line->clear();
        // 48 b plus the pasted emoji and CJK make 50 characters in 52 units; zz is left out.
        QTest::keyClicks(line, QString(limit - 2, u'b'));
        QGuiApplication::clipboard()->setText(emoji + cjk + QStringLiteral("zz"));
        line->paste();
        QCOMPARE(line->text(), QString(limit - 2, u'b') + emoji + cjk);
        // The last unit is no high surrogate, so no pair was split.
        QVERIFY(!line->text().isEmpty() && !line->text().back().isHighSurrogate());
        if (where != "grid")
            line->clearFocus(); // hands the text to the field
        parts::saveButton(f.window)->click();
        const QString column = where == "grid" ? "Benutzername" : "KDNR";
        // The stored value equals the text in the line edit, so the stored column keeps every
        // character of both surrogate pairs.
        QCOMPARE(f.module.db.scalar("SELECT " + column + " FROM Lieferanten").toString(), line->text());
    }

    // Nothing runs behind a box: a held navigator button whose move is refused
    // shows its box once and does not repeat while the box is open.
    void aHeldButtonStopsAtItsBox() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}, {"Gamma"}};
        parts::edkdnr(f.window)->setFocus();
        // A pending 9 on Alpha, whose save on the next move must be refused.
        f.type(parts::edkdnr(f.window), "9");
        // The stored row is changed behind the window, so the save on a move is refused and shows
        // a box.
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'anders' WHERE Firma = 'Alpha'");
        int nested = 0;
        // Runs while the box is open: it waits out the repeat interval and clicks Save and Next,
        // both of which must have no effect.
        f.boxes.whileOpen = [&](const BoxRequest&) {
            ++nested;
            QTest::qWait(600);                    // the user reads the box; the repeat timer would fire meanwhile
            parts::saveButton(f.window)->click(); // and a command that slips through must not run
            nav(f, DbNavigator::Next)->click();
            --nested;
        };
        QToolButton* next = nav(f, DbNavigator::Next);
        // Next is held 1200 ms, long enough for its auto-repeat to fire several times.
        QTest::mousePress(next, Qt::LeftButton);
        QTest::qWait(1200);
        QTest::mouseRelease(next, Qt::LeftButton);
        QTest::qWait(200);
        // Exactly one box was shown, so no repeat and no click made while it was open reached the
        // move again.
        QCOMPARE(f.boxes.shown.size(), 1);
        // nested back at 0 shows every run of the callback has finished.
        QCOMPARE(nested, 0);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        // The stored row still holds the value written behind the window, so neither the held move
        // nor the clicked Save stored the edit.
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("anders"));
    }

    void closingWithAPendingChangeAsks_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        // Yes saves K19, No closes without it, and Cancel keeps the window with the typed text.
        QTest::newRow("Ja saves") << int(BoxButton::Yes) << true << "K19";
        QTest::newRow("Nein discards") << int(BoxButton::No) << true << "K1";
        QTest::newRow("Abbrechen keeps the window") << int(BoxButton::Cancel) << false << "K1";
    }

    void closingWithAPendingChangeAsks() {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        WindowFixture f{{"Alpha", "K1"}};
        parts::edkdnr(f.window)->setFocus();
        // The text has not left the field, so closing must take it from the field itself.
        f.type(parts::edkdnr(f.window), "9"); // still in the field, not handed over
        // The next box returns this button as if the user had clicked it.
        f.boxes.answerNext(BoxButton(answer));
        parts::quitAction(f.window)->trigger();
        QCOMPARE(f.boxes.shown.size(), 1);
        const BoxRequest& box = f.boxes.shown[0];
        // The question names the entry by its Firma.
        QCOMPARE(box.text, QStringLiteral("Änderungen an „Alpha“ speichern?"));
        QCOMPARE(box.type, BoxType::Confirmation);
        QCOMPARE(box.buttons, (QList<BoxButton>{BoxButton::Yes, BoxButton::No, BoxButton::Cancel}));
        QCOMPARE(box.escapeButton, BoxButton::Cancel);
        QCOMPARE(f.window->isVisible(), !closed);
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten").toString(), stored);
        if (!closed)
            QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K19"));
        // No is queued for a question at the fixture's teardown: the Cancel row leaves the change
        // pending.
        f.boxes.answerNext(BoxButton::No);
    }

    void closingAfterARefusedSaveKeepsTheWindowAndTheValues() {
        WindowFixture f{{"Alpha", "K1"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "9");
        // Every row is changed behind the window, so saving the pending K19 is refused.
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'anders'");
        f.boxes.answerNext(BoxButton::Yes);
        f.window->close();
        // The Yes to the question leads to a refused save, whose error box keeps the window open.
        QCOMPARE(f.boxes.shown.size(), 2); // the question, then why the save was refused
        QCOMPARE(f.boxes.shown[1].type, BoxType::Error);
        QVERIFY(f.window->isVisible());
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K19"));
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("anders"));
        // The change is still pending, so No answers the question at teardown.
        f.boxes.answerNext(BoxButton::No);
    }

    void closingWithNothingPendingAsksNothing() {
        WindowFixture f{{"Alpha", "K1"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "9");
        // Esc takes the typed 9 back, so closing finds nothing pending.
        QTest::keyClick(parts::edkdnr(f.window), Qt::Key_Escape); // typed, then taken back
        f.window->close();
        QVERIFY(!f.window->isVisible());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void focusLostHandsTheTextToTheFieldAndAMoveSavesIt() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "9");
        // Moving the focus to edlogon hands K19 to the field, but nothing is posted yet.
        parts::edlogon(f.window)->setFocus();
        QCOMPARE(f.module.field("KDNR").asString(), QStringLiteral("K19"));
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("K1"));
        // The move posts the pending K19 before going on to Beta.
        nav(f, DbNavigator::Next)->click();
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("K19"));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
    }

    void memoEditsAndKeepsLineBreaks() {
        WindowFixture f{{"Alpha", "", "", "", "", "", "eins\r\nzwei"}};
        DbMemo* memo = parts::edbemerkung(f.window);
        // The stored CRLF is shown in the memo as a plain line break.
        QCOMPARE(memo->toPlainText(), QStringLiteral("eins\nzwei"));
        memo->setFocus();
        memo->moveCursor(QTextCursor::End);
        // Return at the end is a text change, so it starts Edit.
        QTest::keyClick(memo, Qt::Key_Return);
        QCOMPARE(f.table().state(), DataSetState::Edit);
        f.type(memo, "drei");
        // Ctrl+J adds another line break after drei.
        QTest::keyClick(memo, Qt::Key_J, Qt::ControlModifier);
        parts::saveButton(f.window)->click();
        // Every line break is stored as CRLF, the last one included.
        QCOMPARE(f.module.db.scalar("SELECT Bemerkung FROM Lieferanten").toString(),
                 QStringLiteral("eins\r\nzwei\r\ndrei\r\n"));
        QTest::keyClick(memo, Qt::Key_Backspace);
        // Esc drops the Backspace and shows the saved text with its trailing line break.
        QTest::keyClick(memo, Qt::Key_Escape);
        QCOMPARE(memo->toPlainText(), QStringLiteral("eins\nzwei\ndrei\n"));
    }

    void navigatorEndsFollowTheMoves() {
        WindowFixture f{{"Einzig"}};
        // One entry: Next and Last are on until a move runs into the end.
        QVERIFY(!nav(f, DbNavigator::First)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Next)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Last)->isEnabled());
        // Next stays on Einzig and then turns Next and Last off and First on.
        nav(f, DbNavigator::Next)->click();
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Einzig"));
        QVERIFY(!nav(f, DbNavigator::Next)->isEnabled());
        QVERIFY(!nav(f, DbNavigator::Last)->isEnabled());
        QVERIFY(nav(f, DbNavigator::First)->isEnabled());
        nav(f, DbNavigator::First)->click();
        // First turns Prior off and Last on again.
        QVERIFY(!nav(f, DbNavigator::Prior)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Last)->isEnabled());
    }

    void emptyTable() {
        // A fixture with no rows: every move is off, but Insert stays on.
        WindowFixture f;
        for (auto b : {DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last})
            QVERIFY(!nav(f, b)->isEnabled());
        QVERIFY(nav(f, DbNavigator::Insert)->isEnabled());
        QCOMPARE(parts::edfirma(f.window)->text(), QString());
        parts::edfirma(f.window)->setFocus();
        // Typing into the empty table starts Insert, not Edit, since there is no entry to change.
        f.type(parts::edfirma(f.window), "Neu");
        QCOMPARE(f.table().state(), DataSetState::Insert);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Neu"));
    }

    void closedTableLeavesTheControlsEmptyAndDisabled() {
        WindowFixture f{{"Alpha"}};
        // Disconnecting the database closes the table under the window.
        f.module.data->Database->setConnected(false);
        // Every navigator button, from 0 to ButtonCount - 1, is off.
        for (int b = 0; b < DbNavigator::ButtonCount; ++b)
            QVERIFY(!nav(f, DbNavigator::Button(b))->isEnabled());
        QCOMPARE(parts::edfirma(f.window)->text(), QString());
        parts::edfirma(f.window)->setFocus();
        // Typing into a closed table is refused; the field stays empty.
        f.type(parts::edfirma(f.window), "x");
        QCOMPARE(parts::edfirma(f.window)->text(), QString());
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 0);
    }

    void navigatorMoves() {
        WindowFixture f{{"A"}, {"B"}, {"C"}};
        nav(f, DbNavigator::Last)->click();
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("C"));
        QVERIFY(!nav(f, DbNavigator::Next)->isEnabled());
        nav(f, DbNavigator::Prior)->click();
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("B"));
        // The grid's current row follows the navigator: B is row 1.
        QCOMPARE(parts::grid(f.window)->currentIndex().row(), 1);
        nav(f, DbNavigator::First)->click();
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("A"));
        // Prior and Next repeat while held, which aHeldButtonStopsAtItsBox relies on.
        QVERIFY(nav(f, DbNavigator::Prior)->autoRepeat() && nav(f, DbNavigator::Next)->autoRepeat());
        nav(f, DbNavigator::Insert)->click();
        QCOMPARE(f.table().state(), DataSetState::Insert);
    }

    void aRefusedSaveOnAMoveKeepsTheEntryAndShowsTheMessage() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}};
        parts::edkdnr(f.window)->setFocus();
        // A pending x on Alpha.
        f.type(parts::edkdnr(f.window), "x");
        // The stored row is changed behind the window, so saving it on the move is refused.
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'anders' WHERE Firma = 'Alpha'");
        QTest::mouseClick(nav(f, DbNavigator::Next), Qt::LeftButton);
        // One error box; the move does not happen, and the entry keeps both its Edit state and the
        // typed text.
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].type, BoxType::Error);
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1x"));
    }
};

// Defines the test's main for TestWindow; the moc include below is needed because the Q_OBJECT
// class is declared in this file.
LIEFERANTEN_GUI_TEST_MAIN(TestWindow)
#include "tst_window.moc"
