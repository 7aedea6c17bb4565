#include <QtTest>

#include "TestModule.h"
#include "datamodule/PasswordReport.h"

// The password report of a supplier table: how old each password is, from the entry's history.
class TestReport : public QObject {
    Q_OBJECT

    static void save(TestModule& m, const char* firma, const char* field, const QString& value) {
        QVERIFY(m.table().locate(QStringLiteral("Firma"), QString::fromUtf8(firma), true, true));
        m.table().edit();
        m.field(field).setAsString(value);
        m.table().post();
    }

private slots:
    void theAgeComesFromTheHistory() {
        const QString strong = QStringLiteral("vK7#qLr2!Zx9wTe");
        TestModule m{{"Alpha", "", "", strong + "a"}, {"Beta", "", "", strong + "b"}, {"Gamma", "", "", strong + "c"}};
        save(m, "Alpha", "Kennwort", strong + "A"); // changed: set today
        save(m, "Beta", "KDNR", "K2");              // only the number: the password is at least as old
        const QDateTime today = QDateTime::currentDateTimeUtc();
        passwords::HealthOptions later;
        later.now = today.addMonths(13);
        const auto found = passwordReport(*m.data->Database->handle(), later);
        QCOMPARE(found.size(), size_t(2)); // Gamma's history says nothing
        const QString date = today.toLocalTime().toString(QStringLiteral("dd.MM.yyyy"));
        QCOMPARE(found[0].name, QStringLiteral("Alpha"));
        QCOMPARE(found[0].reasons, QStringList{QStringLiteral("seit über 12 Monaten unverändert (seit %1)").arg(date)});
        QCOMPARE(found[1].name, QStringLiteral("Beta"));
        QCOMPARE(found[1].reasons,
                 QStringList{QStringLiteral("seit über 12 Monaten unverändert (mindestens seit %1)").arg(date)});
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
