#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>

#include <sys/stat.h>

#include "DbEngine.h"
#include "FileMaintenance.h"
#include "SupplierSchema.h"

// The administrator's file commands: backup of a live file, and check.
class TestAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Run {
        int code = -1;
        QString out;
        QString err;
    };

    static Run admin(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }

    static std::unique_ptr<engine::Database> open(const QString& path,
                                                  const QString& key = QString::fromLatin1(daten::databasePassword)) {
        engine::DbEngine e;
        return e.createWorkspace("w", "Admin", "", 2)
            ->openDatabase(path, false, false, daten::supplierConnectString(key));
    }

    static QString builtIn() { return QString::fromLatin1(daten::databasePassword); }

    static int mode(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return int(st.st_mode & 0777);
    }

    static qint64 count(const QString& path) {
        return open(path)->connection().query("SELECT count(*) FROM Lieferanten").value(0).value(0).toLongLong();
    }

    QString makeFile(const QString& name, int entries) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        const Run r = admin({"generate", path, QString::number(entries)});
        if (r.code != 0)
            qWarning() << r.err;
        return path;
    }

    // Spoils bytes inside the file, as a failing disk would.
    static void damage(const QString& path, qint64 offset, qint64 length) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        f.write(QByteArray(length, '\0'));
    }

    QStringList leftovers() const {
        return QDir(m_dir.path()).entryList({".*.XXXXXX", ".*"}, QDir::Files | QDir::Hidden);
    }

    // Changes and deletes through the engine, as the window saves: each keeps a version.
    static void changeAndDelete(const QString& path) {
        auto db = open(path);
        auto first = db->openRecordset("Lieferanten");
        first->setSort("[Firma] ASC ");
        auto rs = first->openRecordset();
        const int kennwort = rs->columnIndex("Kennwort");
        rs->setAbsolutePosition(0);
        rs->edit();
        rs->setValue(kennwort, "zweites-geheim");
        rs->update();
        rs->setAbsolutePosition(1);
        rs->deleteCurrent();
    }

