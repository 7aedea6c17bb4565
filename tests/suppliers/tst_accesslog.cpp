#include <QtTest>

#include "TestDb.h"
#include "stores/History.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"

// The record of who looked at which secret, on a file and on the server.
class TestAccessLog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    // Each action one line, newest first, with who, where and the entry's company; by entry; pruned by age.
    void eachActionIsOneLine() {
        TestDb db{{"Alpha"}, {"Beta"}};
        auto c = db.connect();
        QVERIFY(suppliers::hasAccessLog(*c));
        const qint64 alpha = db.scalar("SELECT \"ID\" FROM \"Lieferanten\" WHERE \"Firma\" = 'Alpha'").toLongLong();
        const qint64 beta = db.scalar("SELECT \"ID\" FROM \"Lieferanten\" WHERE \"Firma\" = 'Beta'").toLongLong();
        const QString before = engine::history::nowUtc();
        suppliers::recordAccess(*c, alpha, suppliers::access::passwordShown);
        suppliers::recordAccess(*c, beta, suppliers::access::passwordCopied);
        suppliers::recordAccess(*c, 0, suppliers::access::exportedWithPasswords);
        const auto all = suppliers::accessRecords(*c);
        QCOMPARE(all.size(), size_t(3));
        QCOMPARE(all[0].what, suppliers::access::exportedWithPasswords);
        QCOMPARE(all[0].entry, 0);
        QCOMPARE(all[1].firma, QStringLiteral("Beta"));
        QCOMPARE(all[2].what, suppliers::access::passwordShown);
        QCOMPARE(all[2].entry, alpha);
        for (const suppliers::AccessRecord& r : all) {
            QVERIFY2(r.time >= before.left(16), qPrintable(r.time)); // the server's clock may differ by seconds
            QVERIFY(!r.user.isEmpty());
            QCOMPARE(r.computer, engine::history::hostName());
        }
        if (TestDb::onServer()) // the role the server knows
            QCOMPARE(all[0].user, c->query("SELECT session_user::text").value(0).value(0).toString());
        const auto ofBeta = suppliers::accessRecords(*c, beta);
        QCOMPARE(ofBeta.size(), size_t(1));
        QCOMPARE(ofBeta[0].what, suppliers::access::passwordCopied);
        // An entry deleted since keeps its lines, without a company.
        db.exec("DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Beta'");
        QCOMPARE(suppliers::accessRecords(*c, beta).at(0).firma, QString());

        QCOMPARE(suppliers::accessRecordsOlderThan(*c, 1), 0);
        db.exec("UPDATE \"LieferantenZugriffe\" SET \"Zeit\" = '2020-01-01T00:00:00Z' WHERE \"ID\" = " +
                QString::number(alpha));
        QCOMPARE(suppliers::accessRecordsOlderThan(*c, 30), 1);
        QCOMPARE(suppliers::pruneAccessRecords(*c, 30), 1);
        QCOMPARE(suppliers::accessRecords(*c).size(), size_t(2));
    }

    // A table made before the record gets it from the schema step; until then nothing is recorded, and nothing
    // fails.
    void anOlderTableGetsTheRecord() {
        TestDb db{{"Alpha"}};
        db.exec(QStringLiteral("DROP TABLE \"LieferantenZugriffe\"") +
                (TestDb::onServer() ? QStringLiteral(" CASCADE") : QString()));
        auto c = db.connect();
        QVERIFY(!suppliers::hasAccessLog(*c));
        suppliers::recordAccess(*c, 1, suppliers::access::passwordShown);
        if (TestDb::onServer())
            db.exec(QStringLiteral("COMMENT ON TABLE \"Lieferanten\" IS 'Schemaversion 4'"));
        else
            db.exec(QStringLiteral("PRAGMA user_version = 4"));
        QCOMPARE(suppliers::upgradeSupplierSchema(*c).size(), 1);
        suppliers::recordAccess(*c, 1, suppliers::access::passwordShown);
        QCOMPARE(suppliers::accessRecords(*c).size(), size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestAccessLog)
#include "tst_accesslog.moc"
