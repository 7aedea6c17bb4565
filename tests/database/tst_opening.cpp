/*
 * Tests opening and writing the encrypted supplier database through the engine: wrong keys and
 * foreign files, missing files and tables, read-only connections, refusal to overwrite, and FIFOs
 * and lock files that the open must refuse without waiting. Two tests fork a child that writes
 * until it is killed with SIGKILL after reporting three finished steps; the parent then checks
 * that the file passes SQLite's integrity check and holds only whole saves.
 */
#include <QtTest>
#include <csignal>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestDb.h"
#include "engine/EngineError.h"
#include "suppliers/SupplierSchema.h"

using namespace engine;

class TestOpening : public QObject {
    Q_OBJECT

    // Runs `work` in a child process until it is killed: `work` calls its
    // argument after each step it finished, and the kill comes right after the
    // third, while the child is in the middle of the next. True when the kill
    // landed there, not after the child ended on its own.
    static bool killedWhileWorking(const std::function<void(const std::function<void()>&)>& work) {
        // A pipe carries one byte per finished step; the parent closes its write end, so when the
        // child exits the read sees end of file and the loop stops early.
        int steps[2];
        if (::pipe(steps) != 0)
            return false;
        const pid_t child = fork();
        if (child == 0) {
            ::close(steps[0]);
            // Exceptions are swallowed and _exit is used so the forked copy never returns into the
            // test framework or runs the parent's destructors.
            try {
                work([&steps] { (void)!::write(steps[1], "s", 1); });
            } catch (...) {
            }
            _exit(0);
        }
        ::close(steps[1]);
        char step = 0;
        // Each step is waited for at most 60 seconds; a timeout or end of file breaks out, the
        // kill still follows, and a child that had already exited shows a normal status, so the
        // result is false.
        for (int done = 0; done < 3;) {
            pollfd ready{steps[0], POLLIN, 0};
            if (::poll(&ready, 1, 60000) <= 0 || ::read(steps[0], &step, 1) != 1)
                break;
            ++done;
        }
        ::kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ::close(steps[0]);
        // The wait also reaps the child, so it does not linger.
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // Returns the engine's error number when the open throws an EngineError, or 0 when it
    // succeeds; the opened connection is dropped at once.
    static int openError(const QString& path, const QString& key) {
        try {
            engine::openDatabase(path, key);
        } catch (const EngineError& e) {
            return e.number();
        }
        return 0;
    }

private slots:
    void theEngineHasEncryption() { QVERIFY(!DbEngine::cipherVersion().isEmpty()); }

    // A null content opens the real test database with a wrong or empty key; otherwise a foreign
    // file is written and opened with the right key. All three must give ErrNotADatabase.
    void wrongPasswordOrForeignFile_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("key");
        QTest::newRow("wrong password") << QString() << "falsch";
        QTest::newRow("no password") << QString() << "";
        QTest::newRow("text file") << "Dies ist keine Datenbank\n" << suppliers::builtInKey();
    }

    void wrongPasswordOrForeignFile() {
        QFETCH(QString, content);
        QFETCH(QString, key);
        TestDb db{{"Alpha"}};
        QString path = db.path();
        if (!content.isNull()) {
            path = db.folder() + "/fremd.db";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The 25-byte line repeated 200 times makes a 5000-byte text file.
            f.write(content.toUtf8().repeated(200));
        }
        QCOMPARE(openError(path, key), int(ErrNotADatabase));
    }

    void theFileIsEncrypted() {
        TestDb db{{"Unverwechselbar"}};
        QFile f(db.path());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Neither the plain SQLite header text nor the stored company name may appear in the
        // file's bytes.
        QVERIFY(!bytes.contains("SQLite format 3"));
        QVERIFY(!bytes.contains("Unverwechselbar"));
    }

