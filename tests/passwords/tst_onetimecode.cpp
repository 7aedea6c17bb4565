#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <QtTest>

#include "passwords/OneTimeCode.h"

using passwords::OneTimeSetup;

namespace {

// The RFC 6238 seeds, as base32 the way sites print them.
const QString seed20 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
const QString seed32 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZA====");
const QString seed64 = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"
                                      "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNA=");

QString address(const QString& secret, const QString& algorithm, int digits) {
    return QStringLiteral("otpauth://totp/Lieferant:einkauf%40example.com?secret=%1&issuer=Lieferant&algorithm=%2&"
                          "digits=%3")
        .arg(QString(secret).remove(u'='), algorithm)
        .arg(digits);
}

} // namespace

class TestOneTimeCode : public QObject {
    Q_OBJECT

private slots:
    // RFC 6238, appendix B: every time with each of the three hashes.
    void rfcTestVectors_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("algorithm");
        QTest::addColumn<qint64>("time");
        QTest::addColumn<QString>("code");
        const struct {
            qint64 time;
            const char* codes[3];
        } vectors[] = {
            {59, {"94287082", "46119246", "90693936"}},         {1111111109, {"07081804", "68084774", "25091201"}},
            {1111111111, {"14050471", "67062674", "99943326"}}, {1234567890, {"89005924", "91819424", "93441116"}},
            {2000000000, {"69279037", "90698825", "38618901"}}, {20000000000, {"65353130", "77737706", "47863826"}}};
        const QString secrets[3] = {seed20, seed32, seed64};
        const QString algorithms[3] = {QStringLiteral("SHA1"), QStringLiteral("SHA256"), QStringLiteral("SHA512")};
        for (const auto& v : vectors)
            for (int h = 0; h < 3; ++h)
                QTest::addRow("%s at %lld", qPrintable(algorithms[h]), v.time)
                    << secrets[h] << algorithms[h] << v.time << QString::fromLatin1(v.codes[h]);
    }
    void rfcTestVectors() {
        QFETCH(QString, secret);
        QFETCH(QString, algorithm);
        QFETCH(qint64, time);
        QFETCH(QString, code);
        QString why;
        const auto setup = passwords::readOneTimeSecret(address(secret, algorithm, 8), &why);
        QVERIFY2(setup, qPrintable(why));
        QCOMPARE(setup->digits, 8);
        QCOMPARE(passwords::oneTimeCode(*setup, time), code);
    }

    // What sites show under the QR code, read or refused with a reason.
    void secretsAsSitesShowThem_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::newRow("bare, in groups") << "gezd gnbv gy3t qojq gezd gnbv gy3t qojq" << true << 6 << 30;
        QTest::newRow("bare, with dashes") << "GEZD-GNBV-GY3T-QOJQ" << true << 6 << 30;
        QTest::newRow("address, defaults") << "otpauth://totp/X?secret=GEZDGNBV" << true << 6 << 30;
        QTest::newRow("address, 60 s") << "otpauth://totp/X?secret=GEZDGNBV&period=60&digits=7" << true << 7 << 60;
        QTest::newRow("counter based") << "otpauth://hotp/X?secret=GEZDGNBV&counter=1" << false << 0 << 0;
        QTest::newRow("no secret") << "otpauth://totp/X?issuer=Y" << false << 0 << 0;
        QTest::newRow("unknown hash") << "otpauth://totp/X?secret=GEZDGNBV&algorithm=MD5" << false << 0 << 0;
        QTest::newRow("too many digits") << "otpauth://totp/X?secret=GEZDGNBV&digits=12" << false << 0 << 0;
        QTest::newRow("not base32") << "GEZD1GNBV" << false << 0 << 0;
        QTest::newRow("empty") << "  " << false << 0 << 0;
    }
    void secretsAsSitesShowThem() {
        QFETCH(QString, text);
        QFETCH(bool, readable);
        QString why;
        const auto setup = passwords::readOneTimeSecret(text, &why);
        QCOMPARE(bool(setup), readable);
        if (!readable) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QFETCH(int, digits);
        QFETCH(int, period);
        QCOMPARE(setup->digits, digits);
        QCOMPARE(setup->period, period);
        QCOMPARE(passwords::oneTimeCode(*setup, 1111111109).size(), digits);
        QCOMPARE(passwords::secondsLeft(*setup, qint64(period) * 1000), period);
        QCOMPARE(passwords::secondsLeft(*setup, qint64(period) * 1000 + period - 1), 1);
    }

    // The same codes as oathtool, Debian's reference, for a few secrets at fixed times.
    void sameCodesAsOathtool_data() {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("period");
        QTest::addColumn<QString>("when");
        QTest::newRow("sha1, 6") << "JBSWY3DPEHPK3PXP"
                                 << "sha1" << 6 << 30 << "2026-12-14 08:00:00 UTC";
        QTest::newRow("sha256, 8") << "KRSXG5CTMVRXEZLUKN2XAZLSKNSWG4TFOQ"
                                   << "sha256" << 8 << 30 << "2031-05-02 23:59:59 UTC";
        QTest::newRow("sha512, 6, 60 s") << "MFRGGZDFMZTWQ2LKNNWG23TPOBYXE43U"
                                         << "sha512" << 6 << 60 << "2001-09-09 01:46:40 UTC";
        QTest::newRow("short key") << "MZXW6"
                                   << "sha1" << 7 << 30 << "1970-01-01 00:00:29 UTC";
    }
    void sameCodesAsOathtool() {
        const QString oathtool = QStandardPaths::findExecutable(QStringLiteral("oathtool"));
        if (oathtool.isEmpty())
            QSKIP("oathtool is not installed");
        QFETCH(QString, secret);
        QFETCH(QString, hash);
        QFETCH(int, digits);
        QFETCH(int, period);
        QFETCH(QString, when);
        QProcess p;
        p.start(oathtool,
                {QStringLiteral("--totp=%1").arg(hash), QStringLiteral("--base32"),
                 QStringLiteral("--digits=%1").arg(digits), QStringLiteral("--time-step-size=%1s").arg(period),
                 QStringLiteral("--now=%1").arg(when), secret});
        QVERIFY(p.waitForFinished());
        QCOMPARE(p.exitCode(), 0);
        const QString expected = QString::fromLatin1(p.readAllStandardOutput()).trimmed();
        const auto setup =
            passwords::readOneTimeSecret(QStringLiteral("otpauth://totp/X?secret=%1&algorithm=%2&digits=%3&period=%4")
                                             .arg(secret, hash.toUpper())
                                             .arg(digits)
                                             .arg(period));
        QVERIFY(setup);
        QDateTime utc = QDateTime::fromString(when.chopped(4), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        utc.setTimeZone(QTimeZone::utc());
        QCOMPARE(passwords::oneTimeCode(*setup, utc.toSecsSinceEpoch()), expected);
    }
};

QTEST_GUILESS_MAIN(TestOneTimeCode)
#include "tst_onetimecode.moc"
