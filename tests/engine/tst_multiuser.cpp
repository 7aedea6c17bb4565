/*
 * Opens two or more connections to one TestDb file, each with its own sorted recordset on
 * Lieferanten, while other changes go through db.exec or another connection. The cases check that
 * a save over a row changed by someone else fails with ErrWriteConflict and that the next save is
 * checked against the version shown with the warning, that a deleted row reports ErrRecordDeleted,
 * that changed values show at the next read while added rows need a new recordset, and that a lock
 * makes an open fail after a wait while a write waits.
 */
#include <QtTest>
#include <atomic>
#include <thread>

#include "EngineError.h"
#include "TestDb.h"

using namespace engine;

// Two users: two connections to one file.
class TestMultiUser : public QObject {
    Q_OBJECT

    static int errorOf(const std::function<void()>& f) {
        // errorOf returns the number of an EngineError thrown by f, or 0 when f finishes; any
        // other exception still ends the test.
        try {
            f();
        } catch (const EngineError& e) {
            return e.number();
        }
        return 0;
    }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void saveOverAnotherUsersChangeIsRefusedOnce() {
        TestDb db{{"Alpha", "K1"}};
        auto userA = db.connect();
        auto userB = db.connect();
        auto a = db.sortedRecordset(*userA);
        auto b = db.sortedRecordset(*userB);
        const int kdnr = a->columnIndex("KDNR");
        a->edit();
        a->setValue(kdnr, "von A");
        b->edit();
        b->setValue(kdnr, "von B");
        b->update();
        // B saved first, so A's update of the same row is refused and B's value stays in the file.
        QCOMPARE(errorOf([&] { a->update(); }), int(ErrWriteConflict));
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von B"));
        // A's values are still pending; a new edit takes B's row as its base.
        QCOMPARE(a->value(kdnr).toString(), QStringLiteral("von A"));
        // cancelUpdate drops A's pending values; the following edit starts from B's row, so the
        // repeated save no longer conflicts.
        a->cancelUpdate();
        a->edit();
        a->setValue(kdnr, "von A");
        a->update();
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von A"));
    }

    void afterARefusalTheNextSaveIsCheckedAgainstTheVersionWarnedAbout() {
        TestDb db{{"Alpha", "K1", "alt"}};
        auto userA = db.connect();
        auto userC = db.connect();
        auto a = db.sortedRecordset(*userA);
        auto c = db.sortedRecordset(*userC);
        const int kdnr = a->columnIndex("KDNR");
        const int login = a->columnIndex("Benutzername");
        a->edit();
        a->setValue(kdnr, "von A");
        db.exec("UPDATE \"Lieferanten\" SET \"Benutzername\" = 'von B'");
        // Only Benutzername changed underneath A, yet a change to any field of the row counts as a
        // conflict.
        QCOMPARE(errorOf([&] { a->update(); }), int(ErrWriteConflict));
        // What A typed stays; the other fields now show the version A was warned about.
        QCOMPARE(a->value(kdnr).toString(), QStringLiteral("von A"));
        QCOMPARE(a->value(login).toString(), QStringLiteral("von B"));

        // A third user changes the entry after the warning: refused again.
        c->edit();
        c->setValue(login, "von C");
        c->update();
        // C saved after the warning, so A's save is refused again; KDNR still reading K1 confirms
        // nothing of A's reached the file.
        QCOMPARE(errorOf([&] { a->update(); }), int(ErrWriteConflict));
        QCOMPARE(db.scalar("SELECT \"Benutzername\" FROM \"Lieferanten\"").toString(), QStringLiteral("von C"));
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("K1"));

