/*
 * Drives a DaoTable over the Lieferanten table that TestModule fills, then checks three things:
 * the table's state, its current entry, and what SQL reads straight from the file through m.db.
 * Fields can be written only after edit or insert. Post, cancel, remove and every move bring the
 * table back to Browse. A move or a successful locate first settles a pending entry: a typed
 * change is saved and an untouched one is dropped. The data-driven tests give each row a fresh
 * TestModule, so no case sees another's changes.
 */
#include <QtTest>

#include "TestModule.h"
#include "dataset/DaoDatabase.h"
#include "suppliers/SupplierSchema.h"

using namespace dataset;

// Edit, insert, post, cancel, delete and the automatic save-or-discard step.
class TestEditing : public QObject {
    Q_OBJECT

    static int rows(const TestModule& m) { return m.db.scalar("SELECT count(*) FROM Lieferanten").toInt(); }

private slots:
    // Edit starts unmodified, and the stored row stays unchanged until post. Only the set field is
    // written, so KDNR and Benutzername keep K1 and user, giving "ZuluK1user". Zulu stays at
    // record 1 even though it would sort after Beta.
    void editThenPostStoresOnlySetFieldsAndKeepsThePlace() {
        TestModule m{{"Alpha", "K1", "user"}, {"Beta"}};
        DaoTable& t = m.table();
        t.edit();
        QCOMPARE(t.state(), DataSetState::Edit);
        QVERIFY(!t.modified());
        m.field("Firma").setAsString("Zulu");
        QVERIFY(t.modified());
        QCOMPARE(m.db.scalar("SELECT Firma FROM Lieferanten WHERE ID = 1").toString(), QStringLiteral("Alpha"));
        t.post();
        QCOMPARE(t.state(), DataSetState::Browse);
        QCOMPARE(m.db.scalar("SELECT Firma || KDNR || Benutzername FROM Lieferanten WHERE ID = 1").toString(),
                 QStringLiteral("ZuluK1user"));
        QCOMPARE(t.recNo(), 1); // not re-sorted
        QCOMPARE(m.firma(), QStringLiteral("Zulu"));
    }

    // An empty string goes to the file as NULL and reads back as a null QString.
    void clearedFieldIsStoredAsNull() {
        TestModule m{{"Alpha", "K1"}};
        m.table().edit();
        m.field("KDNR").setAsString("");
        m.table().post();
        QVERIFY(m.db.scalar("SELECT KDNR FROM Lieferanten").isNull());
        QCOMPARE(m.field("KDNR").asString(), QString());
    }

    // Texts are cut on post: 60 characters in KDNR keep 50, and 300 in URL keep 255, read back as
    // "50/255".
    void textsAreCutToTheFieldSize() {
        TestModule m{{"Alpha"}};
        m.table().edit();
        m.field("KDNR").setAsString(QString(60, u'7'));
        m.field("URL").setAsString(QString(300, u'u'));
        m.table().post();
        QCOMPARE(m.db.scalar("SELECT length(KDNR) || '/' || length(URL) FROM Lieferanten").toString(),
                 QStringLiteral("50/255"));
    }

