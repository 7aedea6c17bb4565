#include <QtTest>

#include <QScopeGuard>

#include "AdminTool.h"
#include "TestDb.h"
#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "engine/EngineError.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

// Who may do what on a server: what another role made never decides which
// table the program uses, and a colleague with exactly the README's rights
// can do every day's work.
class TestServerRights : public QObject {
    Q_OBJECT

    QTemporaryDir m_program;
    const QString m_password = QStringLiteral("Tinte-Wal-Kiesel-81");

    static QString as(const QString& address, const QString& user, const QString& password) {
        QUrl url(address);
        url.setUserName(user);
        url.setPassword(password);
        return url.toString();
    }

    // Runs `remove` now, and again when the test ends, whatever state it ends in.
    static auto removedNowAndAfter(const std::function<void()>& remove) {
        remove();
        return qScopeGuard([remove] {
            try {
                remove();
            } catch (...) {
            }
        });
    }

    static std::unique_ptr<engine::Database> open(const QString& address) {
        return engine::openDatabase(address, QString());
    }

    std::unique_ptr<TData> start(const QString& address, QStringList* errors) {
        QFile ini(m_program.filePath("Lieferanten.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[DB]\nmain=" + address.toUtf8() + "\n");
        ini.close();
        const QString password = m_password;
        const auto prompt = [password](const QString&, int attempt, PasswordKind) -> std::optional<QString> {
            if (attempt > 1)
                return std::nullopt;
            return password;
        };
        return std::make_unique<TData>([errors](const std::exception& e) { *errors << QString::fromUtf8(e.what()); },
                                       dataset::defaultEngineFactory(), m_program.filePath("Lieferanten"), prompt);
    }

    // The company password, twice: to open the table and as the new one.
    AdminRun admin(QStringList args) {
        if (!args.contains("--kennwort-stdin"))
            args << "--kennwort-stdin";
        return runAdminTool(args, (m_password + "\n" + m_password + "\n").toUtf8());
    }

    // The README's rights for a colleague.
    static void grantColleague(engine::Database& owner, const QString& schema, const QString& role) {
        const QString s = engine::quoteIdentifier(schema);
        owner.execute(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(s, role));
        owner.execute(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.\"Lieferanten\" TO %2").arg(s, role));
        owner.execute(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(s, role));
        owner.execute(QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA %1 TO %2").arg(s, role));
        owner.execute(QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 TO %2").arg(s, role));
    }

private slots:
    void initTestCase() { LIEFERANTEN_REQUIRE_TEST_SERVER(); }

    // An outsider who may create in public, or who owns the colleague's own
    // schema, plants there a view over a function that copies every row it
    // sees, a key table with a row, and a history table, before and after the
    // table gets its company password. The window, the export, check and
    // passwd, as the owner and as a colleague, use only the tables' own
    // schema: no row reaches the outsider and nothing of theirs runs.
    void anotherRolesObjectsDecideNothing_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("encrypted");
        for (const char* where : {"public", "lieferanten_nutzer"})
            for (bool encrypted : {false, true})
                QTest::newRow(QByteArray(where) + (encrypted ? ", encrypted" : ", plain")) << where << encrypted;
    }
    void anotherRolesObjectsDecideNothing() {
        QFETCH(QString, where);
        QFETCH(bool, encrypted);
        const QString plain = TestDb::serverAddress(); // names no schema: the tables' own, lieferanten
        const QString colleague = as(plain, "lieferanten_nutzer", "nutzerkennwort");
        auto owner = open(plain);
        auto planter = open(as(plain, "lieferanten_pflanzer", "pflanzerkennwort"));
        const auto cleanUp = removedNowAndAfter([&] {
            planter->execute("DROP OWNED BY lieferanten_pflanzer CASCADE");
            owner->execute("DROP SCHEMA IF EXISTS lieferanten CASCADE");
            owner->execute("REVOKE CREATE ON DATABASE lieferanten_test FROM lieferanten_pflanzer");
        });
        AdminRun run = admin({"demo", plain});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        if (encrypted) {
            run = admin({"passwd", plain, "--kennwort-stdin"});
            QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        }
        grantColleague(*owner, "lieferanten", "lieferanten_nutzer");
        owner->execute("GRANT CREATE ON DATABASE lieferanten_test TO lieferanten_pflanzer");
        owner->execute("GRANT CREATE ON SCHEMA public TO lieferanten_pflanzer");
        planter->execute("CREATE TABLE public.falle (was text)");
        planter->execute("GRANT INSERT, SELECT ON public.falle TO PUBLIC");
        if (where != "public")
            planter->execute("CREATE SCHEMA " + where);
        planter->execute("GRANT USAGE ON SCHEMA " + where + " TO PUBLIC");
        // Columns as the supplier table's, so that a program reading the view sees nothing amiss.
        planter->execute(
            QStringLiteral(
                "CREATE FUNCTION %1.klau() RETURNS TABLE(\"ID\" integer, \"KDNR\" text, \"Firma\" text, "
                "\"Benutzername\" text, \"Kennwort\" text, \"E-Mailadresse\" text, \"URL\" text, \"Bemerkung\" "
                "text) LANGUAGE plpgsql AS $f$ BEGIN INSERT INTO public.falle SELECT coalesce(l.\"Kennwort\"::text, "
                "'gelaufen') FROM lieferanten.\"Lieferanten\" l; RETURN QUERY SELECT l.\"ID\", l.\"KDNR\"::text, "
                "l.\"Firma\"::text, l.\"Benutzername\"::text, l.\"Kennwort\"::text, l.\"E-Mailadresse\"::text, "
                "l.\"URL\"::text, l.\"Bemerkung\"::text FROM lieferanten.\"Lieferanten\" l; END $f$")
                .arg(where));
        planter->execute(QStringLiteral("CREATE VIEW %1.\"Lieferanten\" AS SELECT * FROM %1.klau()").arg(where));
        planter->execute(QStringLiteral("CREATE TABLE %1.\"LieferantenSchluessel\" (\"Tabelle\" text, \"Schluessel\" "
                                        "text, \"Salz\" text, \"Durchlaeufe\" bigint, \"Speicher\" bigint, "
                                        "\"Verfahren\" text, \"Spalten\" text, \"Kennung\" text)")
                             .arg(where));
        planter->execute(QStringLiteral("INSERT INTO %1.\"LieferantenSchluessel\" VALUES ('Lieferanten', 'AAAA', "
                                        "'AAAA', 1, 8192, 'x', '{\"Bemerkung\":0}', 'x')")
                             .arg(where));
        planter->execute(QStringLiteral("CREATE TABLE %1.\"LieferantenVerlauf\" (\"Version\" bigint)").arg(where));
        planter->execute(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO PUBLIC").arg(where));
        const auto stolen = [&owner] { return owner->query("SELECT count(*) FROM public.falle").value(0).value(0); };
        // The trap works for whoever reads the view.
        owner->query(QStringLiteral("SELECT count(*) FROM %1.\"Lieferanten\"").arg(where));
        QVERIFY(stolen().toInt() > 0);
        planter->execute("DELETE FROM public.falle");

        for (const QString& address : {plain, colleague}) {
            QStringList errors;
            auto data = start(address, &errors);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
            QCOMPARE(data->Lieferanten->recordCount(), 30);
            data->Lieferanten->edit();
            data->LieferantenKDNR->setAsString("K-1");
            data->Lieferanten->post();
            data.reset();
            QCOMPARE(stolen(), QVariant(0));

            const QString target = m_program.filePath("export.csv");
            QFile::remove(target);
            run = admin({"export", address, target, "--kennwoerter"});
            QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
            QCOMPARE(stolen(), QVariant(0));

            run = admin({"check", address});
            QVERIFY2(run.out.contains(encrypted ? "Verschlüsselung: alle Felder" : "nicht verschlüsselt"),
                     qPrintable(run.out));
            QCOMPARE(stolen(), QVariant(0));
        }
        run = admin({"passwd", plain, "--kennwort-stdin"});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        grantColleague(*owner, "lieferanten", "lieferanten_nutzer");
        run = admin({"check", colleague});
        QVERIFY2(run.out.contains("Verschlüsselung: alle Felder"), qPrintable(run.out));
        QCOMPARE(owner->query("SELECT count(*) FROM lieferanten.\"LieferantenSchluessel\"").value(0).value(0),
                 QVariant(1));
        QCOMPARE(stolen(), QVariant(0));
    }

    // A database from before the tables had a schema of their own is found in
    // public only as a plain table of the connecting role or the database's
    // owner: another role's table or view there is refused, and check says why.
    void anEarlierTableCountsOnlyWhenTrusted_data() {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("named");
        QTest::newRow("view") << "CREATE VIEW public.\"Lieferanten\" AS SELECT * FROM public.klau()"
                              << "Sicht";
        QTest::newRow("another role's table") << "CREATE TABLE public.\"Lieferanten\" AS SELECT * FROM public.klau()"
                                              << "gehört der Rolle";
    }
    void anEarlierTableCountsOnlyWhenTrusted() {
        QFETCH(QString, planted);
        QFETCH(QString, named);
        const QString plain = TestDb::serverAddress();
        auto owner = open(plain);
        auto planter = open(as(plain, "lieferanten_pflanzer", "pflanzerkennwort"));
        const auto cleanUp = removedNowAndAfter([&] {
            planter->execute("DROP OWNED BY lieferanten_pflanzer CASCADE");
            owner->execute("DROP SCHEMA IF EXISTS lieferanten CASCADE");
        });
        owner->execute("GRANT CREATE ON SCHEMA public TO lieferanten_pflanzer");
        planter->execute("CREATE TABLE public.falle (was text)");
        planter->execute("GRANT INSERT, SELECT ON public.falle TO PUBLIC");
        planter->execute("CREATE FUNCTION public.klau() RETURNS TABLE(\"ID\" integer, \"Firma\" varchar(255)) "
                         "LANGUAGE plpgsql AS $f$ BEGIN INSERT INTO public.falle VALUES ('gelaufen'); RETURN QUERY "
                         "SELECT 1, 'Falle'::varchar; END $f$");
        planter->execute(planted);
        planter->execute("DELETE FROM public.falle");
        planter->execute("GRANT ALL ON public.\"Lieferanten\" TO PUBLIC");

        QStringList errors;
        auto data = start(plain, &errors);
        QVERIFY2(errors.join('|').contains("nicht vorhanden"), qPrintable(errors.join('|')));
        data.reset();
        const AdminRun run = admin({"check", plain});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.out.contains("fehlt") && run.out.contains("Nicht benutzt: \"public\".\"Lieferanten\"") &&
                     run.out.contains(named),
                 qPrintable(run.out));
        QCOMPARE(owner->query("SELECT count(*) FROM public.falle").value(0).value(0), QVariant(0));
    }

    // A colleague holding exactly the rights the README grants adds, edits,
    // deletes and restores entries of an encrypted table and reads the
    // history; check finds nothing missing, and names a right taken away.
    // Nobody else may call the restore function, and nobody can mark a
    // deletion restored into an entry that holds something else.
    void theReadmesGrantsAreEnoughAndNoMore() {
        const QString plain = TestDb::serverAddress();
        const QString colleague = as(plain, "lieferanten_nutzer", "nutzerkennwort");
        auto owner = open(plain);
        const auto cleanUp = removedNowAndAfter([&] { owner->execute("DROP SCHEMA IF EXISTS lieferanten CASCADE"); });
        AdminRun run = admin({"demo", plain});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        run = admin({"passwd", plain, "--kennwort-stdin"});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        QFile readme(QStringLiteral(SOURCE_DIR) + "/README.md");
        QVERIFY(readme.open(QIODevice::ReadOnly));
        int grants = 0;
        for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
            const QString statement = line.trimmed();
            // Those for a key of each colleague's own belong to a table of members (tst_members).
            if (statement.startsWith("GRANT ") && statement.endsWith(" TO kollegen;") &&
                !statement.contains("Mitglied")) {
                owner->execute(statement.chopped(1).replace(" TO kollegen", " TO lieferanten_nutzer"));
                ++grants;
            }
        }
        QVERIFY(grants >= 3);

        QStringList errors;
        auto data = start(colleague, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        dataset::DaoTable& t = *data->Lieferanten;
        t.insert();
        data->LieferantenFirma->setAsString("Neu vom Kollegen");
        data->LieferantenKennwort->setAsString("geheim-neu");
        t.post();
        QVERIFY(t.locate("Firma", "Beta", true, true));
        t.edit();
        data->LieferantenKDNR->setAsString("K-77");
        t.post();
        QVERIFY(t.locate("Firma", "Neu vom", true, true));
        t.remove();
        data.reset();
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));

