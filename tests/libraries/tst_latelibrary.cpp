/*
 * Checks LateLibrary, which loads a shared library by soname at run time and hands out its
 * functions by name as typed pointers. When the library or a function is missing, it passes the
 * matching message, filled with that name, to the given report callback; report here throws
 * Reported so the message can be caught. The Lookup option decides whether the program's
 * definition or the library's own wins for a name both define.
 */
#include <QtTest>
#include <cmath>

#include "libraries/LateLibrary.h"

using libraries::LateLibrary;

namespace {

struct Reported {
    QString message;
};

// Throwing stops the constructor or lookup at once, so the catch receives the first message.
void report(const QString& message) { throw Reported{message}; }

} // namespace

// The program's own function of the name the library calls: 2 where the library's says 1.
extern "C" __attribute__((visibility("default"))) int whose_answer() { return 2; }

class TestLateLibrary : public QObject {
    Q_OBJECT

private slots:
    void aFunctionOfTheLibraryIsCalled() {
        const LateLibrary libm("libm.so.6", QStringLiteral("fehlt: %1"), QStringLiteral("zu alt: %1"), report);
        auto* cosine = libm.function<double(double)>("cos");
        QCOMPARE(cosine(0.0), 1.0);
    }

    void whatIsMissingIsReportedWithItsName_data() {
        QTest::addColumn<QByteArray>("soname");
        QTest::addColumn<QByteArray>("function");
        QTest::addColumn<QString>("said");
        QTest::newRow("library") << QByteArray("libgibtesnicht.so.7") << QByteArray("cos")
                                 << "fehlt: libgibtesnicht.so.7";
        QTest::newRow("function") << QByteArray("libm.so.6") << QByteArray("gibtesnicht") << "zu alt: gibtesnicht";
    }

    void whatIsMissingIsReportedWithItsName() {
        QFETCH(QByteArray, soname);
        QFETCH(QByteArray, function);
        QFETCH(QString, said);
        try {
            const LateLibrary library(soname.constData(), QStringLiteral("fehlt: %1"), QStringLiteral("zu alt: %1"),
                                      report);
            library.function<void()>(function.constData());
            QFAIL("nothing reported");
        } catch (const Reported& r) {
            // The loader's reason names the library it did not find.
            QVERIFY2(r.message.startsWith(said), qPrintable(r.message));
        }
    }

    void aLibraryLooksInItselfFirstWhenAsked_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<LateLibrary::Lookup>("lookup");
        QTest::addColumn<int>("answer");
        // With Program lookup, answer() in the loaded library reaches the program's whose_answer
        // and returns 2; with OwnFirst it reaches its own and returns 1.
        QTest::newRow("program first") << QByteArray(PROGRAM_FIRST) << LateLibrary::Lookup::Program << 2;
        QTest::newRow("own first") << QByteArray(OWN_FIRST) << LateLibrary::Lookup::OwnFirst << 1;
    }

    void aLibraryLooksInItselfFirstWhenAsked() {
        QFETCH(QByteArray, file);
        QFETCH(LateLibrary::Lookup, lookup);
        QFETCH(int, answer);
#if defined(__SANITIZE_ADDRESS__)
        if (lookup == LateLibrary::Lookup::OwnFirst)
            QSKIP("AddressSanitizer refuses libraries that look in their own first");
#endif
        const LateLibrary own(file.constData(), QStringLiteral("fehlt: %1"), QStringLiteral("zu alt: %1"), report,
                              lookup);
        QCOMPARE(own.function<int()>("answer")(), answer);
    }

    void aReportThatReturnsStillStops() {
        // A report that returns must not let loading go on: LateLibrary then throws
        // std::runtime_error itself.
        const auto returns = [](const QString&) {};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LateLibrary("libgibtesnicht.so.7", QStringLiteral("fehlt: %1"),
                                                                 QStringLiteral("zu alt: %1"), returns));
    }
};

QTEST_GUILESS_MAIN(TestLateLibrary)
#include "tst_latelibrary.moc"
