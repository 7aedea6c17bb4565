#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>

#include "WindowFixture.h"
#include "WindowParts.h"
#include "window/SearchAllDialog.h"

using dataset::DataSetState;

// What a colleague changes in another program shows in this window by itself, within two seconds, and the
// user's place, selection and pending entry stay as they are.
class TestColleagues : public QObject {
    Q_OBJECT

    // The colleague: another program on the same table, the sqlcipher shell on a file and psql on a server.
    static void colleagueRuns(const TestDb& db, const QString& sql) {
        QProcess colleague;
        if (TestDb::onServer()) {
            colleague.start(QStringLiteral("psql"), {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-d", db.path(), "-c", sql});
        } else {
            colleague.start(QStringLiteral("sqlcipher"), {"-batch", db.path()});
            colleague.write("PRAGMA key = 'wyvernquilt'; PRAGMA kdf_iter = 1000;\n" + sql.toUtf8() + ";\n");
            colleague.closeWriteChannel();
        }
        QVERIFY(colleague.waitForFinished(30000));
        QVERIFY2(colleague.exitCode() == 0 && colleague.readAllStandardError().isEmpty(), qPrintable(sql));
    }

    // The companies in the grid, top to bottom, as the user sees them.
    static QStringList shown(const WindowFixture& f) {
        const QAbstractItemModel* model = parts::grid(f.window)->model();
        QStringList companies;
        for (int row = 0; row < model->rowCount(); ++row)
            companies << model->index(row, 0).data().toString();
        return companies;
    }

    static int currentRow(const WindowFixture& f) { return parts::grid(f.window)->currentIndex().row(); }

    static void select(const WindowFixture& f, int row) {
        auto* grid = parts::grid(f.window);
        grid->setFocus();
        grid->setCurrentIndex(grid->model()->index(row, 0));
        QCOMPARE(f.table().currentDisplayRow(), row);
    }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    // An insert, an update and a delete by a colleague, with Beta selected.
    void aColleaguesChangeShowsByItself_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("companies");
        QTest::addColumn<QString>("current"); // the entry selected afterwards
        QTest::addColumn<QString>("kdnr");    // its customer number shown
        QTest::newRow("added behind") << "INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Charlie')"
                                      << QStringList{"Alpha", "Beta", "Charlie", "Delta"} << "Beta"
                                      << "K2";
        QTest::newRow("added before") << "INSERT INTO \"Lieferanten\" (\"Firma\", \"KDNR\") VALUES ('Aaron', 'K0')"
                                      << QStringList{"Aaron", "Alpha", "Beta", "Delta"} << "Beta"
                                      << "K2";
        QTest::newRow("another one renamed") << "UPDATE \"Lieferanten\" SET \"Firma\" = 'Äpfel' WHERE \"KDNR\" = 'K4'"
                                             << QStringList{"Alpha", "Äpfel", "Beta"} << "Beta"
                                             << "K2";
        QTest::newRow("the selected one changed")
            << "UPDATE \"Lieferanten\" SET \"KDNR\" = 'K2-neu' WHERE \"KDNR\" = 'K2'"
            << QStringList{"Alpha", "Beta", "Delta"} << "Beta"
            << "K2-neu";
        QTest::newRow("another one deleted")
            << "DELETE FROM \"Lieferanten\" WHERE \"KDNR\" = 'K1'" << QStringList{"Beta", "Delta"} << "Beta"
            << "K2";
        QTest::newRow("the selected one deleted")
            << "DELETE FROM \"Lieferanten\" WHERE \"KDNR\" = 'K2'" << QStringList{"Alpha", "Delta"} << "Delta"
            << "K4";
    }
    void aColleaguesChangeShowsByItself() {
        QFETCH(QString, change);
        QFETCH(QStringList, companies);
        QFETCH(QString, current);
        QFETCH(QString, kdnr);
        WindowFixture f{{"Alpha", "K1"}, {"Beta", "K2"}, {"Delta", "K4"}};
        select(f, 1);
        colleagueRuns(f.module.db, change);
        QTRY_COMPARE_WITH_TIMEOUT(shown(f), companies, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(parts::edkdnr(f.window)->text(), kdnr, 2000);
        QCOMPARE(parts::edfirma(f.window)->text(), current);
        QCOMPARE(currentRow(f), companies.indexOf(current));
        QCOMPARE(f.table().state(), DataSetState::Browse);
    }

    // What the user typed stays as it is; what the colleague did shows once it is saved.
    void aPendingEditStays() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta", "K2"}, {"Delta", "K4"}};
        select(f, 1);
        auto* kdnr = parts::edkdnr(f.window);
        kdnr->setFocus();
        kdnr->selectAll();
        f.type(kdnr, QStringLiteral("K2-getippt"));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        colleagueRuns(f.module.db, "INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Aaron')");
        QTest::qWait(2000);
        QCOMPARE(shown(f), (QStringList{"Alpha", "Beta", "Delta"}));
        QCOMPARE(kdnr->text(), QStringLiteral("K2-getippt"));
        QCOMPARE(kdnr->cursorPosition(), 10);
        QCOMPARE(f.table().state(), DataSetState::Edit);
        parts::saveButton(f.window)->click();
        QTRY_COMPARE_WITH_TIMEOUT(shown(f), (QStringList{"Aaron", "Alpha", "Beta", "Delta"}), 2000);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        QCOMPARE(currentRow(f), 2);
        QCOMPARE(f.module.db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\" WHERE \"Firma\" = 'Beta'").toString(),
                 QStringLiteral("K2-getippt"));
        QVERIFY(f.module.errors.isEmpty() && f.boxes.shown.isEmpty());
    }

