#include <QtTest>

#include "TestDb.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

using namespace engine;

class TestRecordset : public QObject {
    Q_OBJECT

    static QStringList firmaInOrder(Recordset& rs) {
        QStringList out;
        const int firma = rs.columnIndex(QStringLiteral("Firma"));
        for (int i = 0; i < rs.recordCount(); ++i) {
            rs.setAbsolutePosition(i);
            out << rs.value(firma).toString();
        }
        return out;
    }

    // More entries than the first batch of keys: names with ties and some without a name.
    static QList<QStringList> manyRows(int count) {
        QList<QStringList> rows;
        for (int i = 0; i < count; ++i)
            rows << QStringList{i % 97 == 0 ? QString() : QStringLiteral("Firma %1").arg(i % 41, 2, 10, QChar(u'0'))};
        return rows;
    }

    // The (Firma, ID) of every row, walking the recordset forward from the first.
    static QList<QPair<QString, qint64>> walk(Recordset& rs) {
        QList<QPair<QString, qint64>> out;
        const int firma = rs.columnIndex(QStringLiteral("Firma"));
        const int id = rs.columnIndex(QStringLiteral("ID"));
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            out << qMakePair(rs.value(firma).toString(), rs.value(id).toLongLong());
        return out;
    }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void sortFoldsCaseAndUmlautsWithTiesById() {
        TestDb db{{"beta"}, {"Zeta"}, {"Äpfel"}, {"apfel"}, {"Alpha"}, {"Straße"}, {"strasse"}, {"Beta"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        // Äpfel and apfel share a sort key; the earlier ID comes first.
        QCOMPARE(firmaInOrder(*rs),
                 QStringList({"Alpha", "Äpfel", "apfel", "beta", "Beta", "Straße", "strasse", "Zeta"}));
    }

    // The list stands as in a German dictionary, on a file and on a server alike.
    void theOrderIsAGermanDictionarys() {
        const QStringList expected{"Ærø Fähre", "Ångström AG", "Äpfelhof",      "Bäckerei Öz", "Çelik",
                                   "École",     "Émoji GmbH",  "Łódź Logistik", "Mueller",     "Müller",
                                   "Ørsted",    "Straßenbau",  "Übersee",       "Zulu",        "Бета"};
        QList<QStringList> rows;
        for (auto it = expected.rbegin(); it != expected.rend(); ++it)
            rows << QStringList{*it};
        TestDb db(rows);
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QCOMPARE(firmaInOrder(*rs), expected);
    }

    // The sort key the file or server computes is the one the program computes, byte for byte.
    void theSortKeyIsTheProgramsOnBothBackends() {
        TestDb db;
        auto conn = db.connect();
        QString everyLatinLetter;
        for (char16_t c = 0xB0; c < 0x250; ++c)
            everyLatinLetter += QChar(c);
        for (const QString& text : {everyLatinLetter + QChar(0x1E9E), QStringLiteral("Übersee Straße Émoji ABC"),
                                    QStringLiteral("Ω ω Ж ж 😀"), QStringLiteral("plain ascii 12")}) {
            const QString sql = conn->connection().sqlDialect().sortKey(QStringLiteral("CAST($1 AS TEXT)"));
            const QString stored = conn->query("SELECT " + sql, {text}).value(0).value(0).toString();
            QCOMPARE(stored.toUtf8(), sortFold(text));
        }
    }

    // $N is the N-th value on both backends, whatever order the placeholders stand in.
    void placeholdersMeanTheSameOnBothBackends() {
        TestDb db{{"Alpha"}};
        auto conn = db.connect();
        const auto row = conn->query("SELECT CAST($2 AS TEXT), CAST($1 AS TEXT), CAST($2 AS TEXT) || CAST($3 AS TEXT)",
                                     {"zehn", "zwanzig", "!"})
                             .value(0);
        QCOMPARE(row, (QVariantList{"zwanzig", "zehn", "zwanzig!"}));
        conn->execute(R"(UPDATE "Lieferanten" SET "KDNR" = $2, "Firma" = $1 WHERE "ID" = $3)", {"Beta", "K-9", 1});
        QCOMPARE(conn->query(R"(SELECT "Firma", "KDNR" FROM "Lieferanten")").value(0), (QVariantList{"Beta", "K-9"}));
    }

    void emptyFirmaSortsFirst() {
        TestDb db{{"Beta"}, {QString()}, {"Alpha"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QCOMPARE(firmaInOrder(*rs), QStringList({"", "Alpha", "Beta"}));
    }

    void columnsReportTypesSizesAndUpdatability() {
        TestDb db;
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QCOMPARE(rs->fieldCount(), int(suppliers::supplierFields.size()));
        const Column& id = rs->column(rs->columnIndex("ID"));
        QCOMPARE(id.type, ColumnType::Long);
        QVERIFY(id.autoIncrement);
        QVERIFY(!id.dataUpdatable);
        QCOMPARE(rs->column(rs->columnIndex("KDNR")).size, 50);
        QCOMPARE(rs->column(rs->columnIndex("E-Mailadresse")).size, 255);
        QCOMPARE(rs->column(rs->columnIndex("Bemerkung")).type, ColumnType::Memo);
        QVERIFY(rs->updatable());
        QVERIFY(rs->bookmarkable());
        QVERIFY(!rs->lockEdits());
    }

    void defaultsComeFromTheColumnDeclaration() {
        TestDb db;
        db.exec(TestDb::onServer()
                    ? "CREATE TABLE " + db.schema() +
                          ".\"T\" (\"ID\" integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                          "\"A\" varchar(10) DEFAULT 'x''y', \"B\" integer DEFAULT 7, \"C\" text DEFAULT NULL)"
                    : "CREATE TABLE T (ID INTEGER PRIMARY KEY AUTOINCREMENT, A VARCHAR(10) DEFAULT 'x''y', "
                      "B INTEGER DEFAULT 7, C MEMO DEFAULT NULL)");
        auto conn = db.connect();
        auto rs = conn->openRecordset("T");
        QCOMPARE(rs->column(1).defaultValue, QStringLiteral("\"x'y\""));
        QCOMPARE(rs->column(2).defaultValue, QStringLiteral("7"));
        QCOMPARE(rs->column(3).defaultValue, QString());
    }

    void movesCountAndPositions() {
        TestDb db{{"A"}, {"B"}, {"C"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QCOMPARE(rs->recordCount(), 3);
        QCOMPARE(rs->absolutePosition(), 0);
        rs->moveLast();
        QCOMPARE(rs->absolutePosition(), 2);
        rs->moveNext();
        QVERIFY(rs->eof());
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->moveNext());
        rs->moveFirst();
        rs->move(2);
        QCOMPARE(rs->value(rs->columnIndex("Firma")).toString(), QStringLiteral("C"));
        const Bookmark b = rs->bookmark();
        rs->moveFirst();
        rs->setBookmark(b);
        QCOMPARE(rs->absolutePosition(), 2);
        rs->movePrevious();
        QCOMPARE(rs->absolutePosition(), 1);
    }

    void aLargeTableOpensWithTheFirstKeysAndReadsTheRestInOrder() {
        TestDb db(manyRows(2600));
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QVERIFY(!rs->allKeysRead());
        QVERIFY(rs->knownCount() < 2600);
        QCOMPARE(rs->absolutePosition(), 0);

        // Walking forward reads on as it goes: every row once, in the order of the sort.
        const auto rows = walk(*rs);
        QVERIFY(rs->allKeysRead());
        QCOMPARE(rows.size(), 2600);
        QSet<qint64> ids;
        for (int i = 0; i < rows.size(); ++i) {
            ids.insert(rows[i].second);
            if (i > 0) {
                const auto& [a, idA] = rows[i - 1];
                const auto& [b, idB] = rows[i];
                QVERIFY2(a < b || (a == b && idA < idB), qPrintable(QStringLiteral("row %1").arg(i)));
            }
        }
        QCOMPARE(ids.size(), 2600);
        QVERIFY(rows.first().first.isEmpty()); // no name sorts first
    }

    void movesCountsAndSearchesReadOnlyAsFarAsTheyNeed() {
        TestDb db(manyRows(2600));
        auto conn = db.connect();
        const int firma = db.sortedRecordset(*conn)->columnIndex("Firma");

        auto rs = db.sortedRecordset(*conn);
        QVERIFY(!rs->allKeysRead());
        rs->setAbsolutePosition(1500);
        QVERIFY(rs->knownCount() > 1500);
        const Bookmark far = rs->bookmark();
        rs->moveFirst();
        rs->setBookmark(far);
        QCOMPARE(rs->absolutePosition(), 1500);

        // The last names stand behind the first batch: the search reads on until it finds them.
        auto searching = db.sortedRecordset(*conn);
        const int found = searching->findFirstPrefix(firma, "Firma 40");
        QVERIFY(found > 1000);
        searching->setAbsolutePosition(found);
        QCOMPARE(searching->value(firma).toString(), QStringLiteral("Firma 40"));
        searching->movePrevious();
        QCOMPARE(searching->value(firma).toString(), QStringLiteral("Firma 39"));

        auto counting = db.sortedRecordset(*conn);
        QCOMPARE(counting->recordCount(), 2600);
        QVERIFY(counting->allKeysRead());
        auto last = db.sortedRecordset(*conn);
        last->moveLast();
        QCOMPARE(last->absolutePosition(), 2599);

        // A new entry stands after the last, however few keys were read when it began.
        auto adding = db.sortedRecordset(*conn);
        const RowId added = adding->addRow({{firma, "Aaa neu"}});
        QCOMPARE(adding->recordCount(), 2601);
        adding->setBookmark(added);
        QCOMPARE(adding->absolutePosition(), 2600);

        // Step by step, as the window reads them.
        auto stepping = db.sortedRecordset(*conn);
        while (!stepping->readMoreKeys(1)) {
        }
        QCOMPARE(stepping->knownCount(), 2601);
    }

    void aRecordsetStillReadingKeysLetsOthersWrite() {
        TestDb db(manyRows(2600));
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QVERIFY(!rs->allKeysRead());
        const Bookmark first = rs->bookmark();

        // Another user changes the first entry so that it sorts among the keys not read yet.
        auto other = db.connect();
        auto theirs = db.sortedRecordset(*other);
        if (!TestDb::onServer())
            rs->close(); // a file's keys are read under its read lock: dropping the recordset gives it back
        writeCurrent(*theirs, {{theirs->columnIndex("Firma"), "Zzz"}});

        if (TestDb::onServer()) {
            // Pages read after the change see it: the entry is listed once, not twice.
            const auto rows = walk(*rs);
            QCOMPARE(rows.size(), 2600);
            QCOMPARE(rows.first().second, qint64(first));
            QCOMPARE(std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.second == first; }), 1);
        }
        QCOMPARE(db.sortedRecordset(*conn)->recordCount(), 2600);
    }

    // A file's list read anew (after others' changes, or the window's after the open ahead read its first
    // screen) takes up the statement the last reader of the same keys gave back, prepared already: from the
    // first key, without holding the file in between, and never one prepared before the file was opened anew.
    // A reader may outlive its file.
    void aListReadAgainTakesUpTheLastReadersStatement() {
        if (TestDb::onServer())
            QSKIP("a server's keys come in one query");
        TestDb db(manyRows(2600));
        auto conn = db.connect();
        auto other = db.connect();
        other->connection().setWaitForLocks(false);
        for (int round = 0; round < 3; ++round) {
            auto stopped = db.sortedRecordset(*conn);
            QVERIFY(!stopped->allKeysRead());
            if (round == 1) // its statement is of the handle given up
                conn->reopenFile(suppliers::builtInKey());
            stopped->close();
            // Kept, it holds no lock: another program writes at once.
            other->execute(QStringLiteral("UPDATE Lieferanten SET Firma = 'Aaa %1' WHERE ID = 7").arg(round));
            auto again = db.sortedRecordset(*conn);
            const auto rows = walk(*again);
            QCOMPARE(rows.size(), 2600);
            QCOMPARE(rows[27].first, QStringLiteral("Aaa %1").arg(round)); // after the 27 without a name
        }
        auto outliving = db.sortedRecordset(*conn);
        QVERIFY(!outliving->allKeysRead());
        conn.reset();
        outliving.reset();
    }

    void emptyTableHasNoCurrentRow() {
        TestDb db;
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        QCOMPARE(rs->recordCount(), 0);
        QVERIFY(rs->bof() && rs->eof());
        QCOMPARE(rs->absolutePosition(), -1);
        QVERIFY_THROWS_EXCEPTION(EngineError, rs->bookmark());
        QCOMPARE(rs->findFirstPrefix(2, "a"), -1);
    }

    void anEditIsWrittenInOneCallOverItsBase() {
        TestDb db{{"Alpha", "K1", "anna"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int kdnr = rs->columnIndex("KDNR");
        const int login = rs->columnIndex("Benutzername");
        // The base holds the whole row, long data included; reading it writes nothing.
        const Row base = rs->readForEdit();
        QCOMPARE(base[kdnr].toString(), QStringLiteral("K1"));
        QCOMPARE(int(base.size()), rs->fieldCount());
        // Only the values handed over are written; null clears a field.
        rs->updateCurrent(base, {{kdnr, QVariant()}});
        QVERIFY(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").isNull());
        QCOMPARE(rs->value(kdnr), QVariant());
        QCOMPARE(rs->value(login).toString(), QStringLiteral("anna"));
        // A base that is no row's is refused before anything is written.
        QCOMPARE(errorNumberOf([&] { rs->updateCurrent({}, {{kdnr, "K2"}}); }), int(ErrUpdateWithoutEdit));
        QVERIFY(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").isNull());
    }

    void valuesThatDoNotFitAreRefused() {
        TestDb db{{"Alpha"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int kdnr = rs->columnIndex("KDNR");
        const int firma = rs->columnIndex("Firma");
        const Row base = rs->readForEdit();
        // A value that does not fit stops the whole write, the fitting ones beside it included.
        QCOMPARE(errorNumberOf([&] {
                     rs->updateCurrent(base, {{firma, "Beta"}, {kdnr, QString(51, u'x')}});
                 }),
                 int(ErrFieldTooSmall));
        QCOMPARE(errorNumberOf([&] {
                     rs->updateCurrent(base, {{firma, "Beta"}, {rs->columnIndex("ID"), 5}});
                 }),
                 int(ErrNotUpdatable));
        QCOMPARE(errorNumberOf([&] {
                     rs->addRow({{firma, "Gamma"}, {kdnr, QString(51, u'x')}});
                 }),
                 int(ErrFieldTooSmall));
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\" WHERE \"Firma\" = 'Alpha'").toInt(), 1);
        QCOMPARE(rs->recordCount(), 1);
        rs->updateCurrent(base, {{kdnr, QString(50, u'ü')}}); // sizes count characters, not bytes
        QCOMPARE(db.scalar("SELECT length(\"KDNR\") FROM \"Lieferanten\"").toInt(), 50);
    }

    void addedRowsStandAfterTheLastAndWriteOnlySetColumns() {
        TestDb db{{"Beta"}, {"Delta"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const RowId added = rs->addRow({{rs->columnIndex("Firma"), "Aaa"}});
        QCOMPARE(rs->recordCount(), 3);
        rs->setBookmark(added);
        QCOMPARE(rs->absolutePosition(), 2);
        QCOMPARE(rs->value(rs->columnIndex("Firma")).toString(), QStringLiteral("Aaa"));
        QVERIFY(rs->value(rs->columnIndex("ID")).toInt() > 0);
        // A row with nothing set holds only defaults.
        rs->addRow({});
        QCOMPARE(rs->recordCount(), 4);
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\" WHERE \"Firma\" IS NULL").toInt(), 1);
    }

    void deleteMakesTheFollowingRowCurrent() {
        TestDb db{{"A"}, {"B"}, {"C"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int firma = rs->columnIndex("Firma");
        rs->move(1);
        rs->deleteCurrent();
        QCOMPARE(rs->recordCount(), 2);
        QCOMPARE(rs->value(firma).toString(), QStringLiteral("C"));
        rs->deleteCurrent();
        QCOMPARE(rs->value(firma).toString(), QStringLiteral("A"));
        rs->deleteCurrent();
        QCOMPARE(rs->recordCount(), 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\"").toInt(), 0);
    }

    void memoIsReadFromTheFileEachTime() {
        TestDb db{{"A", "", "", "", "", "", "Zeile 1\r\nZeile 2"}, {"B"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int memo = rs->columnIndex("Bemerkung");
        const Bookmark a = rs->bookmark();
        QCOMPARE(rs->readLongData(a, memo)->toString(), QStringLiteral("Zeile 1\r\nZeile 2"));
        db.exec("UPDATE \"Lieferanten\" SET \"Bemerkung\" = 'neu' WHERE \"Firma\" = 'A'");
        QCOMPARE(rs->readLongData(a, memo)->toString(), QStringLiteral("neu"));
        rs->moveNext();
        QVERIFY(rs->value(memo).isNull());
    }

    // A screen of rows in one read: each row as a single read gives it, in the
    // order asked, across more than one statement's worth of keys, a key asked
    // twice twice, a row deleted meanwhile empty, the remark left null.
    void rowsAreReadManyAtOnce() {
        QList<QStringList> rows;
        for (int i = 0; i < 70; ++i)
            rows << QStringList{QStringLiteral("Firma %1").arg(i, 2, 10, QChar(u'0')),
                                QStringLiteral("K%1").arg(i),
                                "",
                                "",
                                "",
                                "",
                                QStringLiteral("Bemerkung %1").arg(i)};
        TestDb db(rows);
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        std::vector<Bookmark> asked;
        for (int i = rs->recordCount() - 1; i >= 0; i -= 2)
            asked.push_back(rs->bookmarkAt(i));
        asked.push_back(asked.front());
        const Bookmark gone = asked[3];
        db.exec(QStringLiteral("DELETE FROM \"Lieferanten\" WHERE \"ID\" = %1").arg(gone));
        const auto read = rs->readRows(asked);
        QCOMPARE(read.size(), asked.size());
        const int memo = rs->columnIndex("Bemerkung");
        for (size_t i = 0; i < asked.size(); ++i) {
            QCOMPARE(read[i].has_value(), asked[i] != gone);
            if (read[i]) {
                QCOMPARE(*read[i], *rs->readRow(asked[i]));
                QVERIFY((*read[i])[size_t(memo)].isNull());
            }
        }
        QVERIFY(rs->readRows({}).empty());
    }

    // A value longer than its field can hold (planted with the shell or on
    // the server) is never read whole: the list shows it empty, the entry
    // itself, the search over every field and the export refuse it, naming
    // the field and the entry; and no save stores one.
    void aValueTooLongForItsFieldIsRefusedUnread_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("length");
        QTest::newRow("a remark of 6 MB") << "Bemerkung" << 6000000;
        QTest::newRow("a password of 2000 characters") << "Kennwort" << 2000;
    }
    void aValueTooLongForItsFieldIsRefusedUnread() {
        QFETCH(QString, field);
        QFETCH(int, length);
        if (TestDb::onServer() && field != "Bemerkung")
            QSKIP("the server's own varchar refuses such a text before it is stored");
        TestDb db{{"Alpha", "K1"}, {"Beta", "K2"}};
        const QString planted = TestDb::onServer()
                                    ? QStringLiteral("repeat('x', %1)").arg(length)
                                    : QStringLiteral("replace(hex(zeroblob(%1)), '0', 'x')").arg(length / 2);
        db.exec(QStringLiteral("UPDATE \"Lieferanten\" SET \"%1\" = %2 WHERE \"Firma\" = 'Beta'").arg(field, planted));
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int column = rs->columnIndex(field);
        const Bookmark beta = rs->bookmarkAt(1);
        const auto read = rs->readRows({rs->bookmarkAt(0), beta});
        QVERIFY(read[1].has_value());
        QVERIFY((*read[1])[size_t(column)].isNull());
        QCOMPARE((*read[0])[size_t(rs->columnIndex("KDNR"))].toString(), QStringLiteral("K1"));
        const auto refusal = [&](const std::function<void()>& f) {
            try {
                f();
            } catch (const EngineError& e) {
                return e.description();
            }
            return QString();
        };
        const QString named = QStringLiteral("Das Feld „%1“ des Eintrags %2 ist länger").arg(field).arg(beta);
        QString said = refusal([&] {
            rs->setAbsolutePosition(1);
            rs->value(column);
        });
        QVERIFY2(said.contains(named), qPrintable(said));
        said = refusal([&] { suppliers::allSupplierEntries(*conn); });
        QVERIFY2(said.contains(named), qPrintable(said));
        said = refusal([&] { suppliers::storedValues(*conn, beta); });
        QVERIFY2(said.contains(named), qPrintable(said));
        // The entry beside it reads as before.
        QCOMPARE(
            suppliers::storedValues(*conn, rs->bookmarkAt(0))->value(suppliers::versionFieldNames().indexOf("KDNR")),
            QStringLiteral("K1"));
        // No save stores what no read would return.
        const int memo = rs->columnIndex("Bemerkung");
        QCOMPARE(errorNumberOf([&] {
                     rs->addRow({{memo, QString(Column::memoCharLimit + 1, u'x')}});
                 }),
                 int(ErrFieldTooSmall));
    }

    void findFirstPrefix_data() {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // empty: no match
        const QStringList aab = {"Alpha", "alpine", "Beta"};
        QTest::newRow("a") << aab << "a"
                           << "Alpha";
        QTest::newRow("alp") << aab << "alp"
                             << "Alpha";
        QTest::newRow("alpi") << aab << "alpi"
                              << "alpine";
        QTest::newRow("alpix") << aab << "alpix"
                               << "";
        QTest::newRow("not inside") << aab << "lp"
                                    << "";
        QTest::newRow("upper") << aab << "AL"
                               << "Alpha";
        // As a German dictionary: an umlaut is its base letter, ß is ss, accents drop.
        QTest::newRow("u finds Ü") << QStringList{"Übersee", "Zulu"} << "u"
                                   << "Übersee";
        QTest::newRow("ap finds Ä") << QStringList{"Äpfelhof", "Zulu"} << "ap"
                                    << "Äpfelhof";
        QTest::newRow("ä finds a") << QStringList{"Apfel", "Zulu"} << "ä"
                                   << "Apfel";
        QTest::newRow("equal keys: the earlier entry") << QStringList{"Apfel", "Äpfel"} << "äp"
                                                       << "Apfel";
        QTest::newRow("asterisk is literal") << QStringList{"Alpha", "*Stern"} << "*"
                                             << "*Stern";
        QTest::newRow("question mark is literal") << QStringList{"Alpha"} << "?"
                                                  << "";
        QTest::newRow("percent and underscore") << QStringList{"Alpha", "100% Bio", "a_b"} << "a_"
                                                << "a_b";
        QTest::newRow("apostrophe") << QStringList{"Oase", "O'Brien"} << "o'"
                                    << "O'Brien";
        QTest::newRow("brackets") << QStringList{"Alpha", "[Klammer]"} << "[k"
                                  << "[Klammer]";
        QTest::newRow("trailing blank counts") << QStringList{"Alpha Beta", "Alphabet"} << "alpha "
                                               << "Alpha Beta";
        QTest::newRow("e finds É") << QStringList{"École", "Zulu"} << "e"
                                   << "École";
        QTest::newRow("strasse finds ß") << QStringList{"Straßenbau", "Zulu"} << "strasse"
                                         << "Straßenbau";
        QTest::newRow("straß finds ss") << QStringList{"Strassen", "Zulu"} << "straß"
                                        << "Strassen";
        QTest::newRow("capital sharp s") << QStringList{"STRAẞE", "Zulu"} << "strass"
                                         << "STRAẞE";
        QTest::newRow("umlaut and sharp s in one") << QStringList{"Füße", "Zulu"} << "fuss"
                                                   << "Füße";
        QTest::newRow("letters of other languages") << QStringList{"Łódź Logistik", "Zulu"} << "lodz"
                                                    << "Łódź Logistik";
        QTest::newRow("ligature") << QStringList{"Œuvre", "Zulu"} << "oeu"
                                  << "Œuvre";
        QTest::newRow("Cyrillic ignoring case") << QStringList{"Бета", "Zulu"} << "бе"
                                                << "Бета";
        QTest::newRow("Greek capital typed") << QStringList{"ωmega", "Zulu"} << "Ω"
                                             << "ωmega";
        QTest::newRow("base letter before the next") << QStringList{"Übel", "Ubbo", "Ueber", "ubx"} << "ub"
                                                     << "Ubbo";
    }

    void findFirstPrefix() {
        QFETCH(QStringList, names);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QList<QStringList> rows;
        for (const QString& n : names)
            rows << QStringList{n};
        TestDb db(rows);
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int firma = rs->columnIndex("Firma");
        const int pos = rs->findFirstPrefix(firma, text);
        QCOMPARE(rs->absolutePosition(), 0); // finding does not move
        if (expected.isEmpty()) {
            QCOMPARE(pos, -1);
        } else {
            QVERIFY(pos >= 0);
            rs->setAbsolutePosition(pos);
            QCOMPARE(rs->value(firma).toString(), expected);
        }
    }

    void findFirstPrefixFollowsTheOrderFixedAtOpen() {
        TestDb db{{"Alpha"}, {"Beta"}, {"Gamma"}};
        auto conn = db.connect();
        auto rs = db.sortedRecordset(*conn);
        const int firma = rs->columnIndex("Firma");
        // Gamma renamed here keeps its place after Beta; an added row stands last.
        rs->moveLast();
        writeCurrent(*rs, {{firma, "Aaron"}});
        rs->addRow({{firma, "Aal"}});
        QCOMPARE(rs->findFirstPrefix(firma, "a"), 0);
        QCOMPARE(rs->findFirstPrefix(firma, "aa"), 2);
        QCOMPARE(rs->findFirstPrefix(firma, "aal"), 3);
        // Alpha renamed: the next match in the fixed order is the renamed Gamma.
        rs->moveFirst();
        writeCurrent(*rs, {{firma, "Zulu"}});
        QCOMPARE(rs->findFirstPrefix(firma, "a"), 2);
    }
};

QTEST_GUILESS_MAIN(TestRecordset)
#include "tst_recordset.moc"
