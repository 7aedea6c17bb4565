#include <QtTest>
#include <atomic>
#include <thread>

#include "DbEngine.h"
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

    static Run admin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), args);
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    static std::unique_ptr<engine::Database> open(const QString& path) {
        engine::DbEngine e;
        return e.createWorkspace("w", "Admin", "", 2)->openDatabase(path, false, false, daten::supplierConnectString());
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
            QTRY_VERIFY(pairs > i * 20);  // the other user is busy writing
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
        const QByteArray before = [&] { QFile f(copy); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        damage(source, QFileInfo(source).size() / 2, 64);
        const Run r = admin({"backup", source, copy});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("beschädigt"), qPrintable(r.err));
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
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
};

QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
