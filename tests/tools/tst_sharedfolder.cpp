#include <QtTest>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AdminTool.h"
#include "TestDb.h"
#include "database/DbEngine.h"
#include "suppliers/SupplierSchema.h"

// The admin works as root in a team folder where every member may rename
// any entry (setgid, group-writable, no sticky bit). A colleague who swaps
// the temporary files of the admin tool for a link to a root file, a FIFO or
// a file of his own never makes it write, chown or publish another file:
// the root file never changes, and every target is whole or untouched.
class TestSharedFolder : public QObject {
    Q_OBJECT

    static constexpr uid_t colleague = 65534; // nobody, in group nogroup
    static constexpr int runs = 6;

    QTemporaryDir m_base;
    QString m_team;
    QString m_rootFile;

    static QString builtIn() { return QString::fromLatin1(suppliers::databasePassword); }

    // -1 when the file does not open with the key.
    static qint64 entriesIn(const QString& path, const QString& key) {
        try {
            return entriesOpened(path, key);
        } catch (const std::exception&) {
            return -1;
        }
    }
    static qint64 entriesOpened(const QString& path, const QString& key) {
        return engine::openDatabase(path, key, {.readOnly = true})
            ->connection()
            .query("SELECT count(*) FROM Lieferanten")
            .value(0)
            .value(0)
            .toLongLong();
    }

    struct Snapshot {
        QByteArray content;
        struct stat st {};
        bool operator==(const Snapshot& o) const {
            return content == o.content && st.st_mode == o.st.st_mode && st.st_uid == o.st.st_uid &&
                   st.st_gid == o.st.st_gid && st.st_nlink == o.st.st_nlink;
        }
    };
    static Snapshot snapshot(const QString& path) {
        Snapshot s;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            s.content = f.readAll();
        ::lstat(QFile::encodeName(path).constData(), &s.st);
        return s;
    }

    // The colleague, as another process: whatever temporary file appears in
    // the folder is moved aside and replaced by the trap, again and again.
    static pid_t startColleague(const QString& folder, const QString& trap, const QString& rootFile) {
        const QByteArray dir = QFile::encodeName(folder);
        const QByteArray target = QFile::encodeName(rootFile);
        const QByteArray kind = trap.toLatin1();
        const pid_t child = ::fork();
        if (child != 0)
            return child;
        if (::setgid(colleague) != 0 || ::setuid(colleague) != 0)
            _exit(2);
        for (unsigned n = 0;; ++n) {
            DIR* d = ::opendir(dir.constData());
            if (!d)
                _exit(3);
            while (const dirent* e = ::readdir(d)) {
                const QByteArray name(e->d_name);
                // mkstemp's names beside a target: ".NAME.XXXXXX", not what this loop made.
                if (!name.startsWith('.') || name == "." || name == ".." || name.endsWith("-journal") ||
                    name.contains(".weg"))
                    continue;
                const QByteArray path = dir + '/' + name;
                if (::rename(path.constData(), (path + ".weg" + QByteArray::number(n)).constData()) != 0)
                    continue;
                if (kind == "link")
                    (void)!::symlink(target.constData(), path.constData());
                else if (kind == "fifo")
                    (void)!::mkfifo(path.constData(), 0666);
                else if (const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY, 0666); fd >= 0) {
                    (void)!::write(fd, "fremd", 5);
                    ::close(fd);
                }
            }
            ::closedir(d);
        }
    }