    void missingFileAndMissingTable() {
        TestDb db;
        QCOMPARE(openError(db.folder() + "/fehlt.db", suppliers::builtInKey()), int(ErrFileNotFound));
        // No name at all: refused, and nothing is made in the current folder.
        const QString before = QDir::currentPath();
        // The working folder becomes the test folder so a file made for the empty name would
        // appear there, and is restored before any check can return early.
        QDir::setCurrent(db.folder());
        const int noName = openError(QString(), suppliers::builtInKey());
        QDir::setCurrent(before);
        QCOMPARE(noName, int(ErrFileNotFound));
        // By the path plus "-lock" pattern used below, an empty name would give a lock file named
        // just -lock.
        QVERIFY(!QFile::exists(db.folder() + "/-lock"));
        // A table that does not exist must fail with ErrTableMissing and a text that names it.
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
        // The connection opens and sees the one row, but reading for edit and deleting both throw.
        auto conn = engine::openDatabase(db.path(), suppliers::builtInKey(), {.readOnly = true});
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
            // Each batch of 500 inserts, each remark 2000 characters, is one transaction, and a
            // step is reported only after its commit.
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
        const int rows = conn->query("SELECT count(*) FROM \"Lieferanten\"").value(0).value(0).toInt();
        QVERIFY(rows > 1);
        // The first row plus whole batches: after three commits, for example, 1 + 3 × 500 = 1501
        // rows, and (1501 − 1) % 500 = 0.
        QCOMPARE((rows - 1) % 500, 0); // whole batches only
        // The sorted recordset must see the same number of rows as the plain count.
        QCOMPARE(db.sortedRecordset(*conn)->recordCount(), rows);
    }

