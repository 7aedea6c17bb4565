#include <QTimeZone>
#include <QtTest>

#include "passwords/PasswordEstimate.h"
#include "passwords/PasswordHealth.h"
#include "passwords/PasswordStrength.h"

using passwords::LoginToCheck;

namespace {

const QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0), QTimeZone::utc());
constexpr const char* strong = "vK7#qLr2!Zx9wTe";

LoginToCheck login(qint64 id, const QString& name, const QString& password, const QString& address = {},
                   const QString& user = {}) {
    LoginToCheck l;
    l.id = id;
    l.name = name;
    l.password = password;
    l.address = address;
    l.user = user;
    return l;
}

} // namespace

// The health check of the entries' log-ins: each finding named with its reason, never with the password.
class TestHealth : public QObject {
    Q_OBJECT

private slots:
    // One entry among strong, unique, fresh ones: what is said about it.
    void eachReasonAlone_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("monthsAgo"); // -1: the history does not say
        QTest::addColumn<bool>("atLeast");
        QTest::addColumn<QString>("reason"); // empty: nothing found
        QTest::newRow("strong, fresh") << strong << "https://portal.example.com" << 2 << false << "";
        QTest::newRow("strong, no history") << strong << "portal.example.com" << -1 << false << "";
        QTest::newRow("empty") << ""
                               << "" << -1 << false << "kein Kennwort";
        QTest::newRow("common word") << "passwort1"
                                     << "" << -1 << false << "schwach: Stärke 0 von 4";
        QTest::newRow("the company's own name") << "Mustermann2024!"
                                                << "" << -1 << false << "schwach: Stärke";
        QTest::newRow("the site's name") << "Quokkaportal#1"
                                         << "https://quokkaportal.example.com" << -1 << false << "schwach: Stärke";
        QTest::newRow("old") << strong << "" << 13 << false << "seit über 12 Monaten unverändert (seit 14.11.2025)";
        QTest::newRow("old, at least") << strong << "" << 30 << true
                                       << "seit über 12 Monaten unverändert (mindestens seit 14.06.2024)";
        QTest::newRow("just under the months") << strong << "" << 11 << false << "";
        QTest::newRow("plain http") << strong << "HTTP://portal.example.com" << 1 << false
                                    << "Adresse ohne Verschlüsselung (http://)";
    }
    void eachReasonAlone() {
        QFETCH(QString, password);
        QFETCH(QString, address);
        QFETCH(int, monthsAgo);
        QFETCH(bool, atLeast);
        QFETCH(QString, reason);
        LoginToCheck tested = login(2, "Mustermann Handel GmbH", password, address, "einkauf");
        if (monthsAgo >= 0)
            tested.changed = now.addMonths(-monthsAgo);
        tested.atLeast = atLeast;
        const std::vector<LoginToCheck> logins{login(1, "Alpha", "Fg8$kw2Lm!pQ4z"), tested,
                                               login(3, "Gamma", "Hx3%nR9@tY6uBq")};
        const auto found = passwords::checkPasswordHealth(logins, {12, now});
        if (reason.isEmpty()) {
            QVERIFY(found.empty());
            return;
        }
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].id, qint64(2));
        QCOMPARE(found[0].name, QStringLiteral("Mustermann Handel GmbH"));
        QCOMPARE(found[0].reasons.size(), 1);
        QVERIFY2(found[0].reasons[0].startsWith(reason), qPrintable(found[0].reasons[0]));
        if (!password.isEmpty())
            QVERIFY(!found[0].reasons[0].contains(password));
    }

    // A password used by several entries: each names the others, a long list shortened; the order stays.
    void sharedPasswordsNameTheOthers() {
        std::vector<LoginToCheck> logins;
        for (int i = 1; i <= 6; ++i)
            logins.push_back(login(i, QStringLiteral("Firma %1").arg(i), i == 2 ? QString(strong) + u'x' : strong));
        const auto found = passwords::checkPasswordHealth(logins, {12, now});
        QCOMPARE(found.size(), size_t(5));
        QCOMPARE(found[0].id, qint64(1));
        QCOMPARE(found[0].reasons, QStringList{"auch verwendet bei „Firma 3“, „Firma 4“, „Firma 5“ und 1 weiteren"});
        QCOMPARE(found[4].reasons, QStringList{"auch verwendet bei „Firma 1“, „Firma 3“, „Firma 4“ und 1 weiteren"});
    }

    // Given an order, the findings come in it, and so do the others named with a shared password; what is
    // fine is never asked about.
    void theFindingsComeInTheOrderAsked() {
        std::vector<LoginToCheck> logins;
        for (int i = 0; i < 5; ++i)
            logins.push_back(login(i, QStringLiteral("Firma %1").arg(i), i == 2 ? QString(strong) + u'x' : strong));
        std::vector<size_t> asked;
        const auto found = passwords::checkPasswordHealth(logins, {12, now}, [&asked](std::vector<size_t>& named) {
            asked = named;
            std::reverse(named.begin(), named.end());
        });
        QCOMPARE(asked, (std::vector<size_t>{0, 1, 3, 4}));
        QCOMPARE(found.size(), size_t(4));
        QCOMPARE(found[0].id, qint64(4));
        QCOMPARE(found[0].reasons, QStringList{"auch verwendet bei „Firma 3“, „Firma 1“, „Firma 0“"});
        QCOMPARE(found[3].id, qint64(0));
        QCOMPARE(found[3].reasons, QStringList{"auch verwendet bei „Firma 4“, „Firma 3“, „Firma 1“"});
    }

    // Enough entries to be shared out over the cores: the same findings as one by one.
    void manyEntriesGiveTheSameFindings() {
        std::vector<LoginToCheck> logins;
        for (int i = 0; i < 1000; ++i)
            logins.push_back(
                login(i, QStringLiteral("Lieferant %1").arg(i),
                      i % 7 == 0 ? QStringLiteral("sommer%1").arg(i) : QStringLiteral("Zq%1!vR#k8Wp").arg(i)));
        const auto all = passwords::checkPasswordHealth(logins, {12, now});
        QCOMPARE(all.size(), size_t(143));
        for (const auto& f : all) {
            QCOMPARE(f.id % 7, qint64(0));
            const auto alone = passwords::checkPasswordHealth({logins[size_t(f.id)]}, {12, now});
            QCOMPARE(f.reasons, alone.at(0).reasons);
        }
    }

    // An entry's kept estimate counts only while it fits what it was worked out from.
    void aKeptEstimateFitsOnlyItsOwnLogin_data() {
        QTest::addColumn<QString>("field"); // what changed since the estimate was kept
        QTest::addColumn<bool>("fits");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("the password") << "password" << false;
        QTest::newRow("the name") << "name" << false;
        QTest::newRow("the user name") << "user" << false;
        QTest::newRow("the address") << "address" << false;
        QTest::newRow("the id") << "id" << true; // a restored entry keeps its estimate under its new number
    }
    void aKeptEstimateFitsOnlyItsOwnLogin() {
        QFETCH(QString, field);
        QFETCH(bool, fits);
        const LoginToCheck kept = login(7, "Quokka Portal GmbH", "quokka2024", "https://quokka.example.com", "einkauf");
        const QString estimate = passwords::estimateToKeep(kept);
        QCOMPARE(passwords::keptScore(estimate, kept),
                 std::optional<int>(passwords::passwordScore(kept.password, passwords::guessesFor(kept))));
        QVERIFY2(!estimate.contains(kept.password), qPrintable(estimate));
        LoginToCheck now = kept;
        if (field == "password")
            now.password += 'x';
        else if (field == "name")
            now.name += 'x';
        else if (field == "user")
            now.user += 'x';
        else if (field == "address")
            now.address += 'x';
        else if (field == "id")
            now.id = 8;
        QCOMPARE(passwords::keptScore(estimate, now).has_value(), fits);
    }

    // What is kept but cannot be an estimate, and an empty password, are estimated anew.
    void malformedEstimatesAreNotTaken() {
        const LoginToCheck l = login(1, "Firma", strong);
        const QString estimate = passwords::estimateToKeep(l);
        for (const QString& kept :
             {QString(), QStringLiteral("4"), QStringLiteral("5") + estimate.mid(1),
              QStringLiteral("x") + estimate.mid(1), estimate.left(1) + u';' + estimate.mid(2), estimate.chopped(1)})
            QVERIFY2(!passwords::keptScore(kept, l), qPrintable(kept));
        QVERIFY(passwords::estimateToKeep(login(1, "Firma", "")).isEmpty());
        QVERIFY(!passwords::keptScore(estimate, login(1, "Firma", "")));
    }

    // The check takes a fitting kept score as it is (here one planted to differ) and works out one that does not fit.
    void theCheckTakesFittingKeptScores() {
        LoginToCheck planted = login(1, "Firma", strong);
        const QString real = passwords::estimateToKeep(planted);
        QVERIFY(real.startsWith("4:"));
        planted.kept = "1" + real.mid(1);
        LoginToCheck stale = login(2, "Andere Firma", "passwort1");
        stale.kept = real; // kept for another password
        const auto found = passwords::checkPasswordHealth({planted, stale}, {12, now});
        QCOMPARE(found.size(), size_t(2));
        QCOMPARE(found[0].reasons, QStringList{"schwach: Stärke 1 von 4, schnell zu erraten"});
        QVERIFY2(found[1].reasons.value(0).startsWith("schwach: Stärke 0"), qPrintable(found[1].reasons.join(';')));
    }
};

QTEST_GUILESS_MAIN(TestHealth)
#include "tst_health.moc"