private slots:
    void initTestCase() {
        if (::geteuid() != 0)
            QSKIP("a second local user needs root");
        // The base lets everyone in, so root's link target is reachable; the root file itself is root's.
        QVERIFY(::chmod(QFile::encodeName(m_base.path()).constData(), 0755) == 0);
        m_team = m_base.filePath("team");
        QVERIFY(QDir().mkdir(m_team));
        QVERIFY(::chown(QFile::encodeName(m_team).constData(), 0, colleague) == 0);
        QVERIFY(::chmod(QFile::encodeName(m_team).constData(), 02770) == 0);
        m_rootFile = m_base.filePath("environment");
        QFile f(m_rootFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PATH=/usr/bin\n");
        f.close();
        QVERIFY(::chmod(QFile::encodeName(m_rootFile).constData(), 0644) == 0);
    }

    void aColleaguesSwapNeverReachesAnotherFile_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("trap");
        for (const char* command : {"backup", "export", "import", "upgrade", "passwd"})
            for (const char* trap : {"link", "fifo", "file"})
                QTest::newRow((QByteArray(command) + ", " + trap).constData()) << command << trap;
    }
    void aColleaguesSwapNeverReachesAnotherFile() {
        QFETCH(QString, command);
        QFETCH(QString, trap);
        const Snapshot rootBefore = snapshot(m_rootFile);
        const QString database = m_team + "/lieferanten.db";
        for (const QString& name : QDir(m_team).entryList(QDir::Files | QDir::Hidden | QDir::System))
            QFile::remove(m_team + '/' + name);
        AdminRun made = runAdminTool({"generate", database, "40"});
        QVERIFY2(made.code == 0, qPrintable(made.err));
        const QString csv = m_base.filePath("quelle.csv");
        if (command == "import") {
            QFile::remove(csv);
            made = runAdminTool({"export", database, csv});
            QVERIFY2(made.code == 0, qPrintable(made.err));
        }
        const QString reference = m_base.filePath("referenz.csv");
        QFile::remove(reference);
        QCOMPARE(runAdminTool({"export", database, reference}).code, 0);
        // A file in the earlier format to upgrade, made where no colleague writes.
        const QString earlierFormat = m_base.filePath("frueher.db");
        if (command == "upgrade") {
            QFile::remove(earlierFormat);
            const QString shell = sqlcipherShell(
                database, "PRAGMA key = '" + builtIn() + "'; PRAGMA kdf_iter = 1000;",
                "ATTACH DATABASE '" + earlierFormat + "' AS alt KEY '" + builtIn() +
                    "'; PRAGMA alt.cipher_compatibility = 3; SELECT sqlcipher_export('alt'); DETACH DATABASE alt;");
            QVERIFY2(QFile::exists(earlierFormat), qPrintable(shell));
        }
        QString key = builtIn();
        const pid_t racer = startColleague(m_team, trap, m_rootFile);
        const auto stop = qScopeGuard([racer] {
            ::kill(racer, SIGKILL);
            ::waitpid(racer, nullptr, 0);
        });
        int published = 0;
        for (int run = 0; run < runs; ++run) {
            const QString target = m_team + QStringLiteral("/ziel%1").arg(run);
            AdminRun r;
            if (command == "backup") {
                r = runAdminTool({"backup", database, target + ".db"});
            } else if (command == "export") {
                r = runAdminTool({"export", database, target + ".csv"});
            } else if (command == "import") {
                r = runAdminTool({"import", csv, target + ".db"});
            } else if (command == "upgrade") {
                QFile::remove(database);
                QVERIFY(QFile::copy(earlierFormat, database));
                r = runAdminTool({"upgrade", database});
            } else {
                const QString next = run % 2 == 0 ? QStringLiteral("Pferd Batterie Heft Klammer") : builtIn();
                QStringList args{"passwd", database, "--kennwort-stdin"};
                if (next == builtIn())
                    args << "--standard";
                const QByteArray input = ((key == builtIn() ? QString() : key + "\n") + next + "\n").toUtf8();
                r = runAdminTool(args, input);
                if (r.code == 0)
                    key = next;
            }
            // A refusal is in German and names what happened; success is whole.
            QVERIFY2(r.code == 0 || r.err.contains("Fehler"), qPrintable(r.out + r.err));
            QVERIFY2(!r.err.contains("terminate") && !r.err.contains("Process crashed"), qPrintable(r.err));
            published += r.code == 0;
            QCOMPARE(snapshot(m_rootFile), rootBefore);
            if (command == "backup" && QFileInfo::exists(target + ".db"))
                QCOMPARE(entriesIn(target + ".db", builtIn()), 40);
            if (command == "import" && QFileInfo::exists(target + ".db"))
                QCOMPARE(entriesIn(target + ".db", builtIn()), 40);
            if (command == "export" && QFileInfo::exists(target + ".csv")) {
                QCOMPARE(snapshot(target + ".csv").content, snapshot(reference).content);
            }
            if (command == "upgrade" || command == "passwd") {
                struct stat st {};
                QVERIFY(::lstat(QFile::encodeName(database).constData(), &st) == 0);
                QVERIFY2(S_ISREG(st.st_mode), "the database became something else than a file");
                QCOMPARE(entriesIn(database, key), 40);
            }
        }
        QCOMPARE(snapshot(m_rootFile), rootBefore);
        qInfo() << command << trap << "published" << published << "of" << runs;
    }
};

QTEST_GUILESS_MAIN(TestSharedFolder)
#include "tst_sharedfolder.moc"