    // A save killed at any point leaves the change and its kept version both, or neither.
    void aSaveKilledMidwayLeavesNeitherTheChangeNorItsHistory() {
        TestDb db{{"Alpha", "0"}};
        QVERIFY(killedWhileWorking([&db](const std::function<void()>& stepDone) {
            auto conn = db.connect();
            auto rs = db.sortedRecordset(*conn);
            const int kdnr = rs->columnIndex("KDNR");
            // Each save writes the counter n into KDNR of the current row and reports only after
            // writeCurrent has returned.
            for (int n = 1;; ++n) {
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
        // Example: if the last saved KDNR is 4, four versions are kept with KDNR 0, 1, 2 and 3.
        QCOMPARE(kept.size(), saved);
        for (int i = 0; i < kept.size(); ++i)
            QCOMPARE(kept[i].value(0).toString(), QString::number(i));
    }

    void createRefusesAnExistingFile() {
        TestDb db{{"Alpha"}};
        QVERIFY_THROWS_EXCEPTION(EngineError, engine::createDatabase(db.path(), suppliers::builtInKey()));
        // The refused create must leave the existing file with its one row.
        QCOMPARE(db.scalar("SELECT count(*) FROM Lieferanten").toInt(), 1);
    }

    // A FIFO that takes a name after the program looked at it (a colleague's
    // swap) is refused by SQLite's own open instead of holding it for ever.
    // Attached to a read-only connection, SQLite opens it read-only: the open
    // that would wait for a writer.
    void aFifoSwappedInIsRefusedNotWaitedFor() {
        if (TestDb::onServer())
            QSKIP("a file's open");
        TestDb db{{"Alpha"}};
        const QByteArray fifo = QFile::encodeName(db.folder()) + "/getauscht";
        QVERIFY(::mkfifo(fifo.constData(), 0660) == 0);
        const auto reader = engine::openDatabase(db.path(), suppliers::builtInKey(), {.readOnly = true});
        const pid_t child = fork();
        // The child uses the read-only connection it inherited and exits 0 when the attach throws,
        // 1 when the FIFO was attached.
        if (child == 0) {
            try {
                reader->execute(QStringLiteral("ATTACH DATABASE '%1' AS getauscht").arg(QString::fromUtf8(fifo)));
            } catch (const EngineError&) {
                _exit(0); // refused
            }
            _exit(1);
        }
        int status = -1;
        // Polls up to 100 times at 100 ms, about ten seconds, without blocking on the child.
        for (int waited = 0; waited < 100 && ::waitpid(child, &status, WNOHANG) == 0; ++waited)
            QTest::qSleep(100);
        // A child still running is taken as waiting on the FIFO: it is killed and reaped before
        // the test fails.
        if (::waitpid(child, &status, WNOHANG) == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            QFAIL("SQLite waited on the FIFO");
        }
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the FIFO was attached");
        // The parent's reader must still work after the child's attempt.
        QCOMPARE(reader->query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toInt(), 1);
    }

    // The lock file beside the database is refused at once, named with what
    // is wrong, when someone other than those who may write the database
    // could hold or change it; a colleague's sound one is used.
    void aLockFileNobodyShouldTrustIsRefusedAtOnce_data() {
        // The kind says what is put at the lock path: a link, a FIFO, a folder, or a plain file
        // with the octal mode after the last blank, given to another user when it begins with
        // "other".
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("named"); // empty: it opens
        QTest::newRow("link") << "link"
                              << "Verweis";
        QTest::newRow("FIFO") << "fifo"
                              << "keine gewöhnliche Datei";
        QTest::newRow("folder") << "folder"
                                << "keine gewöhnliche Datei";
        QTest::newRow("everyone may write") << "0666"
                                            << "jeder Benutzer";
        QTest::newRow("another user's, the group may not write") << "other 0644"
                                                                 << "gehört";
        QTest::newRow("another user's, the database's group may write") << "other 0660"
                                                                        << "";
        QTest::newRow("our own") << "own 0640"
                                 << "";
    }
    void aLockFileNobodyShouldTrustIsRefusedAtOnce() {
        if (TestDb::onServer())
            QSKIP("a file's lock");
        QFETCH(QString, kind);
        QFETCH(QString, named);
        // Only root may give a file to another user.
        if (kind.startsWith("other") && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        TestDb db{{"Alpha"}};
        const QByteArray path = QFile::encodeName(db.path());
        const QByteArray lock = path + "-lock";
        // Mode 0660 lets the database's group write it, which is why another user's lock with 0660
        // is used and one with 0644 is refused.
        QVERIFY(::chmod(path.constData(), 0660) == 0);
        ::unlink(lock.constData());
        // A separate file with known content and permissions, the target of the link row, that
        // must keep both whatever happens at the lock path.
        const QByteArray elsewhere = QFile::encodeName(db.folder()) + "/anderes";
        QFile other(QString::fromUtf8(elsewhere));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("bleibt");
        other.close();
        const QFileDevice::Permissions before = other.permissions();
        if (kind == "link") {
            QVERIFY(::symlink(elsewhere.constData(), lock.constData()) == 0);
        } else if (kind == "fifo") {
            QVERIFY(::mkfifo(lock.constData(), 0660) == 0);
        } else if (kind == "folder") {
            QVERIFY(::mkdir(lock.constData(), 0770) == 0);
        } else {
            QFile f(QString::fromUtf8(lock));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.close();
            // For "other 0644" the last section is "0644", read in base 8; for "0666" the whole
            // text is the mode.
            QVERIFY(::chmod(lock.constData(), mode_t(kind.section(' ', -1).toInt(nullptr, 8))) == 0);
            if (kind.startsWith("other")) {
                struct stat database {};
                QVERIFY(::stat(path.constData(), &database) == 0);
                // The lock gets uid 65534, which differs from the test's own uid 0, and the
                // database's group.
                QVERIFY(::chown(lock.constData(), 65534, database.st_gid) == 0);
            }
        }
        QElapsedTimer took;
        took.start();
        QString message;
        try {
            engine::openDatabase(db.path(), suppliers::builtInKey());
        } catch (const EngineError& e) {
            message = e.description();
        }
        // A refusal must come within five seconds; waiting on a FIFO or a lock would take longer.
        QVERIFY2(took.elapsed() < 5000, "waited instead of refusing");
        if (named.isEmpty()) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
        } else {
            // A refusal must name both the problem and the lock file's path.
            QVERIFY2(message.contains(named) && message.contains(QString::fromUtf8(lock)), qPrintable(message));
        }
        QVERIFY(other.open(QIODevice::ReadOnly));
        QCOMPARE(other.readAll(), QByteArray("bleibt"));
        QCOMPARE(QFileInfo(QString::fromUtf8(elsewhere)).permissions(), before); // never changed through a link
    }
};

QTEST_GUILESS_MAIN(TestOpening)
#include "tst_opening.moc"
