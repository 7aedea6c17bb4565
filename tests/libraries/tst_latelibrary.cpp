#include <QtTest>
#include <cmath>

#include "libraries/LateLibrary.h"

using libraries::LateLibrary;

namespace {

struct Reported {
    QString message;
};

void report(const QString& message) { throw Reported{message}; }

} // namespace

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

    void aReportThatReturnsStillStops() {
        const auto returns = [](const QString&) {};
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, LateLibrary("libgibtesnicht.so.7", QStringLiteral("fehlt: %1"),
                                                                 QStringLiteral("zu alt: %1"), returns));
    }
};

QTEST_GUILESS_MAIN(TestLateLibrary)
#include "tst_latelibrary.moc"
