#include <QtTest>

#include "TestDb.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierEntries.h"

using suppliers::EntrySearch;

// The search over every field read in pages, as on a server, where the fields may be encrypted: it finds what the
// search over every entry read at once finds, in the same order, and lists matches while it still reads.
class TestPagedSearch : public QObject {
    Q_OBJECT

    const QString password = QStringLiteral("Tinte-Wal-Kiesel-81");

    // On the server with its fields encrypted, opened with the company password.
    std::unique_ptr<engine::Database> opened(const TestDb& db) {
        auto c = db.connect();
        if (TestDb::onServer() && !c->connection().unlock(QStringLiteral("Lieferanten"), password))
            qFatal("the company password does not open the table");
        return c;
    }
    void encrypt(const TestDb& db) {
        if (TestDb::onServer())
            suppliers::encryptSupplierTable(*db.connect(), password);
    }

    static QStringList found(suppliers::EntryFinder& finder) {
        QStringList out;
        for (int m = 0; m < finder.found(); ++m)
            out << QStringLiteral("%1:%2:%3")
                       .arg(finder.value(m, 0), EntrySearch::fieldNames()[finder.field(m)],
                            finder.value(m, finder.field(m)));
        return out;
    }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void theSameMatchesAsAllEntriesReadAtOnce_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // Firma:field:value
        QTest::newRow("in a name and a password")
            << "lager" << QStringList{"Alpha:Kennwort:Blau!Lager72", "Hochregal-LAGER Nord:Firma:Hochregal-LAGER Nord"};
        QTest::newRow("umlaut typed plain") << "muller" << QStringList{"Möbel Müller:Firma:Möbel Müller"};
        QTest::newRow("ß as ss") << "strasse" << QStringList{"Straßenbau:Firma:Straßenbau"};
        QTest::newRow("second line of a remark")
            << "zweite" << QStringList{"Möbel Müller:Bemerkung:Zeile eins\nzweite Zeile"};
        QTest::newRow("not across fields") << "nordlager1" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void theSameMatchesAsAllEntriesReadAtOnce() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        TestDb db{{"Alpha", "K-4711", "einkauf", "Blau!Lager72", "einkauf@alpha.example.com"},
                  {"Hochregal-LAGER Nord", "", "lager1"},
                  {"Möbel Müller", "L-12", "moebel", "x", "", "", "Zeile eins\nzweite Zeile"},
                  {"Straßenbau"}};
        encrypt(db);
        auto c = opened(db);
        const auto paged = suppliers::pagedFinder(*c);
        QCOMPARE(paged->find(text), int(expected.size()));
        QCOMPARE(found(*paged), expected);
        suppliers::EntriesInMemory inMemory(suppliers::allSupplierEntries(*c));
        inMemory.find(text);
        QCOMPARE(found(inMemory), expected);
        QCOMPARE(paged->searchable(), qint64(4));
    }

    // Thousands of entries, some without a company: the first page's matches come before the rest is read, the
    // whole comes in the list's order, and the next text searches what was read without reading it again.
    void manyEntriesComeInSlices() {
        TestDb db;
        db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                "INSERT INTO \"Lieferanten\" (\"Firma\", \"Benutzername\", \"URL\") SELECT CASE WHEN i % 9 = 0 "
                "THEN NULL ELSE 'Firma ' || (i % 7) END, CASE WHEN i % 4 = 0 THEN 'nutzer' END, "
                "'www.s' || i || '.example' FROM n");
        encrypt(db);
        auto c = opened(db);
        suppliers::EntriesInMemory inMemory(suppliers::allSupplierEntries(*c));
        const auto paged = suppliers::pagedFinder(*c);
        for (const char* text : {"example", "nutzer", "s12", "s4999."}) {
            inMemory.find(text);
            const QStringList expected = found(inMemory);
            QVERIFY(!expected.isEmpty());
            paged->start(text);
            int slices = 0;
            double progress = 0;
            bool more = true;
            while (more) {
                more = paged->searchOn(QDeadlineTimer(0));
                ++slices;
                QVERIFY(paged->progress() >= progress);
                progress = paged->progress();
                if (slices == 1 && QByteArray(text) == "example") {
                    QVERIFY2(more, "the first slice reads one page of several");
                    QVERIFY(paged->found() > 0);
                    QVERIFY(progress < 1);
                }
            }
            QCOMPARE(progress, 1.0);
            QCOMPARE(found(*paged), expected);
        }
    }
};

QTEST_GUILESS_MAIN(TestPagedSearch)
#include "tst_pagedsearch.moc"
