#include <QtTest>

#include "passwords/PasswordTries.h"

using passwords::PasswordAsked;

// Asking for a password with its tries, as the window and the admin tool do.
class TestPasswordTries : public QObject {
    Q_OBJECT

private slots:
    void asksUntilOneOpens_data() {
        QTest::addColumn<QStringList>("typed"); // "-" gives up
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("asked");
        QTest::newRow("right at once") << QStringList{"richtig"} << int(PasswordAsked::Opened) << 1;
        QTest::newRow("right at the third") << QStringList{"a", "b", "richtig"} << int(PasswordAsked::Opened) << 3;
        QTest::newRow("wrong each time") << QStringList{"a", "b", "c", "richtig"} << int(PasswordAsked::WrongEachTime)
                                         << 3;
        QTest::newRow("given up") << QStringList{"a", "-", "richtig"} << int(PasswordAsked::Cancelled) << 2;
    }

    void asksUntilOneOpens() {
        QFETCH(QStringList, typed);
        QFETCH(int, outcome);
        QFETCH(int, asked);
        QList<int> attempts;
        const auto result = passwords::askPassword(
            3,
            [&](int attempt) -> std::optional<QString> {
                attempts << attempt;
                const QString text = typed.value(attempt - 1);
                return text == "-" ? std::nullopt : std::optional<QString>(text);
            },
            [](const QString& password) { return password == "richtig"; });
        QCOMPARE(int(result), outcome);
        QList<int> expected;
        for (int i = 1; i <= asked; ++i)
            expected << i;
        QCOMPARE(attempts, expected);
    }

    // A fault while trying (the file went away) is not a wrong password: it ends the asking.
    void aFaultWhileTryingEndsTheAsking() {
        int asked = 0;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 passwords::askPassword(
                                     3,
                                     [&](int) {
                                         ++asked;
                                         return std::optional<QString>("x");
                                     },
                                     [](const QString&) -> bool { throw std::runtime_error("weg"); }));
        QCOMPARE(asked, 1);
    }
};

QTEST_GUILESS_MAIN(TestPasswordTries)
#include "tst_passwordtries.moc"
