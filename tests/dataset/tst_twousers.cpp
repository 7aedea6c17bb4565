#include <QtTest>
#include <atomic>
#include <thread>

#include "TestModule.h"
#include "engine/EngineError.h"
#include "engine/WaitNotice.h"

using namespace dataset;

// Two programs on one file: nothing typed is lost, nothing overwritten silently.
class TestTwoUsers : public QObject {
    Q_OBJECT

private slots:
    void aConflictingSaveIsRefusedOnceAndKeepsWhatWasTyped() {
        TestModule m{{"Alpha", "K1"}};
        auto other = m.secondUser();
        m.table().edit();
        m.field("KDNR").setAsString("von A");
        other->Lieferanten->edit();
        other->Lieferanten->findField("KDNR")->setAsString("von B");
        other->Lieferanten->post();

        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrWriteConflict));
        QCOMPARE(m.table().state(), DataSetState::Edit);
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("von A"));
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("von B"));
        // Saving again writes the set fields over the other user's version.
        m.table().post();
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("von A"));
    }

    void aSecondSaveAfterARefusalIsRefusedWhenSomeoneChangedTheEntryAgain() {
        TestModule m{{"Alpha", "K1", "alt"}};
        auto other = m.secondUser();
        m.table().edit();
        m.field("KDNR").setAsString("von A");
        m.db.exec("UPDATE Lieferanten SET Benutzername = 'von B'");
        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrWriteConflict));
        QCOMPARE(m.field("Benutzername").asString(), QStringLiteral("von B")); // the version warned about

        other->Lieferanten->edit();
        other->Lieferanten->findField("Benutzername")->setAsString("von C");
        other->Lieferanten->post();
        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrWriteConflict));
        QCOMPARE(m.table().state(), DataSetState::Edit);
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("von A"));
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("K1"));

        m.table().post();
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("von A"));
        QCOMPARE(m.db.scalar("SELECT Benutzername FROM Lieferanten").toString(), QStringLiteral("von C"));
    }

    // A save refused for another reason keeps the version the edit began
    // from: a change made meanwhile is still caught by the next save.
    void aRefusedSaveKeepsTheVersionTheEditBeganFrom() {
        TestModule m{{"Alpha", "K1", "alt"}};
        m.db.exec("CREATE TRIGGER nein BEFORE UPDATE ON Lieferanten WHEN NEW.KDNR = 'verboten' "
                  "BEGIN SELECT RAISE(ABORT, 'nein'); END");
        m.table().edit();
        m.field("KDNR").setAsString("verboten");
        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrConstraint));
        QCOMPARE(m.table().state(), DataSetState::Edit);
        QCOMPARE(m.field("Benutzername").asString(), QStringLiteral("alt"));

        m.db.exec("UPDATE Lieferanten SET Benutzername = 'von B'");
        m.field("KDNR").setAsString("erlaubt");
        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrWriteConflict));
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("erlaubt"));
        QCOMPARE(m.field("Benutzername").asString(), QStringLiteral("von B"));
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("K1"));
        m.table().post();
        QCOMPARE(m.db.scalar("SELECT KDNR || ' ' || Benutzername FROM Lieferanten").toString(),
                 QStringLiteral("erlaubt von B"));
        QCOMPARE(m.table().state(), DataSetState::Browse);
    }

    void aMoveThatCannotReadItsTargetStaysOnTheEntryShown() {
        TestModule m{{"Alpha"}, {"Beta"}, {"Gamma"}};
        auto holder = m.db.connect();
        holder->execute("BEGIN EXCLUSIVE");
        QCOMPARE(errorNumberOf([&] { m.table().next(); }), int(engine::ErrLocked));
        QCOMPARE(m.firma(), QStringLiteral("Alpha"));
        QCOMPARE(m.table().recNo(), 1);
        QCOMPARE(m.table().currentDisplayRow(), 0);
        holder->execute("ROLLBACK");
        // Löschen acts on the entry the user saw.
        m.table().remove();
        QCOMPARE(
            m.db.scalar("SELECT group_concat(Firma) FROM (SELECT Firma FROM Lieferanten ORDER BY Firma)").toString(),
            QStringLiteral("Beta,Gamma"));
        QCOMPARE(m.firma(), QStringLiteral("Beta"));
    }

    void aRefusedSaveStopsTheMove() {
        TestModule m{{"Alpha", "K1"}, {"Beta"}};
        m.table().edit();
        m.field("KDNR").setAsString("von A");
        m.db.exec("UPDATE Lieferanten SET KDNR = 'anders' WHERE Firma = 'Alpha'");
        QCOMPARE(errorNumberOf([&] { m.table().next(); }), int(engine::ErrWriteConflict));
        QCOMPARE(m.table().state(), DataSetState::Edit);
        QCOMPARE(m.firma(), QStringLiteral("Alpha"));
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("von A"));
        m.table().cancel();
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("anders"));
    }

    void aRefusedNewEntryStaysPending() {
        TestModule m{{"Alpha"}};
        m.db.exec("CREATE TRIGGER nein BEFORE INSERT ON Lieferanten WHEN NEW.Firma = 'verboten' "
                  "BEGIN SELECT RAISE(ABORT, 'nein'); END");
        m.table().insert();
        m.field("Firma").setAsString("verboten");
        QCOMPARE(errorNumberOf([&] { m.table().post(); }), int(engine::ErrConstraint));
        QCOMPARE(m.table().state(), DataSetState::Insert);
        QCOMPARE(m.firma(), QStringLiteral("verboten"));
        m.field("Firma").setAsString("erlaubt");
        m.table().post();
        QCOMPARE(m.table().recordCount(), 2);
    }

    void deletingWhatTheOtherUserDeletedCountsAsDone() {
        TestModule m{{"Alpha"}, {"Beta"}};
        m.db.exec("DELETE FROM Lieferanten WHERE Firma = 'Alpha'");
        QCOMPARE(messageOf([&] { m.table().remove(); }), QString());
        QCOMPARE(m.table().recordCount(), 1);
        QCOMPARE(m.firma(), QStringLiteral("Beta"));
    }

    void editingWhatTheOtherUserDeletedReportsAndStaysInBrowse() {
        TestModule m{{"Alpha"}, {"Beta"}};
        m.db.exec("DELETE FROM Lieferanten WHERE Firma = 'Alpha'");
        QCOMPARE(errorNumberOf([&] { m.table().edit(); }), int(engine::ErrRecordDeleted));
        QCOMPARE(m.table().state(), DataSetState::Browse);
        QCOMPARE(m.table().recordCount(), 1);
        QCOMPARE(m.firma(), QStringLiteral("Beta"));
    }

    void rowsTheOtherUserAddsAppearAfterTheNextOpen() {
        TestModule m{{"Beta"}};
        auto other = m.secondUser();
        other->Lieferanten->insert();
        other->Lieferanten->findField("Firma")->setAsString("Alpha");
        other->Lieferanten->post();
        QCOMPARE(m.table().recordCount(), 1);
        QVERIFY(!m.table().locate("Firma", "al", true, true));
        auto third = m.secondUser();
        QCOMPARE(third->Lieferanten->recordCount(), 2);
        QCOMPARE(third->Lieferanten->findField("Firma")->asString(), QStringLiteral("Alpha"));
    }

    // A large table reads its keys after it opens, under the file's read lock:
    // another program's save waits for those steps and then goes through.
    void anotherProgramsSaveWaitsWhileTheKeysAreReadAndThenGoesThrough() {
        QList<QStringList> rows;
        for (int i = 0; i < 3000; ++i)
            rows << QStringList{QStringLiteral("Firma %1").arg(i, 4, 10, QChar(u'0')), QStringLiteral("K%1").arg(i)};
        TestModule m(rows);
        QVERIFY(!m.table().allKeysRead());
        std::atomic<bool> saved{false};
        static std::atomic<bool> waiting;
        waiting = false;
        engine::setWaitNotice([] { waiting = true; });
        const auto noNotice = qScopeGuard([] { engine::setWaitNotice({}); });
        QString failure;
        std::thread writer([&] {
            try {
                m.db.connect()->execute("UPDATE \"Lieferanten\" SET \"KDNR\" = 'neu' WHERE \"Firma\" = 'Firma 2999'");
                saved = true;
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
        });
        // The save has reached the file's lock and waits there (no event runs the steps meanwhile).
        QElapsedTimer clock;
        clock.start();
        while (!waiting && !saved && clock.elapsed() < 4000)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QVERIFY(waiting);
        const bool savedBeforeTheSteps = saved;
        QTRY_VERIFY(m.table().allKeysRead()); // the steps run between events
        writer.join();
        QVERIFY(!savedBeforeTheSteps);
        QCOMPARE(failure, QString());
        QVERIFY(saved);
        QCOMPARE(m.table().recordCount(), 3000);
        m.table().last();
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("neu"));
    }
};

QTEST_GUILESS_MAIN(TestTwoUsers)
#include "tst_twousers.moc"
