#include <QtTest>

#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/EntrySearch.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"

using suppliers::EntrySearch;
using suppliers::SupplierEntry;

// The search over every field: where a text is found, folded as the list's order folds.
class TestEntrySearch : public QObject {
    Q_OBJECT

    // Values in the table's order: KDNR, Firma, Benutzername, Kennwort, E-Mailadresse, URL, Bemerkung.
    static std::vector<SupplierEntry> entries() {
        return {
            {1,
             {"K-4711", "Alpha Bürobedarf", "einkauf", "Blau!Wal72", "einkauf@alpha.example.com",
              "www.alpha.example.com", "Rahmenvertrag"}},
            {2, {"", "Hochregal-LAGER Nord", "lager1", "x", "", "lager.example.org", ""}},
            {3,
             {"L-12", "Möbel Müller", "moebel", "Lager#9", "info@mueller.example.org", "", "Zeile eins\nzweite Zeile"}},
            {4, {"", "Straßenbau", "", "", "", "", ""}},
            {5, {"X-99", "Omega", "", "", "", "omega99.example.net", ""}},
        };
    }

    // The entries in a file of their own, with IDs as given.
    static std::unique_ptr<engine::Database> fileWith(const QString& path, const std::vector<SupplierEntry>& rows) {
        auto db = suppliers::createSupplierDatabase(path, QString::fromLatin1(suppliers::databasePassword));
        const QStringList names = suppliers::supplierFieldNames(false);
        QStringList quoted, marks;
        for (int i = 0; i < names.size(); ++i) {
            quoted << engine::quoteIdentifier(names[i]);
            marks << QStringLiteral("?%1").arg(i + 2);
        }
        db->execute("BEGIN");
        for (const SupplierEntry& e : rows) {
            QVariantList params{e.id};
            for (int i = 0; i < names.size(); ++i)
                params << (e.values.value(i).isEmpty() ? QVariant() : QVariant(e.values.value(i)));
            db->execute(QStringLiteral("INSERT INTO Lieferanten (ID, %1) VALUES (?1, %2)")
                            .arg(quoted.join(", "), marks.join(", ")),
                        params);
        }
        db->execute("COMMIT");
        return db;
    }

    static QStringList found(suppliers::EntryFinder& finder, const QString& text) {
        QStringList out;
        const int n = finder.find(text);
        for (int m = 0; m < n; ++m)
            out << QStringLiteral("%1:%2").arg(finder.id(m)).arg(EntrySearch::fieldNames()[finder.field(m)]);
        return out;
    }

