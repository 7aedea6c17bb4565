#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

#include "settings/Exposure.h"

// A settings file that every user of the machine can read must not hold the server's password.
class TestExposure : public QObject {
    Q_OBJECT

private slots:
    void aReadablePasswordIsSaid_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("said");
        const QString withPassword = QStringLiteral("postgresql://einkauf:geheim@db.example/lieferanten");
        QTest::newRow("password, readable by all") << withPassword << 0644 << true;
        QTest::newRow("password, the owner's alone") << withPassword << 0600 << false;
        QTest::newRow("password as a key, readable by all")
            << QStringLiteral("postgresql://db.example/lieferanten?password=geheim") << 0644 << true;
        QTest::newRow("no password") << QStringLiteral("postgresql://einkauf@db.example/lieferanten") << 0644 << false;
        QTest::newRow("a file") << QStringLiteral("/daten/lieferanten.db") << 0644 << false;
    }

    void aReadablePasswordIsSaid() {
        QFETCH(QString, address);
        QFETCH(int, mode);
        QFETCH(bool, said);
        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("Lieferanten.ini"));
        QFile file(settings);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(settings).constData(), mode_t(mode)), 0);
        const QString warning = settings::settingsExposureWarning(settings, address);
        QCOMPARE(!warning.isEmpty(), said);
        QVERIFY(!warning.contains(QLatin1String("geheim")));
        if (said)
            QVERIFY(warning.contains(settings));
    }
};

QTEST_GUILESS_MAIN(TestExposure)
#include "tst_exposure.moc"