        // Nobody changed it since the last warning: A's save goes through, C's change kept.
        a->update();
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von A"));
        QCOMPARE(db.scalar("SELECT \"Benutzername\" FROM \"Lieferanten\"").toString(), QStringLiteral("von C"));
    }

    void memoChangeByAnotherUserIsAConflictToo() {
        TestDb db{{"Alpha", "K1", "", "", "", "", "alt"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        a->edit();
        a->setValue(a->columnIndex("KDNR"), "neu");
        db.exec("UPDATE \"Lieferanten\" SET \"Bemerkung\" = 'anders'");
        QCOMPARE(errorOf([&] { a->update(); }), int(ErrWriteConflict));
    }

    void rowDeletedByAnotherUser() {
        TestDb db{{"Alpha"}, {"Beta"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        a->edit();
        a->setValue(a->columnIndex("KDNR"), "x");
        db.exec("DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Alpha'");
        // After the row is gone, update, edit and value each report ErrRecordDeleted.
        QCOMPARE(errorOf([&] { a->update(); }), int(ErrRecordDeleted));
        a->cancelUpdate();
        QCOMPARE(errorOf([&] { a->edit(); }), int(ErrRecordDeleted));
        QCOMPARE(errorOf([&] { a->value(0); }), int(ErrRecordDeleted));
        // Deleting it again reports 3167 and drops it from the keyset.
        QCOMPARE(errorOf([&] { a->deleteCurrent(); }), int(ErrRecordDeleted));
        QCOMPARE(a->recordCount(), 1);
        QCOMPARE(a->value(a->columnIndex("Firma")).toString(), QStringLiteral("Beta"));
    }

    void changesShowAtTheNextReadRowsAddedOnlyAfterANewOpen() {
        TestDb db{{"Alpha"}, {"Beta"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        const int firma = a->columnIndex("Firma");
        QCOMPARE(a->value(firma).toString(), QStringLiteral("Alpha"));
        db.exec("UPDATE \"Lieferanten\" SET \"Firma\" = 'Alpha neu' WHERE \"Firma\" = 'Alpha'");
        db.exec("INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Aaa')");
        // move(0) rereads the row, so the renamed value shows, but the keyset keeps its two rows
        // and the inserted Aaa is not found.
        a->move(0);
        QCOMPARE(a->value(firma).toString(), QStringLiteral("Alpha neu"));
        QCOMPARE(a->recordCount(), 2);
        QCOMPARE(a->findFirstPrefix(firma, "aaa"), -1);
        // A recordset opened anew sees all three rows, with Aaa sorted first.
        auto again = db.sortedRecordset(*userA);
        QCOMPARE(again->recordCount(), 3);
        QCOMPARE(again->value(firma).toString(), QStringLiteral("Aaa"));
    }

    void aLockedTableIsReportedAfterAWaitNotAHang() {
        TestDb db{{"Alpha"}};
        auto holder = db.connect();
        // On a server the table itself is locked inside a transaction; otherwise BEGIN EXCLUSIVE
        // takes the lock.
        if (TestDb::onServer()) {
            holder->execute("BEGIN");
            holder->execute("LOCK TABLE \"Lieferanten\" IN ACCESS EXCLUSIVE MODE");
        } else {
            holder->execute("BEGIN EXCLUSIVE");
        }
        QElapsedTimer t;
        t.start();
        QCOMPARE(errorOf([&] { db.sortedRecordset(*db.connect()); }), int(ErrLocked));
        // The open must fail no sooner than 4 and no later than 20 seconds: it waits for the lock
        // and then gives up instead of failing at once or hanging.
        QVERIFY(t.elapsed() >= 4000 && t.elapsed() < 20000);
        holder->execute("ROLLBACK");
        auto userA = db.connect();
        QCOMPARE(db.sortedRecordset(*userA)->recordCount(), 1);
    }

    void aWriteWaitsForAShortLock() {
        TestDb db{{"Alpha"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        a->edit();
        a->setValue(a->columnIndex("KDNR"), "x");
        // The main thread spins until locked is set, so the other connection holds its write lock
        // before A's update starts; otherwise A could save first and no wait would happen.
        std::atomic<bool> locked = false;
        std::thread other([&] {
            auto holder = db.connect();
            holder->execute(TestDb::onServer() ? "BEGIN" : "BEGIN IMMEDIATE");
            if (TestDb::onServer())
                holder->execute("SELECT 1 FROM \"Lieferanten\" FOR UPDATE");
            locked = true;
            // The lock is held for about 400 ms, shorter than A's update is willing to wait.
            QThread::msleep(400);
            holder->execute("COMMIT");
        });
        while (!locked)
            QThread::msleep(5);
        a->update(); // waits for the other writer instead of failing at once
        other.join();
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("x"));
    }
};

QTEST_GUILESS_MAIN(TestMultiUser)
#include "tst_multiuser.moc"