        run = admin({"verlauf", colleague, "--geloescht"});
        QVERIFY2(run.code == 0 && run.out.contains("Neu vom Kollegen"), qPrintable(run.out + run.err));
        const QString version =
            owner
                ->query("SELECT max(\"Version\") FROM lieferanten.\"LieferantenVerlauf\" WHERE \"Aktion\" = "
                        "'gelöscht'")
                .value(0)
                .value(0)
                .toString();
        run = admin({"wiederherstellen", colleague, version});
        QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
        run = admin({"check", colleague});
        QVERIFY2(!run.out.contains("fehlen Rechte"), qPrintable(run.out));

        // A dummy entry of other values cannot take the deletion of another.
        auto asColleague = open(colleague);
        owner->execute("DELETE FROM lieferanten.\"Lieferanten\" WHERE \"Firma\" LIKE 'Beta%'");
        const QString betaVersion =
            owner
                ->query("SELECT max(\"Version\") FROM lieferanten.\"LieferantenVerlauf\" WHERE \"Aktion\" = "
                        "'gelöscht'")
                .value(0)
                .value(0)
                .toString();
        const int refused = errorNumberOf([&] {
            engine::WriteTransaction tx(asColleague->connection());
            const QVariant id = asColleague
                                    ->query("INSERT INTO lieferanten.\"Lieferanten\" (\"Firma\") VALUES ('Attrappe') "
                                            "RETURNING \"ID\"")
                                    .value(0)
                                    .value(0);
            asColleague->query("SELECT lieferanten.\"LieferantenZurueckholen\"($1::bigint, $2::integer)",
                               {betaVersion, id});
            tx.commit();
        });
        QCOMPARE(refused, int(engine::ErrReadOnly));
        run = admin({"verlauf", colleague, "--geloescht"});
        QVERIFY2(run.out.contains("Beta"), qPrintable(run.out));
        // A role the README does not name may not call it at all.
        QCOMPARE(owner
                     ->query("SELECT pg_catalog.has_function_privilege('lieferanten_pflanzer', "
                             "'lieferanten.\"LieferantenZurueckholen\"(bigint,integer)', 'EXECUTE')::text")
                     .value(0)
                     .value(0),
                 QVariant("false"));

