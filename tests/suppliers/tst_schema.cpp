#include <QtTest>

#include "TestDb.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "stores/ChangeNotice.h"
#include "stores/History.h"
#include "stores/TeamKey.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierEncryption.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"
#include "suppliers/SupplierWriter.h"

// The supplier table's schema steps, on a file and (LIEFERANTEN_TEST_BACKEND=server) on a server: an older table
// is brought up in one transaction, a newer one keeps what this program does not know.
class TestSchema : public QObject {
    Q_OBJECT

    // A field a later program adds, encrypted on a server like the password.
    static constexpr suppliers::SupplierField laterField{
        .name = "Zukunft", .kind = suppliers::SupplierField::Text, .size = 40, .windowOrder = 7, .encrypted = true};

    static std::vector<suppliers::SchemaStep> laterSteps() {
        std::vector<suppliers::SchemaStep> steps = suppliers::supplierSchemaSteps();
        steps.push_back(
            suppliers::addFieldStep(steps.back().version + 1, laterField, QStringLiteral("das Feld Zukunft")));
        return steps;
    }

    static QString table(const TestDb& db, const QString& name) {
        return db.schema().isEmpty() ? u'"' + name + u'"' : db.schema() + QStringLiteral(".\"") + name + u'"';
    }

    static void setVersion(const TestDb& db, int version) {
        if (TestDb::onServer())
            db.exec(QStringLiteral("COMMENT ON TABLE %1 IS %2")
                        .arg(table(db, "Lieferanten"),
                             version ? QStringLiteral("'Schemaversion %1'").arg(version) : QStringLiteral("NULL")));
        else
            db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
    }

    static QStringList indexes(engine::Database& db) {
        const QString sql = TestDb::onServer()
                                ? QStringLiteral("SELECT string_agg(indexname::text, ',' ORDER BY indexname) FROM "
                                                 "pg_indexes WHERE schemaname = '%1' AND tablename = "
                                                 "'Lieferanten' AND indexname LIKE 'LieferantenFirma%'")
                                      .arg(db.connection().schema())
                                : QStringLiteral("SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' "
                                                 "AND tbl_name = 'Lieferanten' AND name LIKE 'LieferantenFirma%'");
        return db.query(sql).value(0).value(0).toString().split(u',', Qt::SkipEmptyParts);
    }

    static int columnOf(engine::Recordset& rs, const char* name) {
        for (int c = 0; c < rs.fieldCount(); ++c)
            if (rs.column(c).name == QLatin1String(name))
                return c;
        return -1;
    }

    // The entry of that company, in a fresh recordset of `db`, made current.
    static std::unique_ptr<engine::Recordset> at(engine::Database& db, const QString& firma) {
        auto rs = db.openRecordset(QStringLiteral("Lieferanten"), engine::dbOptimistic);
        for (rs->moveFirst(); !rs->eof(); rs->moveNext())
            if (rs->value(columnOf(*rs, "Firma")).toString() == firma)
                return rs;
        throw std::runtime_error("no such entry");
    }

