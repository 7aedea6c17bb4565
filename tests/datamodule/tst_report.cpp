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

    // A save keeps each password's estimate, and the report takes it; a change that left it behind (an older
    // program, SQL by hand) is estimated anew, so a weak password is never hidden by an estimate kept for another.
    void keptEstimatesAreTakenWhileTheyFit() {
        const QString strong = QStringLiteral("vK7#qLr2!Zx9wTe");
        TestModule m{{"Alpha", "", "", strong + "a"}, {"Beta", "", "", strong + "b"}};
        save(m, "Alpha", "KDNR", "K1");
        save(m, "Beta", "KDNR", "K2");
        const auto kept = [&m](const char* firma) {
            return m.db
                .scalar(QStringLiteral("SELECT Kennwortbewertung FROM Lieferanten WHERE Firma = '%1'")
                            .arg(QString::fromUtf8(firma)))
                .toString();
        };
        QVERIFY(kept("Alpha").startsWith("4:") && kept("Beta").startsWith("4:"));
        // Alpha's estimate planted as weak: taken as it is, which shows the report reads it.
        m.db.exec("UPDATE Lieferanten SET Kennwortbewertung = '1' || substr(Kennwortbewertung, 2) WHERE Firma = "
                  "'Alpha'");
        // Beta's password changed by hand, its estimate left as it was.
        m.db.exec("UPDATE Lieferanten SET Kennwort = 'passwort1' WHERE Firma = 'Beta'");
        const auto found = passwordReport(*m.data->Database->handle(), {});
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].reasons, QStringList{"schwach: Stärke 1 von 4, schnell zu erraten"});
        QVERIFY2(found[1].reasons.value(0).startsWith("schwach: Stärke 0"), qPrintable(found[1].reasons.join(';')));
    }

    // The file keeps the entries in the order they were added; the report lists them as the window does (no
    // company first, then by the company, folded), and names the others with a shared password in that order too.
    void theFindingsComeInTheListsOrder() {
        const QString shared = QStringLiteral("vK7#qLr2!Zx9wTe");
        TestModule m{{"gamma", "", "", shared},
                     {"Älter", "", "", shared},
                     {"Beta", "", "", shared},
                     {"", "", "", shared},
                     {"alpha", "", "", ""}};
        const auto found = passwordReport(*m.data->Database->handle(), {});
        QStringList names;
        for (const auto& f : found)
            names << f.name;
        QCOMPARE(names, (QStringList{"", "alpha", "Älter", "Beta", "gamma"}));
        QCOMPARE(found[1].reasons, QStringList{"kein Kennwort"});
        QCOMPARE(found[0].reasons, QStringList{"auch verwendet bei „Älter“, „Beta“, „gamma“"});
        QCOMPARE(found[3].reasons, QStringList{"auch verwendet bei „“, „Älter“, „gamma“"});
    }
};

QTEST_GUILESS_MAIN(TestReport)
#include "tst_report.moc"
