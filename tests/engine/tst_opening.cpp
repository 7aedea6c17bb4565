/*
 * Checks how DbEngine opens and creates database files: wrong or empty passwords, foreign, missing
 * or nameless files and missing tables each give a specific EngineError number, the file holds no
 * plain SQLite header or row text, a read-only open refuses edits, and createDatabase refuses an
 * existing file. Two cases fork a child that writes until it is killed with SIGKILL mid-step, then
 * check that the file passes integrity_check and holds only whole transactions.
 */
#include <QtTest>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "EngineError.h"
#include "SupplierSchema.h"
#include "TestDb.h"

using namespace engine;

class TestOpening : public QObject {
    Q_OBJECT

    // Runs `work` in a child process until it is killed: `work` calls its
    // argument after each step it finished, and the kill comes right after the
    // third, while the child is in the middle of the next. True when the kill
    // landed there, not after the child ended on its own.
    static bool killedWhileWorking(const std::function<void(const std::function<void()>&)>& work) {
        // The pipe carries one byte from the child for each finished step; the parent counts these
        // bytes to know when to kill.
        int steps[2];
        if (::pipe(steps) != 0)
            return false;
        const pid_t child = fork();
        // Any exception in the child is swallowed so it always ends through _exit(0), which skips
        // the atexit handlers it inherited through fork.
        if (child == 0) {
            ::close(steps[0]);
            try {
                work([&steps] { (void)!::write(steps[1], "s", 1); });
            } catch (...) {
            }
            _exit(0);
        }
        ::close(steps[1]);
        char step = 0;
        for (int done = 0; done < 3;) {
            pollfd ready{steps[0], POLLIN, 0};
            // Each read waits at most 60 s; a timeout, an error or a pipe closed by an ended child
            // stops counting, and the kill still follows.
            if (::poll(&ready, 1, 60000) <= 0 || ::read(steps[0], &step, 1) != 1)
                break;
            ++done;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ::close(steps[0]);
        // Only a child that died of SIGKILL gives true; one that reached _exit(0) gives false.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Opens path in a fresh engine and workspace and returns the EngineError number, or 0 when the
    // open succeeds.
    static int openError(const QString& path, const QString& connect) {
        try {
            DbEngine e;
            e.createWorkspace("w", "Admin")->openDatabase(path, false, false, connect);
        } catch (const EngineError& e) {
            return e.number();
        }
        return 0;
    }

private slots:
    void theEngineHasEncryption() { QVERIFY(!DbEngine::cipherVersion().isEmpty()); }

    void wrongPasswordOrForeignFile_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("connect");
        QTest::newRow("wrong password") << QString() << ";UID=Admin;PWD=falsch;";
        QTest::newRow("no password") << QString() << ";UID=Admin;PWD=;";
        QTest::newRow("text file") << "Dies ist keine Datenbank\n" << daten::supplierConnectString();
    }

    void wrongPasswordOrForeignFile() {
        QFETCH(QString, content);
        QFETCH(QString, connect);
        TestDb db{{"Alpha"}};
        QString path = db.path();
        // A null content keeps the real database, so only the connect string is wrong; otherwise a
        // text file of 200 repeats is opened with the right connect string.
        if (!content.isNull()) {
            path = db.folder() + "/fremd.db";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8().repeated(200));
        }
        QCOMPARE(openError(path, connect), int(ErrNotADatabase));
    }