    // Among many entries: the selected entry keeps its line on screen, and with it the entries around it.
    void theScreenStaysWhereItWas() {
        QList<QStringList> rows;
        for (int i = 0; i < 300; ++i)
            rows << QStringList{QStringLiteral("Firma %1").arg(i, 3, 10, QLatin1Char('0'))};
        WindowFixture f(rows);
        auto* grid = parts::grid(f.window);
        select(f, 150);
        grid->scrollTo(grid->model()->index(150, 0), QAbstractItemView::PositionAtCenter);
        QTRY_VERIFY(!grid->model()->index(grid->rowAt(0), 0).data().toString().isEmpty());
        const int line = 150 - grid->verticalScrollBar()->value();
        const QString top = grid->model()->index(grid->rowAt(0), 0).data().toString();
        colleagueRuns(f.module.db, "INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Aaa'), ('Firma 149a')");
        QTRY_COMPARE_WITH_TIMEOUT(grid->model()->rowCount(), 302, 2000);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 150"));
        QCOMPARE(currentRow(f), 152);
        QCOMPARE(152 - grid->verticalScrollBar()->value(), line);
        // Two rows more above the selected one, one of them above the top: the top shows the entry below.
        QTRY_COMPARE(grid->model()->index(grid->rowAt(0), 0).data().toString(),
                     QStringLiteral("Firma %1").arg(top.mid(6).toInt() + 1, 3, 10, QLatin1Char('0')));
    }

    // F5 reads at once, also when nobody said the table changed; nothing is read when nothing changed,
    // and the user's own saves are not read back.
    void f5ReadsAtOnceAndNothingIsReadForNothing() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta", "K2"}};
        QSignalSpy reread(&f.table(), &dataset::DaoTable::refreshed);
        QTest::qWait(1500);
        QCOMPARE(reread.count(), 0);
        auto* kdnr = parts::edkdnr(f.window);
        kdnr->setFocus();
        f.type(kdnr, QStringLiteral("-eigen"));
        parts::saveButton(f.window)->click();
        QTest::qWait(1500);
        QCOMPARE(reread.count(), 0);

        f.table().watchOthers(3600 * 1000); // from now on only F5 reads
        colleagueRuns(f.module.db, "INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Charlie')");
        QTest::qWait(1000);
        QCOMPARE(shown(f), (QStringList{"Alpha", "Beta"}));
        QVERIFY(parts::refreshAction(f.window)->isEnabled());
        QCOMPARE(parts::refreshAction(f.window)->shortcut(), QKeySequence(Qt::Key_F5));
        QTest::keyClick(f.window.get(), Qt::Key_F5);
        QTRY_COMPARE_WITH_TIMEOUT(shown(f), (QStringList{"Alpha", "Beta", "Charlie"}), 500);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(reread.count(), 1);
        // The search box finds it.
        parts::suche(f.window)->setFocus();
        f.type(parts::suche(f.window), QStringLiteral("ch"));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Charlie"));
    }

    // The search over every field, while open, searches what colleagues added too.
    void theSearchOverEveryFieldFollows() {
        WindowFixture f{{"Alpha", "K1", "einkauf"}, {"Beta", "K2", "lager"}};
        parts::searchAllAction(f.window)->trigger();
        auto* dialog = f.window->findChild<SearchAllDialog*>();
        QVERIFY(dialog);
        f.type(dialog->searchField(), QStringLiteral("kauf"));
        QCOMPARE(dialog->matchList()->model()->rowCount(), 1);
        colleagueRuns(f.module.db,
                      "INSERT INTO \"Lieferanten\" (\"Firma\", \"Benutzername\") VALUES ('Charlie', 'verkauf')");
        QTRY_COMPARE_WITH_TIMEOUT(dialog->matchList()->model()->rowCount(), 2, 2000);
        QCOMPARE(dialog->searchField()->text(), QStringLiteral("kauf"));
        dialog->reject();
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestColleagues)
#include "tst_colleagues.moc"