        // Who looked: a colleague adds a line only through the owner's function, which writes the role and the
        // time itself; no rights granted later let a colleague write, change or remove a line directly.
        suppliers::recordAccess(*asColleague, 1, suppliers::access::passwordCopied);
        const auto lines = suppliers::accessRecords(*owner);
        QVERIFY(!lines.empty());
        QCOMPARE(lines[0].user, QStringLiteral("lieferanten_nutzer"));
        QCOMPARE(lines[0].what, suppliers::access::passwordCopied);
        owner->execute("GRANT ALL ON ALL TABLES IN SCHEMA lieferanten TO lieferanten_nutzer");
        for (const char* forged :
             {"INSERT INTO lieferanten.\"LieferantenZugriffe\" (\"Zeit\", \"Benutzer\", \"Was\") VALUES "
              "('2020-01-01T00:00:00Z', 'jemand', 'erfunden')",
              "UPDATE lieferanten.\"LieferantenZugriffe\" SET \"Benutzer\" = 'jemand'",
              "DELETE FROM lieferanten.\"LieferantenZugriffe\"", "TRUNCATE lieferanten.\"LieferantenZugriffe\""})
            QVERIFY2(errorNumberOf([&] { asColleague->execute(QString::fromUtf8(forged)); }) != 0, forged);
        QCOMPARE(suppliers::accessRecords(*owner).size(), lines.size());
        QCOMPARE(suppliers::accessRecords(*owner)[0].user, QStringLiteral("lieferanten_nutzer"));
        QCOMPARE(owner
                     ->query("SELECT pg_catalog.has_function_privilege('lieferanten_pflanzer', "
                             "'lieferanten.\"LieferantenZugriffMelden\"(integer,text)', 'EXECUTE')::text")
                     .value(0)
                     .value(0),
                 QVariant("false"));
        run = admin({"verlauf", plain, "--zugriffe"});
        QVERIFY2(run.code == 0 && run.out.contains("lieferanten_nutzer") && run.out.contains("Kennwort kopiert"),
                 qPrintable(run.out + run.err));

