#include <QProcess>

#include "OwnServer.h"
#include "WindowFixture.h"
#include "WindowParts.h"
#include "postgres/PgConnection.h"

using namespace controls;
using dataset::DataSetState;

// Faults from outside while the window is open: a stopped server, a held lock.
class TestOutage : public QObject {
    Q_OBJECT

    // The user's next action comes after the short hold-off that follows a
    // failed reconnect (within it every call of one action fails at once
    // instead of waiting for the server again). A time the program sets, not a
    // wait for another process.
    static void userPausesPastTheHoldOff() { QTest::qWait(engine::PgConnection::reconnectHoldOffMs + 50); }

    // "Firma 000", "Firma 001", ...: entries enough to fill more than a screen.
    static QList<QStringList> numberedRows(int count) {
        QList<QStringList> rows;
        for (int i = 0; i < count; ++i)
            rows << QStringList{QStringLiteral("Firma %1").arg(i, 3, 10, QChar(u'0'))};
        return rows;
    }

    // The boxes reported after the action: each comes once the event loop runs
    // again, so the count is awaited, then checked not to grow on the next turn.
    static void expectErrorBoxes(const Boxes& boxes, int count) {
        QTRY_COMPARE(errorTexts(boxes).size(), count);
        QCoreApplication::processEvents();
        QCOMPARE(errorTexts(boxes).size(), count);
    }

    static QStringList errorTexts(const Boxes& boxes) {
        QStringList out;
        for (const BoxRequest& b : boxes.shown)
            if (b.type == BoxType::Error)
                out << b.text;
        return out;
    }

private slots:
    void paintingNeverReadsTheDatabase() {
        WindowFixture f(numberedRows(80));
        DbGrid* g = parts::grid(f.window);
        QTRY_VERIFY(g->gridModel()->rowsRead() > 0);
        const qint64 read = g->gridModel()->rowsRead();
        g->viewport()->grab();
        f.window->grab();
        QCOMPARE(g->gridModel()->rowsRead(), read);
        QCOMPARE(g->model()->index(3, 0).data().toString(), QStringLiteral("Firma 003"));
    }