    static QStringList found(const EntrySearch& search, const QString& text) {
        QStringList out;
        for (const EntrySearch::Match& m : search.find(text))
            out << QStringLiteral("%1:%2")
                       .arg(search.entries()[size_t(m.entry)].id)
                       .arg(EntrySearch::fieldNames()[m.field]);
        return out;
    }

private slots:
    void theTextIsFoundAnywhereInAnyField_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected"); // ID:field of the first field, in the window's order
        QTest::newRow("inside a name, any case") << "lager" << QStringList{"2:Firma", "3:Kennwort"};
        QTest::newRow("umlaut typed plain") << "muller" << QStringList{"3:Firma"};
        QTest::newRow("umlaut typed as umlaut") << "MÜLL" << QStringList{"3:Firma"};
        QTest::newRow("ß as ss") << "strasse" << QStringList{"4:Firma"};
        QTest::newRow("customer number") << "4711" << QStringList{"1:KDNR"};
        QTest::newRow("e-mail domain") << "@mueller.example" << QStringList{"3:E-Mailadresse"};
        QTest::newRow("URL before KDNR, as the window shows them") << "99" << QStringList{"5:URL"};
        QTest::newRow("every entry with the letter, in order")
            << "l" << QStringList{"1:Firma", "2:Firma", "3:Firma", "5:URL"};
        QTest::newRow("second line of a remark") << "zweite" << QStringList{"3:Bemerkung"};
        QTest::newRow("not across fields") << "nordlager1" << QStringList{};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        QTest::newRow("empty") << "" << QStringList{};
    }

    void theTextIsFoundAnywhereInAnyField() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        const EntrySearch search(entries());
        QCOMPARE(found(search, text), expected);
    }

    // A file's index answers as the search over the entries in memory: the same entries, order and fields,
    // for texts of one or two letters (which the index cannot answer) as for longer ones.
    void theFilesIndexFindsTheSame_data() { theTextIsFoundAnywhereInAnyField_data(); }

    void theFilesIndexFindsTheSame() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        auto db = fileWith(dir.filePath("f.db"), entries());
        QVERIFY(suppliers::hasSearchIndex(*db));
        const auto finder = suppliers::indexedFinder(*db);
        QCOMPARE(found(*finder, text), expected);
        QCOMPARE(finder->searchable(), qint64(entries().size()));
        if (!expected.isEmpty())
            QCOMPARE(finder->value(0, 0), entries()[size_t(expected[0].section(':', 0, 0).toInt() - 1)].values[1]);
    }

    // Many matches come in the sort index's order rather than sorted here: the same order all the same, with
    // entries without a company first, umlauts and letter case folded, ties by ID.
    void manyMatchesComeInTheListsOrder() {
        QTemporaryDir dir;
        std::vector<SupplierEntry> rows;
        const QStringList names{"Übersee", "ubersee", "Alpha", "", "Zeta", "Äpfel", "apfel", "Straße", "STRASSE"};
        for (int i = 1; i <= 6000; ++i)
            rows.push_back(
                {i, {"", names[i % names.size()], "nutzer", "", "", QStringLiteral("www.s%1.example").arg(i), ""}});
        auto db = fileWith(dir.filePath("f.db"), rows);
        const auto indexed = suppliers::indexedFinder(*db);
        suppliers::EntriesInMemory inMemory(suppliers::allSupplierEntries(*db));
        for (const char* text : {"example", "nutzer", "s12", "s1", "ub"}) {
            const QStringList expected = found(inMemory, text);
            QVERIFY(expected.size() > 100);
            QCOMPARE(found(*indexed, text), expected);
        }
    }

    // A search in slices, as the window runs it between the user's input, finds what the whole search finds, in
    // the same order, and lists what it has found as it goes: many matches near each other, one or two letters
    // (the index cannot answer), and many matches spread thin over the keys (taken from the index first).
    void aSearchInSlicesFindsTheSame_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("keyStep"); // between one entry's key and the next
        QTest::newRow("many near each other") << "example" << 1;
        QTest::newRow("two letters") << "s1" << 1;
        QTest::newRow("many spread thin") << "nutzer" << 1000;
    }

    void aSearchInSlicesFindsTheSame() {
        QFETCH(QString, text);
        QFETCH(int, keyStep);
        // A file for each spacing of the keys, made once: many pages of each kind take a while to write.
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keys-%1.db").arg(keyStep));
        std::unique_ptr<engine::Database> db;
        if (QFile::exists(path)) {
            db = suppliers::openSupplierDatabase(path, QString::fromLatin1(suppliers::databasePassword), false);
        } else {
            std::vector<SupplierEntry> rows;
            const QStringList names{"Übersee", "ubersee", "Alpha", "", "Zeta", "Straße", "STRASSE"};
            for (int i = 1; i <= 20000; ++i)
                rows.push_back({qint64(i) * keyStep,
                                {"", names[i % names.size()], i % 4 == 0 ? "nutzer" : "", "", "",
                                 QStringLiteral("www.s%1.example").arg(i), ""}});
            db = fileWith(path, rows);
        }
        const auto whole = suppliers::indexedFinder(*db);
        const QStringList expected = found(*whole, text);
        suppliers::EntriesInMemory inMemory(suppliers::allSupplierEntries(*db));
        QCOMPARE(expected, found(inMemory, text));

        const auto sliced = suppliers::indexedFinder(*db);
        sliced->start(text);
        int slices = 0;
        int before = 0;
        double progress = 0;
        while (sliced->searchOn(QDeadlineTimer(0))) {
            ++slices;
            QVERIFY(sliced->found() >= before);
            QVERIFY(sliced->progress() < 1);
            before = sliced->found();
            progress = sliced->progress();
        }
        QVERIFY2(slices > 0, "a table of many pages takes more than one slice");
        QVERIFY(progress > 0);
        QCOMPARE(sliced->progress(), 1.0);
        QStringList inSlices;
        for (int m = 0; m < sliced->found(); ++m)
            inSlices << QStringLiteral("%1:%2").arg(sliced->id(m)).arg(EntrySearch::fieldNames()[sliced->field(m)]);
        QCOMPARE(inSlices, expected);
        // A new search forgets the last one.
        QCOMPARE(sliced->find("zeta"), found(inMemory, "zeta").size());
    }

    // Whoever writes the file (an older program, the admin tool, the sqlcipher shell) keeps the index current:
    // its triggers follow every insert, change and delete; the schema step gives a file without it the index.
    void theIndexFollowsEveryWriter() {
        QTemporaryDir dir;
        const QString path = dir.filePath("f.db");
        {
            auto db = fileWith(path, entries());
            // As a file from before the index: the step brings it back.
            db->execute("DROP TABLE LieferantenSuche");
            db->execute("PRAGMA user_version = 5");
            QVERIFY(!suppliers::hasSearchIndex(*db));
            // Stopped while it fills: nothing changed, and the next open tries again.
            const auto stop = [](qint64, qint64) { throw engine::EngineError(engine::ErrInternal, "abgebrochen"); };
            QVERIFY_THROWS_EXCEPTION(engine::EngineError, suppliers::upgradeSupplierSchema(
                                                              *db, suppliers::supplierSchemaSteps(), false, stop));
            QVERIFY(!suppliers::hasSearchIndex(*db));
            QCOMPARE(suppliers::storedSupplierSchema(*db), 5);
            QList<qint64> heard;
            QCOMPARE(suppliers::upgradeSupplierSchema(*db, suppliers::supplierSchemaSteps(), false,
                                                      [&heard](qint64 done, qint64 total) { heard << done << total; })
                         .size(),
                     1);
            QCOMPARE(heard, (QList<qint64>{5, 5}));
            QVERIFY(suppliers::hasSearchIndex(*db));
        }
        auto db = suppliers::openSupplierDatabase(path, QString::fromLatin1(suppliers::databasePassword), false);
        const auto finder = suppliers::indexedFinder(*db);
        QCOMPARE(found(*finder, "lager"), (QStringList{"2:Firma", "3:Kennwort"}));
        db->execute("UPDATE Lieferanten SET Firma = 'Zentrallager Süd' WHERE ID = 5");
        db->execute("UPDATE Lieferanten SET Kennwort = 'geheim' WHERE ID = 3");
        db->execute("DELETE FROM Lieferanten WHERE ID = 2");
        db->execute("INSERT INTO Lieferanten (ID, Firma, Bemerkung) VALUES (6, 'Acme', 'Lagerhalle 3')");
        QCOMPARE(found(*finder, "lager"), (QStringList{"6:Bemerkung", "5:Firma"}));
        QCOMPARE(found(*finder, "sud"), QStringList{"5:Firma"});
        QCOMPARE(found(*finder, "geheim"), QStringList{"3:Kennwort"});
        QCOMPARE(found(*finder, "nord"), QStringList{});
        QCOMPARE(finder->searchable(), qint64(5));
        db->execute("DELETE FROM Lieferanten WHERE ID = 6");
        QCOMPARE(finder->searchable(), qint64(4));
    }

    // The triggers fold a row's fields at once and part them again: each field comes out as folding it alone
    // would, whatever another writer put there (no value, a number, bytes, quotes, separators, JSON, every
    // letter the fold knows). The index is swapped for a plain table of the same name, which shows what they write.
    void theTriggersFoldEachFieldAsOnItsOwn() {
        QTemporaryDir dir;
        auto db = fileWith(dir.filePath("f.db"), {});
        const QStringList fields = suppliers::searchIndexFields(*db);
        QStringList quoted;
        for (const QString& f : fields)
            quoted << engine::quoteIdentifier(f);
        db->execute("DROP TABLE LieferantenSuche");
        db->execute(QStringLiteral("CREATE TABLE LieferantenSuche (%1)").arg(quoted.join(", ")));
        QString everyLatinLetter;
        for (char16_t c = 0xB0; c < 0x250; ++c)
            everyLatinLetter += QChar(c);
        const QStringList values{"NULL",
                                 "'Müller & Söhne'",
                                 "'" + everyLatinLetter + QChar(0x1E9E) + "'",
                                 "x'4d41c3a4'",
                                 "x'ff00fe41'",
                                 "4711",
                                 "1.5e20",
                                 "'C:\\Users\\\"Zitat\" '",
                                 "'tab' || char(9) || char(10) || char(31) || char(1) || 'ENDE'",
                                 "'😀 中文 ÀÉ Ω'",
                                 "'[\"json\", 1, null]'",
                                 "'null'",
                                 "''",
                                 "'\\u00C4'"};
        // Each value once in each field, beside the others.
        for (int row = 0; row < values.size(); ++row) {
            QStringList rowValues;
            for (int f = 0; f < fields.size(); ++f)
                rowValues << values[(row + f) % values.size()];
            db->execute(QStringLiteral("INSERT INTO Lieferanten (ID, %1) VALUES (%2, %3)")
                            .arg(quoted.join(", "))
                            .arg(row + 1)
                            .arg(rowValues.join(", ")));
        }
        db->execute("UPDATE Lieferanten SET ID = ID + 100 WHERE ID = 1"); // the change's trigger too
        for (const QString& f : quoted) {
            const QString differing =
                QStringLiteral("SELECT count(*) FROM Lieferanten l JOIN LieferantenSuche s ON s.rowid = "
                               "l.ID WHERE s.%1 IS NOT %2")
                    .arg(f, engine::sortFoldSql("l." + f));
            QCOMPARE(db->query(differing).value(0).value(0).toInt(), 0);
        }
        QCOMPARE(db->query("SELECT count(*) FROM LieferantenSuche").value(0).value(0).toInt(), int(values.size()));
    }

    // A value longer than its field can hold, planted in the file by another program, is never read whole:
    // its entry's line shows the field empty, and a search of one or two letters does not look into it.
    void aPlantedValueIsNeverReadWhole() {
        QTemporaryDir dir;
        auto db = fileWith(dir.filePath("f.db"), entries());
        db->execute("UPDATE Lieferanten SET KDNR = ?1 WHERE ID = 5", {QString(100000, u'q') + "zz"});
        const auto finder = suppliers::indexedFinder(*db);
        const int kdnr = int(EntrySearch::fieldNames().indexOf("KDNR"));
        QCOMPARE(found(*finder, "omega"), QStringList{"5:Firma"});
        QCOMPARE(finder->value(0, kdnr), QString());
        QCOMPARE(finder->value(0, int(EntrySearch::fieldNames().indexOf("URL"))),
                 QStringLiteral("omega99.example.net"));
        QCOMPARE(found(*finder, "zz"), QStringList{});
        QCOMPARE(found(*finder, "K-"), QStringList{"1:KDNR"});
    }

    // Sorting and searching fold as a German dictionary does (DIN 5007-1).
    void theFoldIsAGermanDictionarys_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folded");
        const QList<QPair<const char*, const char*>> names{
            {"Übersee", "ubersee"},
            {"Äpfelhof", "apfelhof"},
            {"Öl-Müller", "ol-muller"},
            {"Straßenbau", "strassenbau"},
            {"STRAẞE", "strasse"},
            {"Émoji", "emoji"},
            {"Ångström", "angstrom"},
            {"Çelik Ltd.", "celik ltd."},
            {"São Paulo", "sao paulo"},
            {"Ørsted", "orsted"},
            {"Ærø", "aero"},
            {"Œuvre", "oeuvre"},
            {"Łódź", "lodz"},
            {"Dvořák", "dvorak"},
            {"Þór", "thor"},
            {"Ĳssel", "ijssel"},
            {"Größe × 2", "grosse × 2"},
            {"Бета Ω", "Бета Ω"},
        };
        for (const auto& [name, folded] : names)
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(folded);
    }

    void theFoldIsAGermanDictionarys() {
        QFETCH(QString, name);
        QFETCH(QString, folded);
        QCOMPARE(QString::fromUtf8(engine::sortFold(name)), folded);
        QVERIFY(engine::matchKey(name).startsWith(engine::matchKey(folded.left(2).toUpper())));
    }

    // The search and the sorting of a table in memory fold as the file's SQL does, byte for byte.
    void theFoldInMemoryIsTheFilesFold() {
        QTemporaryDir dir;
        auto db =
            suppliers::createSupplierDatabase(dir.filePath("f.db"), QString::fromLatin1(suppliers::databasePassword));
        QStringList texts{"ABC xyz", "ÄÖÜäöüß",   "Straße", "É é İ ı",    "naïve café", "😀 Smile",
                          "Ω ω Ж ж", "tab\there", "",       "\u00A0nbsp", "ZÄH",        "mixed Äpfel 12"};
        QString everyLatinLetter; // and the characters next to them
        for (char16_t c = 0xB0; c < 0x250; ++c)
            everyLatinLetter += QChar(c);
        texts << everyLatinLetter + QChar(0x1E9E);
        for (const QString& text : texts) {
            const QByteArray sql = db->query(QStringLiteral("SELECT %1").arg(engine::sortFoldSql("$1")), {text})
                                       .value(0)
                                       .value(0)
                                       .toString()
                                       .toUtf8();
            QCOMPARE(engine::sortFold(text), sql);
        }
    }
};

QTEST_GUILESS_MAIN(TestEntrySearch)
#include "tst_entrysearch.moc"