    // The table as the program before the one-time codes made it: without the field, at version 2.
    static void withoutOneTimeCodes(const TestDb& db) {
        suppliers::dropSearchIndex(*db.connect()); // it came later
        for (const char* name : {"Lieferanten", "LieferantenVerlauf"})
            db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN \"Einmalcode\"").arg(table(db, name)));
        if (TestDb::onServer())
            suppliers::createHistoryTable(*db.connect()); // its trigger without the field
        setVersion(db, 2);
    }

    // The table as the program before the kept password estimates made it: without the field, at version 6.
    static void withoutPasswordEstimates(const TestDb& db) {
        for (const char* name : {"Lieferanten", "LieferantenVerlauf"})
            db.exec(QStringLiteral("ALTER TABLE %1 DROP COLUMN \"Kennwortbewertung\"").arg(table(db, name)));
        if (TestDb::onServer())
            suppliers::createHistoryTable(*db.connect()); // its trigger without the field
        setVersion(db, 6);
    }

    // The search index's triggers as the program before version 8 wrote them: each field folded on its own.
    static void foldingEachFieldAlone(const TestDb& db) {
        auto c = db.connect();
        QStringList quoted, folded;
        for (const QString& f : suppliers::searchIndexFields(*c)) {
            quoted << engine::quoteIdentifier(f);
            folded << engine::sortFoldSql("NEW." + engine::quoteIdentifier(f));
        }
        const QString insert = QStringLiteral("INSERT INTO \"LieferantenSuche\" (rowid, %1) VALUES (NEW.\"ID\", %2);")
                                   .arg(quoted.join(", "), folded.join(", "));
        c->execute("DROP TRIGGER \"LieferantenSucheNeu\"");
        c->execute("DROP TRIGGER \"LieferantenSucheGeaendert\"");
        c->execute("CREATE TRIGGER \"LieferantenSucheNeu\" AFTER INSERT ON \"Lieferanten\" BEGIN " + insert + " END");
        c->execute("CREATE TRIGGER \"LieferantenSucheGeaendert\" AFTER UPDATE ON \"Lieferanten\" BEGIN DELETE FROM "
                   "\"LieferantenSuche\" WHERE rowid = OLD.\"ID\"; " +
                   insert + " END");
        setVersion(db, 7);
    }

    static QString messageOfEngine(const std::function<void()>& f) {
        try {
            f();
        } catch (const engine::EngineError& e) {
            return e.description();
        }
        return {};
    }

    static qsizetype oneTimeCodeAt() { return suppliers::versionFieldNames().indexOf(QStringLiteral("Einmalcode")); }

