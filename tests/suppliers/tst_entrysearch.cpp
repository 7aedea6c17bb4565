#include <QtTest>

#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "suppliers/EntrySearch.h"
#include "suppliers/SupplierSchema.h"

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
