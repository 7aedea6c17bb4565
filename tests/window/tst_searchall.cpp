#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

#include "Boxes.h"
#include "WindowFixture.h"
#include "engine/EngineError.h"
#include "window/SearchAllDialog.h"

namespace {

// A search of `total` matches that finds `perSlice` more each time it is asked to look on, and fails at the
// slice `failAt` (0: never).
class SlicedFinder : public suppliers::EntryFinder {
public:
    SlicedFinder(int total, int perSlice, int failAt = 0) : m_total(total), m_perSlice(perSlice), m_failAt(failAt) {}
    void start(const QString& text) override {
        m_text = text;
        m_found = 0;
        m_slices = 0;
    }
    bool searchOn(const QDeadlineTimer&) override {
        if (m_text.isEmpty())
            return false;
        if (++m_slices == m_failAt)
            throw engine::EngineError(engine::ErrInternal, "Die Datei ist nicht lesbar.");
        m_found = std::min(m_total, m_found + m_perSlice);
        return m_found < m_total;
    }
    int found() const override { return m_found; }
    double progress() const override { return double(m_found) / m_total; }
    qint64 id(int match) const override { return match + 1; }
    int field(int) override { return 0; }
    QString value(int match, int) override { return m_text + QString::number(match + 1); }
    qint64 searchable() override { return m_total; }

private:
    int m_total, m_perSlice, m_failAt;
    QString m_text;
    int m_found = 0;
    int m_slices = 0;
};

} // namespace

// A long search over every field lists its first matches at once, the rest as they come, says how far it is and
// can be stopped; the window answers the user in between.
class TestSearchAll : public QObject {
    Q_OBJECT

    Boxes boxes;

private slots:
    void matchesComeAsTheyAreFound() {
        SearchAllDialog dialog(std::make_unique<SlicedFinder>(50, 10));
        auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("searchAllStop"));
        QVERIFY(stop);
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("50 Einträge durchsuchbar"));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(dialog.searchField(), Qt::Key_A);
        QCOMPARE(dialog.matchList()->model()->rowCount(), 10);
        QVERIFY(dialog.searching());
        QVERIFY(stop->isVisible());
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("10 Einträge gefunden, sucht weiter … 20 %"));
        QCOMPARE(dialog.matchList()->currentIndex().row(), 0);
        QTest::keyClick(dialog.searchField(), Qt::Key_Down); // the user moves on while it searches
        QTRY_VERIFY(!dialog.searching());
        QCOMPARE(dialog.matchList()->model()->rowCount(), 50);
        QCOMPARE(dialog.matchList()->model()->index(49, 0).data().toString(), QStringLiteral("a50"));
        QCOMPARE(dialog.matchList()->currentIndex().row(), 1);
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("50 Einträge gefunden"));
        QVERIFY(!stop->isVisible());

        // The next letter starts anew: nothing of the last search is left in the list.
        QTest::keyClick(dialog.searchField(), Qt::Key_B);
        QCOMPARE(dialog.matchList()->model()->rowCount(), 10);
        QCOMPARE(dialog.matchList()->model()->index(0, 0).data().toString(), QStringLiteral("ab1"));
        QTRY_VERIFY(!dialog.searching());
        QCOMPARE(dialog.matchList()->model()->rowCount(), 50);
        QVERIFY(boxes.shown.isEmpty());
    }

    void aSearchCanBeStopped() {
        SearchAllDialog dialog(std::make_unique<SlicedFinder>(1000, 10));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(dialog.searchField(), Qt::Key_A);
        auto* stop = dialog.findChild<QPushButton*>(QStringLiteral("searchAllStop"));
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(!dialog.searching());
        const int found = dialog.matchList()->model()->rowCount();
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("%1 Einträge gefunden, angehalten bei %2 %")
                                                  .arg(found)
                                                  .arg(int(double(found) / 1000 * 100)));
        QTest::qWait(50);
        QCOMPARE(dialog.matchList()->model()->rowCount(), found);
        QVERIFY(!stop->isVisible());
        QVERIFY(dialog.isVisible());
    }

    // A slice that fails says so once; what was found stays listed, and the next letter searches again.
    void aFailedSliceKeepsWhatWasFound() {
        boxes.shown.clear();
        SearchAllDialog dialog(std::make_unique<SlicedFinder>(50, 10, 3));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(dialog.searchField(), Qt::Key_A);
        QTRY_COMPARE(boxes.shown.size(), 1);
        QVERIFY(boxes.texts().constFirst().contains(QStringLiteral("Die Datei ist nicht lesbar.")));
        QVERIFY(!dialog.searching());
        QCOMPARE(dialog.matchList()->model()->rowCount(), 20);
        QCOMPARE(dialog.countLabel()->text(), QStringLiteral("20 Einträge gefunden, angehalten bei 40 %"));
        QTest::qWait(50);
        QCOMPARE(boxes.shown.size(), 1);
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestSearchAll)
#include "tst_searchall.moc"