private slots:
    // Another user saves pairs of entries, each pair in one transaction,
    // while backups are taken: each copy is whole, as of one moment.
    void backupWhileAnotherConnectionWrites() {
        const QString source = makeFile("live.db", 2000);
        std::atomic<bool> stop{false};
        std::atomic<int> pairs{0};
        QString writerError;
        std::thread writer([&] {
            try {
                auto db = open(source);
                while (!stop) {
                    db->connection().begin();
                    db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Paar A')");
                    db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Paar B')");
                    db->connection().commit();
                    ++pairs;
                }
            } catch (const std::exception& e) {
                writerError = QString::fromUtf8(e.what());
            }
        });
        QList<qint64> counts;
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY(pairs > i * 20); // the other user is busy writing
            const QString copy = m_dir.filePath(QString("kopie%1.db").arg(i));
            const Run r = admin({"backup", source, copy});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            counts << count(copy);
            QVERIFY(r.out.contains(QString("(%1 Einträge)").arg(counts.last())));
            const Run checked = admin({"check", copy});
            QVERIFY2(checked.code == 0, qPrintable(checked.out));
            QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        }
        stop = true;
        writer.join();
        QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
        for (qint64 c : counts)
            QVERIFY2(c >= 2000 && c % 2 == 0, qPrintable(QString::number(c)));
        QVERIFY(counts.last() > counts.first());
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    void backupReplacesAnOlderCopyAndRefusesADamagedSource() {
        const QString source = makeFile("quelle.db", 300);
        const QString copy = m_dir.filePath("sicherung.db");
        QCOMPARE(admin({"backup", source, copy}).code, 0);
        open(source)->execute("DELETE FROM Lieferanten WHERE ID <= 100");
        QCOMPARE(admin({"backup", source, copy}).code, 0);
        QCOMPARE(count(copy), 200);
        // A source that cannot be read whole leaves the older copy as it was.
        const QByteArray before = [&] {
            QFile f(copy);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        damage(source, QFileInfo(source).size() / 2, 64);
        const Run r = admin({"backup", source, copy});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("beschädigt"), qPrintable(r.err));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    // A file's key: built-in → company password → another → built-in again.
    void passwdChangesTheKeyInEveryDirection_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("to");
        QTest::newRow("built-in to company") << "" << QStringList{} << "Firma;{Geheim}=1\n"
                                             << "Firma;{Geheim}=1";
        QTest::newRow("company to another") << "alt" << QStringList{} << "alt\nneu äöü\n"
                                            << "neu äöü";
        QTest::newRow("company back to built-in") << "alt" << QStringList{"--standard"} << "alt\n"
                                                  << "";
        QTest::newRow("built-in stays") << "" << QStringList{"--standard"} << ""
                                        << "";
    }

    void passwdChangesTheKeyInEveryDirection() {
        QFETCH(QString, from);
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(QString, to);
        const QString path = makeFile("passwd.db", 300);
        const QString oldKey = from.isEmpty() ? builtIn() : from;
        const QString newKey = to.isEmpty() ? builtIn() : to;
        if (!from.isEmpty())
            engine::changeDatabaseKey(path, builtIn(), from);
        const Run r = admin(QStringList{"passwd", path, "--kennwort-stdin"} + args, input.toUtf8());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(engine::keyOpens(path, newKey));
        if (oldKey != newKey)
            QVERIFY(!engine::keyOpens(path, oldKey));
        QCOMPARE(open(path, newKey)->connection().query("SELECT count(*) FROM Lieferanten").value(0).value(0).toInt(),
                 300);
        const Run checked =
            admin({"check", path, "--kennwort-stdin"}, to.isEmpty() ? QByteArray() : (to + "\n").toUtf8());
        QVERIFY2(checked.code == 0, qPrintable(checked.out + checked.err));
    }

    void passwdRefusesAWrongPasswordAndEmptyOnes_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("says");
        QTest::newRow("wrong present password") << "falsch\nneu\n"
                                                << "das Kennwort ist falsch";
        QTest::newRow("empty new password") << "alt\n\n"
                                            << "leeres Kennwort";
        QTest::newRow("nothing on standard input") << ""
                                                   << "fehlt ein Kennwort";
    }

    void passwdRefusesAWrongPasswordAndEmptyOnes() {
        QFETCH(QString, input);
        QFETCH(QString, says);
        const QString path = makeFile("falsch.db", 50);
        engine::changeDatabaseKey(path, builtIn(), "alt");
        const Run r = admin({"passwd", path, "--kennwort-stdin"}, input.toUtf8());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(engine::keyOpens(path, "alt"));
        // Without a terminal and without --kennwort-stdin nobody can be asked.
        const Run blind = admin({"check", path});
        QCOMPARE(blind.code, 1);
        QVERIFY2(blind.out.contains("--kennwort-stdin"), qPrintable(blind.out));
    }

    // Killed while it rewrites the pages, passwd leaves the file opening with
    // its old key: whoever opens it next rolls the change back.
    void passwdKilledInTheMiddleKeepsTheOldKey_data() {
        QTest::addColumn<double>("journalShare"); // how far the journal has grown when the kill comes
        QTest::newRow("early") << 0.2;
        QTest::newRow("pages copied") << 0.9;
        QTest::newRow("writing the file") << 1.0;
    }

    void passwdKilledInTheMiddleKeepsTheOldKey() {
        QFETCH(double, journalShare);
        const QString path = makeFile("kill.db", 20000);
        const qint64 size = QFileInfo(path).size();
        const QString journal = path + "-journal";
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), {"passwd", path, "--kennwort-stdin"});
        QVERIFY(p.waitForStarted());
        p.write("Neu\n");
        QVERIFY(p.waitForBytesWritten());
        p.closeWriteChannel();
        QDeadlineTimer patience(60000);
        bool finished = false;
        while (QFileInfo(journal).size() < qint64(double(size) * journalShare) && !patience.hasExpired())
            if ((finished = p.waitForFinished(0)))
                break;
        const bool cutOff = !finished && !p.waitForFinished(0);
        ::kill(pid_t(p.processId()), SIGKILL);
        p.waitForFinished();
        if (!cutOff)
            QSKIP("passwd finished before the kill came; a faster machine needs a larger file");
        QVERIFY(QFileInfo::exists(journal));        // the change is half done
        QVERIFY(engine::keyOpens(path, builtIn())); // the first to open it rolls a begun change back
        QVERIFY(!engine::keyOpens(path, "Neu"));
        QCOMPARE(count(path), 20000);
        open(path)->execute("INSERT INTO Lieferanten (Firma) VALUES ('Danach')");
        QCOMPARE(count(path), 20001);
        QCOMPARE(admin({"check", path}).code, 0);
    }

    // New files are for owner and group only; others reading the file or its folder are warned about.
    void createdFilesAreForOwnerAndGroupOnly() {
        const QString folder = m_dir.filePath("team");
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup);
        const QString source = QStringLiteral(FIXTURES_DIR) + "/V2000_test.mdb";
        const QList<QPair<QStringList, QString>> commands = {
            {{"create", folder + "/leer.db"}, "leer.db"},
            {{"demo", folder + "/demo.db"}, "demo.db"},
            {{"generate", folder + "/viele.db", "10"}, "viele.db"},
            {{"import", source, folder + "/import.db", "--table", "Table1", "--column", "Firma=A"}, "import.db"},
            {{"backup", folder + "/demo.db", folder + "/kopie.db"}, "kopie.db"}};
        for (const auto& [command, made] : commands) {
            const Run r = admin(command);
            QVERIFY2(r.code == 0, qPrintable(command.join(' ') + ": " + r.err));
            QCOMPARE(mode(folder + "/" + made), 0660);
            QVERIFY2(!r.err.contains("Warnung"), qPrintable(r.err));
        }
        // A file everyone can read, in a folder everyone can read: both named, with the remedy.
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
        QFile::setPermissions(folder + "/demo.db", QFile::permissions(folder + "/demo.db") | QFile::ReadOther);
        const Run r = admin({"check", folder + "/demo.db"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("Warnung: Die Datenbankdatei '" + folder +
                                "/demo.db' kann jeder Benutzer dieses "
                                "Rechners lesen (Modus 0664)") &&
                     r.err.contains("Ihren Ordner '" + folder + "' kann jeder Benutzer") &&
                     r.err.contains("chmod 0660"),
                 qPrintable(r.err));
    }

    void aNewFileGetsTheCompanyPasswordFromStandardInput() {
        const QString path = m_dir.filePath("firma.db");
        QFile::remove(path);
        QCOMPARE(admin({"demo", path, "--kennwort-stdin"}, "Firmenkennwort\n").code, 0);
        QVERIFY(!engine::keyOpens(path, builtIn()));
        QVERIFY(engine::keyOpens(path, "Firmenkennwort"));
        const QString copy = m_dir.filePath("firma-kopie.db");
        QCOMPARE(admin({"backup", path, copy, "--kennwort-stdin"}, "Firmenkennwort\n").code, 0);
        QVERIFY(engine::keyOpens(copy, "Firmenkennwort"));
    }

    void check_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        QTest::newRow("intact") << "" << 0 << "Einträge: 500\nErgebnis: in Ordnung";
        QTest::newRow("a page spoilt") << "page" << 1 << "BESCHÄDIGT";
        QTest::newRow("cut off") << "cut" << 1 << "nicht lesbar";
        QTest::newRow("not a database") << "text" << 1 << "nicht lesbar";
        QTest::newRow("no supplier table") << "empty" << 1 << "die Tabelle 'Lieferanten' fehlt";
    }

    void check() {
        QFETCH(QString, spoil);
        QFETCH(int, code);
        QFETCH(QString, says);
        const QString path = makeFile("pruefen.db", 500);
        if (spoil == "page") {
            damage(path, QFileInfo(path).size() / 2 + 100, 40);
        } else if (spoil == "cut") {
            QFile(path).resize(QFileInfo(path).size() / 3 + 17);
        } else if (spoil == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'x'));
        } else if (spoil == "empty") {
            QFile::remove(path);
            engine::DbEngine e;
            e.createWorkspace("w", "Admin", "", 2)
                ->createDatabase(path, daten::supplierConnectString())
                ->execute("CREATE TABLE Andere (x TEXT)");
        }
        const Run r = admin({"check", path});
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        if (code == 0)
            QVERIFY(r.out.contains("Format von SQLCipher 3, Seitengröße 1024 Bytes"));
    }

    // verlauf lists what was kept, passwords masked unless asked for;
    // wiederherstellen brings a deleted entry back as a new one; --kuerzen removes old versions.
    void historyIsListedRestoredAndPruned() {
        const QString path = makeFile("verlauf.db", 5);
        Run r = admin({"verlauf", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Keine Versionen gespeichert.\n"));
        changeAndDelete(path);

        r = admin({"verlauf", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(QStringLiteral("Version ")), 2);
        QVERIFY(r.out.contains(QStringLiteral("geändert")) && r.out.contains(QStringLiteral("gelöscht")));
        QVERIFY(r.out.contains(QStringLiteral("Kennwort: ********")));
        QVERIFY(!r.out.contains(QStringLiteral("Kennwort-")));
        r = admin({"verlauf", path, "--kennwoerter"});
        QVERIFY(r.out.contains(QStringLiteral("Kennwort: Kennwort-")));

        r = admin({"verlauf", path, "--geloescht"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(QStringLiteral("Version ")), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Version (\\d+) .*Eintrag (\\d+)")).match(r.out);
        QVERIFY(m.hasMatch());
        const QString version = m.captured(1);
        const QString firma = QRegularExpression(QStringLiteral("Firma: ([^\\n]*)")).match(r.out).captured(1);
        QVERIFY(!firma.isEmpty());

        QCOMPARE(count(path), 4);
        r = admin({"wiederherstellen", path, version});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("als neuer Eintrag 6")), qPrintable(r.out));
        QCOMPARE(count(path), 5);
        QCOMPARE(
            open(path)->connection().query("SELECT Firma FROM Lieferanten WHERE ID = 6").value(0).value(0).toString(),
            firma);
        // Back: no longer among the deleted ones.
        QCOMPARE(admin({"verlauf", path, "--geloescht"}).out,
                 QStringLiteral("Keine gelöschten Einträge gespeichert.\n"));
        QCOMPARE(admin({"wiederherstellen", path, "999"}).code, 1);

        // Nothing is older than a day yet; moved back in time, all of it is older than 30 days.
        r = admin({"verlauf", path, "--kuerzen", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("0 Versionen")));
        open(path)->connection().execute("UPDATE LieferantenVerlauf SET Zeit = '2020-01-01T00:00:00Z'");
        r = admin({"verlauf", path, "--kuerzen", "30"});
        QVERIFY(r.out.startsWith(QStringLiteral("3 Versionen"))); // the change, the delete, the restore
        QCOMPARE(admin({"verlauf", path}).out, QStringLiteral("Keine Versionen gespeichert.\n"));
    }

    void historyCommandsRefuseWrongArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no file") << QStringList{"verlauf"};
        QTest::newRow("two modes") << QStringList{"verlauf", "F", "--geloescht", "--kuerzen", "3"};
        QTest::newRow("days not a number") << QStringList{"verlauf", "F", "--kuerzen", "drei"};
        QTest::newRow("no version") << QStringList{"wiederherstellen", "F"};
        QTest::newRow("version not a number") << QStringList{"wiederherstellen", "F", "x"};
    }

    void historyCommandsRefuseWrongArguments() {
        QFETCH(QStringList, args);
        QCOMPARE(admin(args).code, 2);
    }
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
