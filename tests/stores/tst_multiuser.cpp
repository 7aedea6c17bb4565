#include <QtTest>
#include <atomic>
#include <thread>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "TestDb.h"
#include "engine/EngineError.h"
#include "engine/WaitNotice.h"
#include "suppliers/SupplierHistory.h"

using namespace engine;

// Two users: two connections to one file.
class TestMultiUser : public QObject {
    Q_OBJECT

    // Saves the values one after the other into the entry, saving again over
    // another user's change as a user would; then deletes the entry `removeId`, if any.
    static void saveAndDelete(const TestDb& db, Bookmark id, const QStringList& values, Bookmark removeId = 0) {
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int kdnr = rs->columnIndex("KDNR");
        for (const QString& value : values) {
            rs->setBookmark(id);
            for (;;) {
                try {
                    writeCurrent(*rs, {{kdnr, value}});
                    break;
                } catch (const EngineError& e) {
                    if (e.number() != ErrWriteConflict)
                        throw;
                }
            }
        }
        if (removeId == 0)
            return;
        rs->setBookmark(removeId);
        rs->deleteCurrent();
    }

    // (ID, Aktion, KDNR) of every kept version, oldest first.
    static QList<QVariantList> versions(const TestDb& db) {
        return db.connect()->query(
            "SELECT \"ID\", \"Aktion\", \"KDNR\" FROM \"LieferantenVerlauf\" ORDER BY \"Version\"");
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
        const Row baseA = a->readForEdit();
        writeCurrent(*b, {{kdnr, "von B"}});
        QCOMPARE(errorNumberOf([&] { a->updateCurrent(baseA, {{kdnr, "von A"}}); }), int(ErrWriteConflict));
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von B"));
        // Over B's row as its base, A's save goes through.
        QCOMPARE(a->value(kdnr).toString(), QStringLiteral("von B"));
        a->updateCurrent(a->readForEdit(), {{kdnr, "von A"}});
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von A"));
    }

    void aSaveIsCheckedAgainstTheBaseItIsGiven() {
        TestDb db{{"Alpha", "K1", "alt"}};
        auto userA = db.connect();
        auto userC = db.connect();
        auto a = db.sortedRecordset(*userA);
        auto c = db.sortedRecordset(*userC);
        const int kdnr = a->columnIndex("KDNR");
        const int login = a->columnIndex("Benutzername");
        const Row first = a->readForEdit();
        db.exec("UPDATE \"Lieferanten\" SET \"Benutzername\" = 'von B'");
        QCOMPARE(errorNumberOf([&] { a->updateCurrent(first, {{kdnr, "von A"}}); }), int(ErrWriteConflict));
        // The version A was warned about becomes A's base.
        const Row warned = a->readForEdit();
        QCOMPARE(warned[login].toString(), QStringLiteral("von B"));

        // A third user changes the entry after the warning: refused again.
        writeCurrent(*c, {{login, "von C"}});
        QCOMPARE(errorNumberOf([&] { a->updateCurrent(warned, {{kdnr, "von A"}}); }), int(ErrWriteConflict));
        QCOMPARE(db.scalar("SELECT \"Benutzername\" FROM \"Lieferanten\"").toString(), QStringLiteral("von C"));
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("K1"));