private slots:
    void initTestCase() {
        if (TestDb::onServer())
            LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void aTableMadeTodayIsAtTheLastStep() {
        TestDb db;
        auto c = db.connect();
        QCOMPARE(suppliers::storedSupplierSchema(*c), suppliers::supplierSchemaVersion);
        QCOMPARE(suppliers::supplierSchemaSteps().back().version, suppliers::supplierSchemaVersion);
        QCOMPARE(suppliers::upgradeSupplierSchema(*c), QStringList());
    }

    void anOlderTableIsBroughtUp_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("withoutHistory");
        QTest::addColumn<bool>("earlierSortIndex");
        QTest::addColumn<int>("stepsDone");
        QTest::newRow("from before the versions, without history") << 0 << true << true << 2;
        QTest::newRow("from before the versions, sorted the earlier way") << 0 << false << true << 1;
        QTest::newRow("from before the versions, with all it needs") << 0 << false << false << 0;
        QTest::newRow("the history, sorted the earlier way") << 1 << false << true << 1;
        // A file from before the one-time codes had no search index either.
        QTest::newRow("sorted as a dictionary, without one-time codes")
            << 2 << false << false << (TestDb::onServer() ? 1 : 2);
        // A file notices others' commits by itself; a server table gets the trigger that announces them.
        QTest::newRow("one-time codes, changes not announced") << 3 << false << false << (TestDb::onServer() ? 1 : 0);
        // A server cannot index what it cannot read; a file gets the index.
        QTest::newRow("who looked is recorded, no search index") << 5 << false << false << (TestDb::onServer() ? 0 : 1);
        QTest::newRow("search index, no kept password estimates") << 6 << false << false << 1;
        // Triggers that folded each field on its own made every open of the file slower.
        if (!TestDb::onServer())
            QTest::newRow("search triggers that fold each field alone") << 7 << false << false << 1;
    }
    void anOlderTableIsBroughtUp() {
        QFETCH(int, version);
        QFETCH(bool, withoutHistory);
        QFETCH(bool, earlierSortIndex);
        QFETCH(int, stepsDone);
        TestDb db{{"Übersee", "K1"}, {"Alpha", "K2"}};
        if (withoutHistory)
            db.exec(QStringLiteral("DROP TABLE %1").arg(table(db, "LieferantenVerlauf")) +
                    (TestDb::onServer() ? QStringLiteral(" CASCADE") : QString()));
        if (earlierSortIndex) {
            db.exec(QStringLiteral("DROP INDEX %1").arg(table(db, "LieferantenFirmaDin5007")));
            db.exec(QStringLiteral("CREATE INDEX \"LieferantenFirmaSort\" ON %1 (lower(\"Firma\"), \"ID\")")
                        .arg(table(db, "Lieferanten")));
        }
        if (version == 2)
            withoutOneTimeCodes(db);
        else
            setVersion(db, version);
        if (version == 3 && TestDb::onServer())
            db.exec(QStringLiteral("DROP TRIGGER \"LieferantenMelden\" ON %1").arg(table(db, "Lieferanten")));
        if (version == 5)
            suppliers::dropSearchIndex(*db.connect());
        if (version == 7)
            foldingEachFieldAlone(db);
        if (version == 6) {
            withoutPasswordEstimates(db);
            // A field the window does not show leaves the search index as it is: a large file is not indexed anew.
            if (!TestDb::onServer())
                db.exec("INSERT INTO \"LieferantenSuche\" (rowid, \"Firma\") VALUES (4711, 'markiert')");
        }

        auto c = db.connect();
        QCOMPARE(suppliers::upgradeSupplierSchema(*c).size(), stepsDone);
        QCOMPARE(suppliers::absentSupplierFields(*c), QStringList());
        QCOMPARE(suppliers::storedSupplierSchema(*c), suppliers::supplierSchemaVersion);
        QCOMPARE(indexes(*c), QStringList{suppliers::sortIndexName});
        QVERIFY(c->connection().hasTable(QStringLiteral("LieferantenVerlauf")));
        QVERIFY(engine::changeNotice::announced(c->connection(), QStringLiteral("Lieferanten")));
        QCOMPARE(suppliers::hasSearchIndex(*c), !TestDb::onServer());
        if (!TestDb::onServer()) {
            QVERIFY(c->query("SELECT sql FROM sqlite_master WHERE name = 'LieferantenSucheGeaendert'")
                        .value(0)
                        .value(0)
                        .toString()
                        .contains("json_array"));
            QVERIFY(!suppliers::rewriteSearchTriggers(*c)); // as the file keeps them, nothing to write again
        }
        if (version == 6 && !TestDb::onServer())
            QCOMPARE(db.scalar("SELECT count(*) FROM \"LieferantenSuche\" WHERE \"LieferantenSuche\" MATCH "
                               "'\"markiert\"'")
                         .toInt(),
                     1);
        if (TestDb::onServer())
            QVERIFY(engine::history::keptByServer(c->connection(), QStringLiteral("Lieferanten")));
        // The entries are untouched, and a change keeps its version as in a table made today.
        auto rs = at(*c, "Alpha");
        writeCurrent(*rs, {{columnOf(*rs, "KDNR"), QStringLiteral("K2-neu")}});
        QCOMPARE(c->query("SELECT count(*) FROM \"Lieferanten\"").value(0).value(0).toInt(), 2);
        QCOMPARE(c->query("SELECT \"KDNR\" FROM \"LieferantenVerlauf\"").value(0).value(0).toString(),
                 QStringLiteral("K2"));
        if (!TestDb::onServer()) // and the index follows it
            QCOMPARE(db.scalar("SELECT count(*) FROM \"LieferantenSuche\" WHERE \"LieferantenSuche\" MATCH "
                               "'\"k2-neu\"'")
                         .toInt(),
                     1);
        QCOMPARE(suppliers::upgradeSupplierSchema(*c), QStringList());
    }

    // A newer program's field is added to the table, its history and (on a server) the trigger that keeps it; a
    // save by this program, which does not know the field, keeps its value, even when the entry is renamed.
    void aNewerFieldSurvivesThisProgramsSave() {
        TestDb db{{"Alpha", "K1"}};
        {
            auto newer = db.connect();
            QCOMPARE(suppliers::upgradeSupplierSchema(*newer, laterSteps()), QStringList{"das Feld Zukunft"});
            QCOMPARE(suppliers::storedSupplierSchema(*newer), suppliers::supplierSchemaVersion + 1);
            auto rs = at(*newer, "Alpha");
            QVERIFY(columnOf(*rs, "Zukunft") >= 0);
            writeCurrent(*rs, {{columnOf(*rs, "Zukunft"), QStringLiteral("später")}});
        }
        auto older = db.connect();
        QCOMPARE(suppliers::upgradeSupplierSchema(*older), QStringList());
        QCOMPARE(suppliers::storedSupplierSchema(*older), suppliers::supplierSchemaVersion + 1);
        auto rs = at(*older, "Alpha");
        writeCurrent(*rs, {{columnOf(*rs, "Firma"), QStringLiteral("Alpha neu")}, {columnOf(*rs, "KDNR"), "K9"}});
        QCOMPARE(at(*older, "Alpha neu")->value(columnOf(*rs, "Zukunft")).toString(), QStringLiteral("später"));
        // The history keeps the field too, from either program.
        const auto kept = older->query("SELECT \"Zukunft\" FROM \"LieferantenVerlauf\" ORDER BY \"Version\"");
        QCOMPARE(kept.size(), 2);
        QVERIFY(kept[0][0].isNull());
        QCOMPARE(kept[1][0].toString(), QStringLiteral("später"));
    }

    // On a server whose fields are encrypted the new field is encrypted too, its key bound to the longer list; a
    // program without the company password changes nothing.
    void anEncryptedServerTableEncryptsTheNewField() {
        if (!TestDb::onServer())
            QSKIP("the program encrypts fields on a server only");
        const QString password = QStringLiteral("Tinte-Wal-Kiesel-81");
        TestDb db{{"Alpha", "K1"}};
        suppliers::encryptSupplierTable(*db.connect(), password);
        const auto unlocked = [&db, &password] {
            auto c = db.connect();
            if (!c->connection().unlock(QStringLiteral("Lieferanten"), password))
                throw std::runtime_error("the company password does not open the table");
            return c;
        };

        auto locked = db.connect();
        QCOMPARE(errorNumberOf([&] { suppliers::upgradeSupplierSchema(*locked, laterSteps()); }),
                 engine::ErrNotADatabase);
        QCOMPARE(suppliers::storedSupplierSchema(*locked), suppliers::supplierSchemaVersion);
        QCOMPARE(db.scalar("SELECT count(*) FROM information_schema.columns WHERE column_name = 'Zukunft' AND "
                           "table_schema = '" +
                           locked->connection().schema() + "'")
                     .toInt(),
                 0);

        {
            auto newer = unlocked();
            QCOMPARE(suppliers::upgradeSupplierSchema(*newer, laterSteps()).size(), 1);
            QCOMPARE(engine::readTeamKey(newer->connection(), "Lieferanten")->columns.value("Zukunft"), 40);
            auto rs = at(*newer, "Alpha");
            writeCurrent(*rs, {{columnOf(*rs, "Zukunft"), QStringLiteral("geheim")}});
        }
        QVERIFY(db.scalar("SELECT \"Zukunft\" FROM \"Lieferanten\"").toString().startsWith("v2:"));
        // This program, with the key as the newer one left it, renames the entry: the field is encrypted anew.
        auto older = unlocked();
        auto rs = at(*older, "Alpha");
        writeCurrent(*rs, {{columnOf(*rs, "Firma"), QStringLiteral("Alpha neu")}});
        QCOMPARE(at(*unlocked(), "Alpha neu")->value(columnOf(*rs, "Zukunft")).toString(), QStringLiteral("geheim"));
        QVERIFY(db.scalar("SELECT \"Zukunft\" FROM \"LieferantenVerlauf\" WHERE \"Zukunft\" IS NOT NULL")
                    .toString()
                    .startsWith("v2:"));
        // A new key from this program re-encrypts the field it does not know as well.
        suppliers::encryptSupplierTable(*unlocked(), password);
        QCOMPARE(at(*unlocked(), "Alpha neu")->value(columnOf(*rs, "Zukunft")).toString(), QStringLiteral("geheim"));
    }

    // A colleague who may not bring the table up works on with it as it is: every read gives the missing field as
    // empty, a new entry and a restore are written without it, and a value for it is refused rather than lost.
    void aTableWithoutTheOneTimeCodeFieldIsReadAndWritten() {
        TestDb db{{"Alpha", "K1", "anna", "geheim"}};
        withoutOneTimeCodes(db);
        auto c = db.connect();
        QCOMPARE(suppliers::absentSupplierFields(*c), QStringList{"Einmalcode"});
        QCOMPARE(suppliers::absentSupplierFields(*c, QStringLiteral("LieferantenVerlauf")), QStringList{"Einmalcode"});
        auto rs = at(*c, "Alpha");
        writeCurrent(*rs, {{columnOf(*rs, "KDNR"), QStringLiteral("K2")}});
        {
            suppliers::SupplierWriter writer(*c, false);
            QVariantList values{QVariant(), QStringLiteral("Beta")};
            while (values.size() < suppliers::versionFieldNames().size())
                values << QVariant();
            writer.insert(values);
            values[oneTimeCodeAt()] = QStringLiteral("JBSWY3DPEHPK3PXP");
            values[1] = QStringLiteral("Gamma");
            QVERIFY(messageOfEngine([&] { writer.insert(values); }).contains("„Einmalcode“ noch nicht"));
        }
        const auto entries = suppliers::allSupplierEntries(*c);
        QCOMPARE(entries.size(), size_t(2));
        for (const auto& entry : entries) {
            QCOMPARE(entry.values.size(), suppliers::versionFieldNames().size());
            QCOMPARE(entry.values[oneTimeCodeAt()], QString());
        }
        const auto versions = suppliers::entryVersions(*c, entries[0].id);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].values.value(1), QStringLiteral("Alpha"));
        QCOMPARE(suppliers::storedValues(*c, entries[0].id)->value(0), QStringLiteral("K2"));
        const qint64 restored = suppliers::restoreAsNewEntry(*c, versions[0].version);
        QCOMPARE(suppliers::storedValues(*c, restored)->value(0), QStringLiteral("K1"));

        // Its owner brings it up: the field is there, for the old entries empty (a file gets its search index too).
        QCOMPARE(suppliers::upgradeSupplierSchema(*c).size(), TestDb::onServer() ? 1 : 2);
        QCOMPARE(suppliers::absentSupplierFields(*c), QStringList());
        QCOMPARE(suppliers::allSupplierEntries(*c).size(), size_t(3));
    }

    // A table without the kept password estimates takes new entries with an estimate as well: it is dropped,
    // and the report works it out for them.
    void aTableWithoutThePasswordEstimatesTakesEntriesWithOne() {
        TestDb db{{"Alpha", "K1"}};
        withoutPasswordEstimates(db);
        auto c = db.connect();
        QCOMPARE(suppliers::absentSupplierFields(*c), QStringList{"Kennwortbewertung"});
        QVariantList values{QVariant(), QStringLiteral("Beta"), QVariant(), QStringLiteral("geheim")};
        while (values.size() < suppliers::versionFieldNames().size())
            values << QVariant();
        values[suppliers::versionFieldNames().indexOf("Kennwortbewertung")] = QStringLiteral("0:abc");
        suppliers::SupplierWriter(*c, false).insert(values);
        QCOMPARE(db.scalar("SELECT \"Kennwort\" FROM \"Lieferanten\" WHERE \"Firma\" = 'Beta'").toString(),
                 QStringLiteral("geheim"));
    }

    // An encrypted server table from before a field gets the field encrypted, bound to its key: the one-time
    // codes' secret, and the kept password estimate, which tells how weak a password is.
    void anEncryptedServerTableGetsTheNewFieldEncrypted_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("one-time codes") << "Einmalcode"
                                        << "JBSWY3DPEHPK3PXP";
        QTest::newRow("kept password estimates") << "Kennwortbewertung"
                                                 << "1:abc";
    }
    void anEncryptedServerTableGetsTheNewFieldEncrypted() {
        if (!TestDb::onServer())
            QSKIP("the program encrypts fields on a server only");
        QFETCH(QString, field);
        QFETCH(QString, value);
        const QString password = QStringLiteral("Tinte-Wal-Kiesel-81");
        TestDb db{{"Alpha", "K1"}};
        if (field == "Einmalcode")
            withoutOneTimeCodes(db);
        else
            withoutPasswordEstimates(db);
        suppliers::encryptSupplierTable(*db.connect(), password);
        auto c = db.connect();
        QVERIFY(c->connection().unlock(QStringLiteral("Lieferanten"), password));
        QCOMPARE(suppliers::upgradeSupplierSchema(*c).size(), 1);
        QVERIFY(engine::readTeamKey(c->connection(), "Lieferanten")->columns.contains(field));
        auto rs = at(*c, "Alpha");
        writeCurrent(*rs, {{columnOf(*rs, qPrintable(field)), value}});
        QVERIFY(
            db.scalar(QStringLiteral("SELECT \"%1\" FROM \"Lieferanten\"").arg(field)).toString().startsWith("v2:"));
        QCOMPARE(suppliers::allSupplierEntries(*c)[0].values[suppliers::versionFieldNames().indexOf(field)], value);
    }
};

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