    void theFileIsEncrypted() {
        TestDb db{{"Unverwechselbar"}};
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Neither the plain SQLite header text nor a stored value may appear in the raw bytes.
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains("Unverwechselbar"));
    }

    void missingFileAndMissingTable() {
        TestDb db;
        QCOMPARE(openError(db.folder() + "/fehlt.db", daten::supplierConnectString()), int(ErrFileNotFound));
        // No name at all: refused, and nothing is made in the current folder.
        const QString before = QDir::currentPath();
        // The empty name is opened from inside the test folder, so a lock file made for it would
        // land where the check below looks; the old folder is restored before any comparison can
        // stop the test.
        QDir::setCurrent(db.folder());
        const int noName = openError(QString(), daten::supplierConnectString());
        QDir::setCurrent(before);
        QCOMPARE(noName, int(ErrFileNotFound));
        QVERIFY(!QFile::exists(db.folder() + "/-lock"));
        auto conn = db.connect();
        try {
            conn->openRecordset("Lieferanten2");
            QFAIL("no error");
        } catch (const EngineError& e) {
            QCOMPARE(e.number(), int(ErrTableMissing));
            QVERIFY(e.description().contains("Lieferanten2"));
        }
    }

    void aReadOnlyDatabaseOpensButIsNotUpdatable() {
        TestDb db{{"Alpha"}};
        DbEngine e;
        auto conn =
            e.createWorkspace("w", "Admin")->openDatabase(db.path(), false, true, daten::supplierConnectString());
        auto rs = db.sortedRecordset(*conn);
        QVERIFY(!rs->updatable());
        QCOMPARE(rs->recordCount(), 1);
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->readForEdit());
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->deleteCurrent());
    }

    void aWriterKilledDuringSavesLeavesAnIntactFile() {
        TestDb db{{"Alpha"}};
        // The child saves batches of rows until it is killed.
        QVERIFY(killedWhileWorking([&db](const std::function<void()>& stepDone) {
            auto conn = db.connect();
            for (;;) {
                engine::WriteTransaction tx(conn->connection());
                for (int i = 0; i < 500; ++i)
                    conn->execute("INSERT INTO \"Lieferanten\" (\"Firma\", \"Bemerkung\") VALUES ($1, $2)",
                                  {QStringLiteral("Kind %1").arg(i), QString(2000, u'x')});
                tx.commit();
                stepDone();
            }
        }));
        auto conn = db.connect();
        QCOMPARE(conn->query("PRAGMA integrity_check").value(0).value(0).toString(), QStringLiteral("ok"));
        // One initial row plus whole batches of 500: with three commits seen, 1501 rows, or 2001
        // if a fourth finished before the kill, pass; any other count means a partial batch.
        const int rows = conn->query("SELECT count(*) FROM \"Lieferanten\"").value(0).value(0).toInt();
        QVERIFY(rows > 1);
        QCOMPARE((rows - 1) % 500, 0); // whole batches only
        QCOMPARE(db.sortedRecordset(*conn)->recordCount(), rows);
    }

    // A save killed at any point leaves the change and its kept version both, or neither.
    void aSaveKilledMidwayLeavesNeitherTheChangeNorItsHistory() {
        TestDb db{{"Alpha", "0"}};
        QVERIFY(killedWhileWorking([&db](const std::function<void()>& stepDone) {
            auto conn = db.connect();
            auto rs = db.sortedRecordset(*conn);
            const int kdnr = rs->columnIndex("KDNR");
            for (int n = 1;; ++n) {
                // Each pass saves n into KDNR through writeCurrent and signals only after it
                // returns, so the kill lands inside a later save.
                writeCurrent(*rs, {{kdnr, QString::number(n)}});
                stepDone();
            }
        }));
        auto conn = db.connect();
        QCOMPARE(conn->query("PRAGMA integrity_check").value(0).value(0).toString(), QStringLiteral("ok"));
        const int saved = conn->query("SELECT \"KDNR\" FROM \"Lieferanten\"").value(0).value(0).toString().toInt();
        QVERIFY(saved > 0);
        // Save n kept the version with n - 1: as many versions as saves, the last one just before the entry now.
        const QList<QVariantList> kept =
            conn->query("SELECT \"KDNR\" FROM \"LieferantenVerlauf\" ORDER BY \"Version\"");
        // With KDNR reading 5, exactly five kept rows must read 0 to 4 in Version order; a change
        // without its kept version, or the reverse, breaks the count or the sequence.
        QCOMPARE(kept.size(), saved);
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i].value(0).toString(), QString::number(i));
    }

    void createRefusesAnExistingFile() {
        TestDb db{{"Alpha"}};
        DbEngine e;
        QVERIFY_THROWS_EXCEPTION(
            EngineError, e.createWorkspace("w", "Admin")->createDatabase(db.path(), daten::supplierConnectString()));
        // The refused create must leave the existing file and its one row untouched.
        QCOMPARE(db.scalar("SELECT count(*) FROM Lieferanten").toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TestOpening)
#include "tst_opening.moc"