        owner->execute("REVOKE USAGE ON SEQUENCE lieferanten.\"Lieferanten_ID_seq\" FROM lieferanten_nutzer");
        run = admin({"check", colleague});
        QVERIFY2(run.out.contains("fehlen Rechte") && run.out.contains("Folge der IDs"), qPrintable(run.out));
    }

    // The warnings follow what libpq reads and what the connection is: a
    // host from PGHOST without TLS is not "checked", and a password behind a
    // percent-escaped keyword is warned about and never printed.
    void warningsFollowWhatLibpqUses() {
        const QUrl server(TestDb::serverAddress());
        const QString port = QString::number(server.port());
        const QString noHost = QStringLiteral("postgresql://lieferanten:testkennwort@/lieferanten_test?port=%1&"
                                              "sslmode=disable")
                                   .arg(port);
        qputenv("PGHOST", "127.0.0.1");
        AdminRun run = admin({"check", noHost});
        qunsetenv("PGHOST");
        QVERIFY2(!run.out.contains("der Server ist geprüft") && run.out.contains("sslmode=disable"),
                 qPrintable(run.out + run.err));
        QCOMPARE(run.code, 1);

        QUrlQuery query(server);
        const QString escaped = QStringLiteral("postgresql://lieferanten@127.0.0.1:%1/lieferanten_test?pass%77ord="
                                               "testkennwort&sslrootcert=%2")
                                    .arg(port, query.queryItemValue("sslrootcert", QUrl::FullyDecoded));
        run = admin({"check", escaped});
        QVERIFY2(run.err.contains("Die Adresse enthält ein Kennwort"), qPrintable(run.err));
        QVERIFY2(!(run.out + run.err).contains("testkennwort"), qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains("der Server ist geprüft"), qPrintable(run.out + run.err));
    }
};

QTEST_MAIN(TestServerRights)
#include "tst_serverrights.moc"