        // Nobody changed it since the last warning: A's save goes through, C's change kept.
        a->updateCurrent(a->readForEdit(), {{kdnr, "von A"}});
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("von A"));
        QCOMPARE(db.scalar("SELECT \"Benutzername\" FROM \"Lieferanten\"").toString(), QStringLiteral("von C"));
    }

    void memoChangeByAnotherUserIsAConflictToo() {
        TestDb db{{"Alpha", "K1", "", "", "", "", "alt"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        const Row base = a->readForEdit();
        db.exec("UPDATE \"Lieferanten\" SET \"Bemerkung\" = 'anders'");
        QCOMPARE(errorNumberOf([&] {
                     a->updateCurrent(base, {{a->columnIndex("KDNR"), "neu"}});
                 }),
                 int(ErrWriteConflict));
    }

    void rowDeletedByAnotherUser() {
        TestDb db{{"Alpha"}, {"Beta"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        const Row base = a->readForEdit();
        db.exec("DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Alpha'");
        QCOMPARE(errorNumberOf([&] {
                     a->updateCurrent(base, {{a->columnIndex("KDNR"), "x"}});
                 }),
                 int(ErrRecordDeleted));
        QCOMPARE(errorNumberOf([&] { a->readForEdit(); }), int(ErrRecordDeleted));
        QCOMPARE(errorNumberOf([&] { a->value(0); }), int(ErrRecordDeleted));
        // Deleting it again reports 3167 and drops it from the keyset.
        QCOMPARE(errorNumberOf([&] { a->deleteCurrent(); }), int(ErrRecordDeleted));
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
        a->move(0);
        QCOMPARE(a->value(firma).toString(), QStringLiteral("Alpha neu"));
        QCOMPARE(a->recordCount(), 2);
        QCOMPARE(a->findFirstPrefix(firma, "aaa"), -1);
        auto again = db.sortedRecordset(*userA);
        QCOMPARE(again->recordCount(), 3);
        QCOMPARE(again->value(firma).toString(), QStringLiteral("Aaa"));
    }

    // What tells a window to read the rows anew: another user's commit, each once; never its own writes, a
    // rolled-back one or nothing at all.
    void anotherUsersCommitIsNoticedOnce() {
        TestDb db{{"Alpha"}, {"Beta"}};
        auto userA = db.connect();
        Connection& a = userA->connection();
        a.watchChanges("Lieferanten");
        const auto quietFor = [&a](int milliseconds) {
            QTest::qWait(milliseconds); // a server's notice takes a moment to arrive
            return !a.othersChanged();
        };
        // Seen once: the macro below asks again after it was seen.
        bool seen = false;
        const auto noticed = [&] { return seen = seen || a.othersChanged(); };
        QVERIFY(quietFor(300));
        userA->execute("UPDATE \"Lieferanten\" SET \"KDNR\" = 'eigen' WHERE \"Firma\" = 'Alpha'");
        QVERIFY(quietFor(300));
        {
            auto userB = db.connect();
            WriteTransaction tx(userB->connection());
            userB->execute("INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('verworfen')");
        } // rolled back
        QVERIFY(quietFor(300));
        for (const char* change : {"INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Gamma')",
                                   "UPDATE \"Lieferanten\" SET \"KDNR\" = 'neu' WHERE \"Firma\" = 'Beta'",
                                   "DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Gamma'"}) {
            db.exec(change);
            QTRY_VERIFY2_WITH_TIMEOUT(noticed(), change, 2000);
            QVERIFY2(quietFor(200), change);
            seen = false;
        }
        if (!TestDb::onServer())
            return;
        // The connection lost: nothing is known of what changed meanwhile, so the reconnect counts as a change.
        const QVariant pid = userA->query("SELECT pg_catalog.pg_backend_pid()").value(0).value(0);
        db.exec("SELECT pg_catalog.pg_terminate_backend(" + pid.toString() + ")");
        QVERIFY(quietFor(300));
        db.exec("INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Delta')");
        QVERIFY(quietFor(300));
        QCOMPARE(userA->query("SELECT count(*) FROM \"Lieferanten\"").value(0).value(0).toInt(), 3);
        QVERIFY(a.othersChanged());
        db.exec("DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Delta'");
        QTRY_VERIFY_WITH_TIMEOUT(noticed(), 2000); // listening again
    }

    void aLockedTableIsReportedAfterAWaitNotAHang() {
        TestDb db{{"Alpha"}};
        auto holder = db.connect();
        if (TestDb::onServer()) {
            holder->execute("BEGIN");
            holder->execute("LOCK TABLE \"Lieferanten\" IN ACCESS EXCLUSIVE MODE");
        } else {
            holder->execute("BEGIN EXCLUSIVE");
        }
        QElapsedTimer t;
        t.start();
        QCOMPARE(errorNumberOf([&] { db.sortedRecordset(*db.connect()); }), int(ErrLocked));
        QVERIFY(t.elapsed() >= 4000 && t.elapsed() < 20000);
        holder->execute("ROLLBACK");
        auto userA = db.connect();
        QCOMPARE(db.sortedRecordset(*userA)->recordCount(), 1);
    }

    void aWriteWaitsForAShortLock() {
        TestDb db{{"Alpha"}};
        auto userA = db.connect();
        auto a = db.sortedRecordset(*userA);
        const Row base = a->readForEdit();
        std::atomic<bool> locked = false;
        std::atomic<bool> writerWaits = false;
        setWaitNotice([&writerWaits] { writerWaits = true; });
        const auto noNotice = qScopeGuard([] { setWaitNotice({}); });
        std::thread other([&] {
            auto holder = db.connect();
            holder->execute(TestDb::onServer() ? "BEGIN" : "BEGIN IMMEDIATE");
            if (TestDb::onServer())
                holder->execute("SELECT 1 FROM \"Lieferanten\" FOR UPDATE");
            locked = true;
            // The lock goes only once the write waits for it (on a server: a lock not granted yet).
            QElapsedTimer clock;
            clock.start();
            while (!writerWaits && clock.elapsed() < 3000) {
                if (TestDb::onServer())
                    writerWaits = holder->query("SELECT count(*) FROM pg_locks WHERE NOT granted")[0][0].toInt() > 0;
                QThread::msleep(2);
            }
            holder->execute("COMMIT");
        });
        while (!locked)
            QThread::msleep(1);
        a->updateCurrent(base,
                         {{a->columnIndex("KDNR"), "x"}}); // waits for the other writer instead of failing at once
        QVERIFY(writerWaits);
        other.join();
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("x"));
    }

    // Two programs save the same entries at once: every save and every delete
    // keeps the version before it exactly once, refused saves keep nothing.
    void everySaveAndDeleteOfTwoProgramsIsKeptOnce() {
        TestDb db{{"Eigen A", "a0"}, {"Eigen B", "b0"}, {"Gemeinsam", "g0"}, {"Weg A"}, {"Weg B"}};
        QStringList byA, byB, sharedA, sharedB;
        for (int i = 1; i <= 12; ++i) {
            byA << QStringLiteral("a%1").arg(i);
            byB << QStringLiteral("b%1").arg(i);
            sharedA << QStringLiteral("gA%1").arg(i);
            sharedB << QStringLiteral("gB%1").arg(i);
        }
        const pid_t child = fork();
        if (child == 0) {
            try {
                saveAndDelete(db, 2, byB, 5); // Eigen B, then Weg B
                saveAndDelete(db, 3, sharedB);
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        int failures = 0;
        try {
            saveAndDelete(db, 1, byA, 4); // Eigen A, then Weg A
            saveAndDelete(db, 3, sharedA);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
            ++failures;
        }
        int status = 0;
        waitpid(child, &status, 0);
        QCOMPARE(failures, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        const QList<QVariantList> kept = versions(db);
        QMap<QString, QStringList> changedKdnr; // ID -> KDNR before each change
        QMap<QString, int> deletes;
        for (const QVariantList& v : kept) {
            if (v[1].toString() == QStringLiteral("geändert"))
                changedKdnr[v[0].toString()] << v[2].toString();
            else
                ++deletes[v[0].toString()];
        }
        // Each own entry: the start value and every saved value but the last, in order.
        QCOMPARE(changedKdnr.value("1"), QStringList{"a0"} + byA.mid(0, 11));
        QCOMPARE(changedKdnr.value("2"), QStringList{"b0"} + byB.mid(0, 11));
        // The shared entry: 24 saves, each kept once, whatever their order.
        QStringList shared = changedKdnr.value("3");
        QCOMPARE(shared.size(), 24);
        shared << db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\" WHERE \"ID\" = 3").toString();
        QStringList expected = QStringList{"g0"} + sharedA + sharedB;
        shared.sort();
        expected.sort();
        QCOMPARE(shared, expected);
        // Each delete kept once; the table holds what is left.
        QCOMPARE(deletes, (QMap<QString, int>{{"4", 1}, {"5", 1}}));
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\"").toInt(), 3);
    }

    // A file made before entries kept their history gets the history table
    // with its first save; the supplier table stays as it was.
    void aTableWithoutHistoryGetsItAtTheFirstSave() {
        TestDb db{{"Alpha", "K1", "anna", "geheim"}};
        db.exec("DROP TABLE \"LieferantenVerlauf\"");
        QVERIFY(!db.connect()->connection().hasTable("LieferantenVerlauf"));
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int columnsBefore = rs->fieldCount();
        const int kennwort = rs->columnIndex("Kennwort");
        if (TestDb::onServer()) {
            // The server keeps the versions itself: without its history table nothing is changed.
            QString refusal;
            try {
                writeCurrent(*rs, {{kennwort, "neu"}});
            } catch (const EngineError& e) {
                refusal = e.description();
            }
            QVERIFY2(refusal.contains("lieferanten-admin create"), qPrintable(refusal));
            QCOMPARE(db.scalar("SELECT \"Kennwort\" FROM \"Lieferanten\"").toString(), QStringLiteral("geheim"));
            return;
        }
        writeCurrent(*rs, {{kennwort, "neu"}});
        const QList<QVariantList> kept =
            db.connect()->query("SELECT \"ID\", \"Aktion\", \"Firma\", \"Kennwort\", \"Benutzer\", \"Zeit\" "
                                "FROM \"LieferantenVerlauf\"");
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].mid(0, 4), (QVariantList{qint64(1), QStringLiteral("geändert"), QStringLiteral("Alpha"),
                                                  QStringLiteral("geheim")}));
        QVERIFY(!kept[0][4].toString().isEmpty());
        QVERIFY(kept[0][5].toString().endsWith(u'Z'));
        QCOMPARE(db.sortedRecordset(*db.connect())->fieldCount(), columnsBefore);
        // A refused save keeps nothing.
        auto other = db.connect();
        auto theirs = db.sortedRecordset(*other);
        const Row base = rs->readForEdit();
        writeCurrent(*theirs, {{theirs->columnIndex("KDNR"), "theirs"}});
        QCOMPARE(errorNumberOf([&] {
                     rs->updateCurrent(base, {{rs->columnIndex("KDNR"), "mine"}});
                 }),
                 int(ErrWriteConflict));
        QCOMPARE(versions(db).size(), 2);
    }

    // Pruning goes step by step: a prune killed after two steps keeps what
    // those removed and every other version; pruning again removes the rest,
    // old versions numbered after new ones included, and another program
    // saves between two steps without waiting for the prune to end.
    void aPruneGoesStepByStepAndMayBeStopped() {
        TestDb db{{"Alpha", "a0"}, {"Beta", "b0"}};
        const auto addOld = [&db](int count) {
            for (int i = 0; i < count; ++i)
                db.exec(QStringLiteral("INSERT INTO \"LieferantenVerlauf\" (\"ID\", \"Aktion\", \"Zeit\", "
                                       "\"Benutzer\", \"Rechner\", \"Firma\", \"KDNR\") VALUES (1, 'geändert', "
                                       "'2020-01-01T08:00:00Z', 'alt', 'alt', 'Alpha', 'alt%1')")
                            .arg(i));
        };
        addOld(50);
        saveAndDelete(db, 2, {"b1", "b2", "b3", "b4", "b5"});
        addOld(3); // a clock that was behind
        const auto count = [&db](const char* where) {
            return db.scalar(QStringLiteral("SELECT count(*) FROM \"LieferantenVerlauf\" WHERE %1").arg(where)).toInt();
        };

        const pid_t child = fork();
        if (child == 0) {
            int steps = 0;
            suppliers::pruneHistory(
                *db.connect(), 30,
                [&steps](qint64) {
                    if (++steps == 2)
                        raise(SIGKILL);
                },
                10);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(count("\"Benutzer\" = 'alt'"), 33);
        QCOMPARE(count("\"Benutzer\" <> 'alt'"), 5);

        bool savedBetween = false;
        const qint64 removed = suppliers::pruneHistory(
            *db.connect(), 30,
            [&](qint64) {
                if (savedBetween)
                    return;
                QElapsedTimer t;
                t.start();
                saveAndDelete(db, 2, {"zwischendurch"});
                QVERIFY(t.elapsed() < 2000); // no wait for a lock the prune holds
                savedBetween = true;
            },
            10);
        QCOMPARE(removed, 33);
        QVERIFY(savedBetween);
        QCOMPARE(count("\"Benutzer\" = 'alt'"), 0);
        QCOMPARE(count("\"Benutzer\" <> 'alt'"), 6);
    }
};

QTEST_GUILESS_MAIN(TestMultiUser)
#include "tst_multiuser.moc"