    // One user action reads the rows on screen once, however many changes the table announces.
    void anActionReadsTheScreenOnce() {
        WindowFixture f(numberedRows(80));
        DbGrid* g = parts::grid(f.window);
        QTRY_VERIFY(g->gridModel()->rowsRead() > 0);
        const int onScreen = g->rowAt(g->viewport()->height() - 1) - g->rowAt(0) + 1;
        QVERIFY(onScreen > 5);
        const auto readsFor = [&](const std::function<void()>& action) {
            QTest::qWait(20); // the previous action is over
            const qint64 before = g->gridModel()->rowsRead();
            action();
            return g->gridModel()->rowsRead() - before;
        };
        parts::edkdnr(f.window)->setFocus();
        QVERIFY(readsFor([&] { f.type(parts::edkdnr(f.window), "7"); }) <= onScreen); // edit state begins
        QVERIFY(readsFor([&] { QTest::mouseClick(parts::saveButton(f.window), Qt::LeftButton); }) <= onScreen);
        parts::suche(f.window)->setFocus();
        QVERIFY(readsFor([&] { f.type(parts::suche(f.window), "Firma 01"); }) <= 8 * onScreen); // eight keys
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 010"));
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Firma 000'").toString(),
                 QStringLiteral("7"));
    }

    void aHeldLockGivesOneBoxAndAWaitCursor() {
        WindowFixture f(numberedRows(80));
        DbGrid* g = parts::grid(f.window);
        g->setFocus();
        auto holder = f.module.db.connect();
        holder->execute("BEGIN EXCLUSIVE");
        QElapsedTimer waited;
        waited.start();
        QTest::keyClick(g, Qt::Key_PageDown);
        // The wait cursor is up until the event loop runs again.
        QVERIFY(QGuiApplication::overrideCursor());
        QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        g->viewport()->grab(); // painting while the lock is held raises nothing
        QTRY_VERIFY(!QGuiApplication::overrideCursor());
        QVERIFY2(waited.elapsed() < 9000, "one action waits for the lock once");
        QCOMPARE(errorTexts(f.boxes).size(), 1);
        QVERIFY2(errorTexts(f.boxes)[0].contains("gesperrt"), qPrintable(errorTexts(f.boxes)[0]));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 000"));
        QCOMPARE(g->currentIndex().row(), 0);
        holder->execute("ROLLBACK");
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 001"));
        QCOMPARE(errorTexts(f.boxes).size(), 1);
    }

    // A damaged page met while browsing: one box for the action that met it.
    void aDamagedPageGivesOneBoxForTheActionThatMetIt() {
        WindowFixture f(numberedRows(40));
        {
            // Zulu's remark fills the pages that follow the file's end: the search index takes its pages after.
            const qint64 pages = f.module.db.scalar("PRAGMA page_count").toLongLong();
            f.module.db.exec(QStringLiteral("INSERT INTO Lieferanten (Firma, Bemerkung) VALUES ('Zulu', '%1')")
                                 .arg(QString(30000, u'm')));
            QTest::keyClick(f.window.get(), Qt::Key_F5);
            expectErrorBoxes(f.boxes, 0);
            const qint64 page = pages + 3;
            QFile file(f.module.db.path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.seek((page - 1) * 4096 + 100));
            file.write(QByteArray(64, '\x5a'));
        }
        parts::suche(f.window)->setFocus();
        f.type(parts::suche(f.window), "zu");
        expectErrorBoxes(f.boxes, 1);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Zulu"));
        QVERIFY2(errorTexts(f.boxes)[0].contains("beschädigt"), qPrintable(errorTexts(f.boxes)[0]));
        f.window->grab();
        expectErrorBoxes(f.boxes, 1);
        // Elsewhere the file reads as before.
        parts::grid(f.window)->setFocus();
        QTest::keyClick(parts::grid(f.window), Qt::Key_Home, Qt::ControlModifier);
        expectErrorBoxes(f.boxes, 1);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 000"));
        f.window->close();
        QVERIFY(!f.window->isVisible());
    }

    // Every kind of user action meets the stopped server: a key in the grid, a
    // navigator button, a key in a field, a cell's value, the search box, a
    // menu shortcut, a command button and closing the window. Each gives one
    // box, keeps what was shown and typed, and no failure passes through Qt's
    // code: the application no longer catches any, and Qt says nothing.
    void everyKindOfActionFailsWithOneBoxAndNothingReachesQt() {
        LIEFERANTEN_REQUIRE_TEST_SERVER();
        OutageServer server;
        QVERIFY2(server.address().startsWith("postgresql://"), "the test's own server did not start");
        server.useForTests();
        static QStringList said;
        said.clear();
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
                if (type != QtDebugMsg && type != QtInfoMsg && !text.contains("propagateSizeHints"))
                    said << text;
            });
        const auto restoreHandler = qScopeGuard([before] { qInstallMessageHandler(before); });
        {
            WindowFixture f(numberedRows(40));
            DbGrid* g = parts::grid(f.window);
            server.halt();
            int boxes = 0;
            const auto oneBoxFor = [&](const char* action, const std::function<void()>& act,
                                       const QString& saying = QStringLiteral("Datenbankserver")) {
                act();
                expectErrorBoxes(f.boxes, ++boxes);
                QVERIFY2(errorTexts(f.boxes).last().contains(saying),
                         qPrintable(QString::fromUtf8(action) + ": " + errorTexts(f.boxes).last()));
                QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 000"));
            };
            oneBoxFor("a key in the grid", [&] {
                g->setFocus();
                QTest::keyClick(g, Qt::Key_PageDown);
            });
            oneBoxFor("a key the grid handles itself", [&] { QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier); });
            oneBoxFor("typing into a cell", [&] {
                g->setFocus();
                QTest::keyClick(g, Qt::Key_A);
                QVERIFY(!g->cellEditorOpen());
            });
            // Qt hands a cell's value over and needs an answer: not taken, and the report follows.
            oneBoxFor(
                "a cell's value",
                [&] { QVERIFY(!g->model()->setData(g->model()->index(0, 0), QStringLiteral("Neu"), Qt::EditRole)); },
                QStringLiteral("weder im Editier- noch im Einfügemodus"));
            oneBoxFor("a navigator button", [&] {
                QTest::mouseClick(parts::navigator(f.window)->button(DbNavigator::Next), Qt::LeftButton);
            });
            oneBoxFor("a key in a field", [&] {
                parts::edurl(f.window)->setFocus();
                QTest::keyClick(parts::edurl(f.window), Qt::Key_X);
                QCOMPARE(parts::edurl(f.window)->text(), QString());
            });
            oneBoxFor("the search box", [&] {
                parts::suche(f.window)->setFocus();
                QTest::keyClick(parts::suche(f.window), Qt::Key_F);
            });
            oneBoxFor("a menu shortcut",
                      [&] { QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier); });
            oneBoxFor("a command button", [&] {
                f.boxes.answerNext(BoxButton::Yes);
                QTest::mouseClick(parts::deleteButton(f.window), Qt::LeftButton);
            });

            // A pending change, then the server stops again: saving and closing fail, the window and the value stay.
            server.resume();
            userPausesPastTheHoldOff();
            parts::edkdnr(f.window)->setFocus();
            f.type(parts::edkdnr(f.window), "9");
            QCOMPARE(f.table().state(), DataSetState::Edit);
            server.halt();
            oneBoxFor("closing with the change saved", [&] {
                f.boxes.answerNext(BoxButton::Yes);
                f.window->close();
            });
            QVERIFY(f.window->isVisible());
            QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("9"));
            QCOMPARE(f.table().state(), DataSetState::Edit);
            f.boxes.answerNext(BoxButton::No);
            f.window->close();
            QVERIFY(!f.window->isVisible());
            server.resume();
        }
        QCOMPARE(said, QStringList());
    }

    void aStoppedServerKeepsTheWindowUsableAndWhatWasTyped() {
        LIEFERANTEN_REQUIRE_TEST_SERVER();
        OutageServer server;
        QVERIFY2(server.address().startsWith("postgresql://"), "the test's own server did not start");
        server.useForTests();
        const QString port = QUrl(server.address()).port() > 0 ? QString::number(QUrl(server.address()).port()) : "";
        {
            WindowFixture f{{"Alpha", "K1"}, {"Beta"}, {"Gamma"}};
            DbGrid* g = parts::grid(f.window);
            parts::edkdnr(f.window)->setFocus();
            f.type(parts::edkdnr(f.window), "9");
            server.halt();

            QTest::mouseClick(parts::saveButton(f.window), Qt::LeftButton);
            expectErrorBoxes(f.boxes, 1);
            const QString message = errorTexts(f.boxes)[0];
            QVERIFY2(message.startsWith("Die Verbindung zum Datenbankserver 127.0.0.1:" + port + " ist unterbrochen: "),
                     qPrintable(message));
            QVERIFY(!message.contains("testkennwort"));
            QCOMPARE(f.table().state(), DataSetState::Edit);
            QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K19"));

            // Painting shows what was read; one action, one box.
            const qint64 read = g->gridModel()->rowsRead();
            f.window->grab();
            QCOMPARE(g->gridModel()->rowsRead(), read);
            QCOMPARE(g->model()->index(1, 0).data().toString(), QStringLiteral("Beta"));
            QTest::mouseClick(parts::navigator(f.window)->button(DbNavigator::Next), Qt::LeftButton);
            expectErrorBoxes(f.boxes, 2);
            QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));

            // The server is back: the next action reconnects and saves what was typed.
            server.resume();
            userPausesPastTheHoldOff();
            QTest::mouseClick(parts::saveButton(f.window), Qt::LeftButton);
            QCoreApplication::processEvents(); // a report of the save would come now
            QCOMPARE(errorTexts(f.boxes).mid(2).join("|"), QString());
            QCOMPARE(f.module.db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\" WHERE \"Firma\" = 'Alpha'").toString(),
                     QStringLiteral("K19"));
            QTest::mouseClick(parts::navigator(f.window)->button(DbNavigator::Next), Qt::LeftButton);
            QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));

            // The window closes during an outage, asking about the pending change.
            parts::edkdnr(f.window)->setFocus();
            f.type(parts::edkdnr(f.window), "x");
            server.halt();
            f.boxes.answerNext(BoxButton::No);
            f.window->close();
            QVERIFY(!f.window->isVisible());
            server.resume();
        }
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestOutage)
#include "tst_outage.moc"
