/*
 * Checks passwords::generatePassword against a PasswordRecipe of a length, four character classes
 * and a noLookAlikes switch. Each recipe is drawn 300 times; every password must have the asked
 * length, use only ASCII letters, digits and the listed symbols, contain each asked class and none
 * of the others, and leave out the look-alike characters when asked.
 */
#include <QSet>
#include <QtTest>

#include "passwords/PasswordGenerator.h"

using passwords::PasswordRecipe;

// Passwords made by chance: as long as asked, of the classes asked, each class there.
class TestGenerator : public QObject {
    Q_OBJECT

private slots:
    void passwordsFollowTheRecipe_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("classes"); // u l d s
        QTest::addColumn<bool>("noLookAlikes");
        QTest::newRow("default") << 20 << "ulds" << false;
        QTest::newRow("shortest, all classes") << 8 << "ulds" << false;
        QTest::newRow("longest, digits only") << 64 << "d" << false;
        QTest::newRow("letters without look-alikes") << 30 << "ul" << true;
        QTest::newRow("symbols and digits") << 12 << "ds" << true;
    }

    void passwordsFollowTheRecipe() {
        QFETCH(int, length);
        QFETCH(QString, classes);
        QFETCH(bool, noLookAlikes);
        PasswordRecipe r;
        r.length = length;
        r.upper = classes.contains('u');
        r.lower = classes.contains('l');
        r.digits = classes.contains('d');
        r.symbols = classes.contains('s');
        r.noLookAlikes = noLookAlikes;
        // The symbols accepted by the check; a symbol outside this list fails the character check
        // below.
        const QString symbols = "!#$%&()*+,-./:;<=>?@[]^_{}~";
        QSet<QString> seen;
        for (int i = 0; i < 300; ++i) {
            const QString p = passwords::generatePassword(r);
            QCOMPARE(p.size(), length);
            bool hasUpper = false, hasLower = false, hasDigit = false, hasSymbol = false;
            for (const QChar c : p) {
                hasUpper |= c.isUpper();
                hasLower |= c.isLower();
                hasDigit |= c.isDigit();
                hasSymbol |= symbols.contains(c);
                QVERIFY2(c.unicode() < 128 && (c.isLetterOrNumber() || symbols.contains(c)), qPrintable(p));
                if (noLookAlikes)
                    QVERIFY2(!QString("Il1O0o|").contains(c), qPrintable(p));
            }
            // Comparing both ways demands that every asked class appears and every unasked class
            // is absent in each password.
            QCOMPARE(hasUpper, r.upper);
            QCOMPARE(hasLower, r.lower);
            QCOMPARE(hasDigit, r.digits);
            QCOMPARE(hasSymbol, r.symbols);
            seen << p;
        }
        // Repeats are ruled out only from 12 characters on, so the 8-character row may repeat by
        // chance among its 300 draws.
        if (length >= 12)
            QCOMPARE(seen.size(), 300); // no repeats
    }

    void aRecipeOutOfRangeIsRefused() {
        PasswordRecipe r;
        // 7 and 65 lie just outside the range reached by the shortest and longest rows; both, and
        // a recipe with no class at all, must throw std::invalid_argument.
        for (const int length : {7, 65}) {
            r.length = length;
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, passwords::generatePassword(r));
        }
        r.length = 20;
        r.upper = r.lower = r.digits = r.symbols = false;
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, passwords::generatePassword(r));
    }
};

QTEST_GUILESS_MAIN(TestGenerator)
#include "tst_generator.moc"