    // Cancel restores the buffer from the stored row; the file never saw K2.
    void cancelRestoresTheStoredValues() {
        TestModule m{{"Alpha", "K1"}};
        m.table().edit();
        m.field("KDNR").setAsString("K2");
        m.table().cancel();
        QCOMPARE(m.table().state(), DataSetState::Browse);
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("K1"));
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("K1"));
    }

    // Inserting crossed with typed. Both tables start with two rows, and only a typed insert makes
    // a third. Only a typed edit turns Alpha's KDNR into "neu".
    void automaticStep_data() {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("typed");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("kdnrOfAlpha");
        QTest::newRow("untouched edit is dropped") << false << false << 2 << "K1";
        QTest::newRow("changed edit is saved") << false << true << 2 << "neu";
        QTest::newRow("untouched insert disappears") << true << false << 2 << "K1";
        QTest::newRow("typed insert is saved") << true << true << 3 << "K1";
    }

    void automaticStep() {
        QFETCH(bool, inserting);
        QFETCH(bool, typed);
        QFETCH(int, rowsAfter);
        QFETCH(QString, kdnrOfAlpha);
        // Each way of moving runs the step first.
        const QList<std::function<void(DaoTable&)>> moves = {
            [](DaoTable& t) { t.next(); },
            [](DaoTable& t) { t.last(); },
            [](DaoTable& t) { t.setRecNo(2); },
            [](DaoTable& t) { t.moveBy(1); },
            [](DaoTable& t) { QVERIFY(t.locate("Firma", "be", true, true)); },
            [](DaoTable& t) {
                // A second insert also counts as a move: the pending entry is settled before the
                // new one starts, and cancel then drops that new one.
                t.insert();
                t.cancel();
            },
        };
        for (const auto& move : moves) {
            // Built anew for each move, so every move starts from Alpha/K1 and Beta with nothing
            // pending.
            TestModule m{{"Alpha", "K1"}, {"Beta"}};
            DaoTable& t = m.table();
            if (inserting) {
                t.insert();
                if (typed)
                    m.field("Firma").setAsString("Neu");
            } else {
                t.edit();
                if (typed)
                    m.field("KDNR").setAsString("neu");
            }
            move(t);
            QCOMPARE(t.state(), DataSetState::Browse);
            QCOMPARE(rows(m), rowsAfter);
            QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(), kdnrOfAlpha);
        }
    }

    // A posted entry stays where it was added, at record 3, although Aaa sorts before Beta. Only
    // after the old TData is destroyed and a new one opens the same folder is Aaa current.
    void newEntryStandsAfterTheLastUntilReopened() {
        TestModule m{{"Beta"}, {"Gamma"}};
        DaoTable& t = m.table();
        t.insert();
        QCOMPARE(t.state(), DataSetState::Insert);
        QCOMPARE(m.field("ID").asString(), QString());
        m.field("Firma").setAsString("Aaa");
        t.post();
        QCOMPARE(t.recNo(), 3);
        QCOMPARE(m.firma(), QStringLiteral("Aaa"));
        QVERIFY(m.field("ID").asString().toInt() > 0);
        m.data.reset();
        TestModule::executableIn(m.db.folder());
        m.data = std::make_unique<TData>([](const std::exception&) {}, defaultEngineFactory(),
                                         TestModule::executableIn(m.db.folder()));
        QCOMPARE(m.firma(), QStringLiteral("Aaa"));
    }

    // An explicit post of an untouched insert stores a row of NULLs with a fresh ID. The automatic
    // step would drop such an entry instead.
    void postingAnUntouchedNewEntryStoresDefaultsOnly() {
        TestModule m{{"Beta"}};
        m.table().insert();
        m.table().post();
        QCOMPARE(rows(m), 2);
        QCOMPARE(m.db.scalar("SELECT count(*) FROM Lieferanten WHERE Firma IS NULL AND KDNR IS NULL").toInt(), 1);
        QVERIFY(m.field("ID").asString().toInt() > 0);
    }

    // Display rows count from zero: inserting at record 2 puts the new entry at display row 1 and
    // pushes B to row 2. Cancel returns to B. Append places the new entry at row 3, after C.
    void insertShowsTheNewEntryAtTheCurrentPlaceAppendAtTheEnd() {
        TestModule m{{"A"}, {"B"}, {"C"}};
        DaoTable& t = m.table();
        t.setRecNo(2);
        t.insert();
        QCOMPARE(t.displayRowCount(), 4);
        QCOMPARE(t.currentDisplayRow(), 1);
        QCOMPARE(t.displayText(2, &m.field("Firma")), QStringLiteral("B"));
        t.cancel();
        QCOMPARE(m.firma(), QStringLiteral("B")); // the entry current before the insert
        t.append();
        QCOMPARE(t.currentDisplayRow(), 3);
        QVERIFY(t.insertIsAppend());
    }

    // On an empty table, edit starts an insert instead. Once that is cancelled, remove finds
    // nothing to delete and throws.
    void emptyTableTypingStartsANewEntry() {
        TestModule m;
        m.table().edit();
        QCOMPARE(m.table().state(), DataSetState::Insert);
        m.table().cancel();
        QCOMPARE(messageOf([&] { m.table().remove(); }),
                 QStringLiteral("Lieferanten: Operation bei leerer Datenmenge nicht ausführbar"));
    }

    // In Browse, both post and a field write throw the same message, which messageOf captures.
    void postOutsideEditOrInsertFails() {
        TestModule m{{"A"}};
        QCOMPARE(messageOf([&] { m.table().post(); }),
                 QStringLiteral("Lieferanten: Datenmenge weder im Editier- noch im Einfügemodus"));
        QCOMPARE(messageOf([&] { m.field("Firma").setAsString("x"); }),
                 QStringLiteral("Lieferanten: Datenmenge weder im Editier- noch im Einfügemodus"));
    }

    // After a delete, the entry that follows becomes current. If the last entry goes, the new last
    // one becomes current; if the first goes, B does.
    void deleting_data() {
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("currentAfter");
        QTest::newRow("middle: the following one") << 2 << "C";
        QTest::newRow("last: the new last one") << 3 << "B";
        QTest::newRow("first") << 1 << "B";
    }

    void deleting() {
        QFETCH(int, recNo);
        QFETCH(QString, currentAfter);
        TestModule m{{"A"}, {"B"}, {"C"}};
        m.table().setRecNo(recNo);
        m.table().remove();
        QCOMPARE(m.firma(), currentAfter);
        QCOMPARE(m.table().recordCount(), 2);
        QCOMPARE(rows(m), 2);
    }

    // With no entries left, recNo is -1.
    void deletingTheOnlyEntryLeavesTheTableEmpty() {
        TestModule m{{"A"}};
        m.table().remove();
        QVERIFY(m.table().isEmpty());
        QCOMPARE(m.table().recNo(), -1);
    }

    // In Insert, remove discards only the unsaved entry, so the file keeps both rows.
    void deletingInInsertStateDropsOnlyTheNewEntry() {
        TestModule m{{"A"}, {"B"}};
        m.table().insert();
        m.field("Firma").setAsString("Neu");
        m.table().remove();
        QCOMPARE(m.table().state(), DataSetState::Browse);
        QCOMPARE(rows(m), 2);
    }

    // In Edit, remove deletes the stored row, and the pending change is never written first.
    void deletingInEditStateDeletesWithoutSaving() {
        TestModule m{{"A"}, {"B"}};
        m.table().edit();
        m.field("Firma").setAsString("geändert");
        m.table().remove();
        QCOMPARE(rows(m), 1);
        QCOMPARE(m.db.scalar("SELECT count(*) FROM Lieferanten WHERE Firma = 'geändert'").toInt(), 0);
    }

    // A locate that finds nothing leaves the pending edit as it is. Any match settles it, even a
    // match on the current entry, and ALP matches Alpha regardless of case.
    void searchWithoutMatchLeavesThePendingEntry() {
        TestModule m{{"Alpha"}, {"Beta"}};
        m.table().edit();
        m.field("KDNR").setAsString("x");
        QVERIFY(!m.table().locate("Firma", "zz", true, true));
        QCOMPARE(m.table().state(), DataSetState::Edit);
        QCOMPARE(m.field("KDNR").asString(), QStringLiteral("x"));
        QVERIFY(m.table().locate("Firma", "ALP", true, true)); // a match, even the current entry, saves
        QCOMPARE(m.table().state(), DataSetState::Browse);
        QCOMPARE(m.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(), QStringLiteral("x"));
    }

    // The unsaved entry is not searched, so Alpha is not found and the insert stays pending.
    void aNewEntryIsNoSearchCandidate() {
        TestModule m{{"Beta"}};
        m.table().insert();
        m.field("Firma").setAsString("Alpha");
        QVERIFY(!m.table().locate("Firma", "al", true, true));
        QCOMPARE(m.table().state(), DataSetState::Insert);
    }

    // A second connection to the same file, opened read-only with the schema's database password.
    // Its table has only the Firma field. Reading works, but insert, edit and append all throw the
    // same message.
    void readOnlyTableRefusesChanges() {
        TestModule m{{"A"}};
        DaoDatabase database;
        database.readOnly = true;
        database.databasePassword = QString::fromLatin1(suppliers::databasePassword);
        database.setDatabase(m.db.path());
        database.setConnected(true);
        DaoTable t(QStringLiteral("Lieferanten"));
        t.database = &database;
        t.tableName = QStringLiteral("Lieferanten");
        t.addField(QStringLiteral("Firma"), FieldType::String, 255);
        t.open();
        QVERIFY(!t.canModify());
        const QString ro = "Lieferanten: Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden";
        QCOMPARE(messageOf([&] { t.insert(); }), ro);
        QCOMPARE(messageOf([&] { t.edit(); }), ro);
        QCOMPARE(messageOf([&] { t.append(); }), ro);
        QCOMPARE(t.findField("Firma")->asString(), QStringLiteral("A"));
    }
};

QTEST_GUILESS_MAIN(TestEditing)
#include "tst_editing.moc"
