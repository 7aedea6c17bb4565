#include <QtTest>

#include <csignal>

#include "Boxes.h"
#include "HalfWay.h"
#include "OwnServer.h"
#include "TestDb.h"
#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "engine/Connection.h"
#include "engine/EngineError.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierWriter.h"
#include "window/ObjectNames.h"
#include "window/Tfmain.h"

// The supplier table on a server where each colleague holds the key sealed to
// a key pair of their own: the owner sets it up from the company password, a
// colleague asks and is let in after comparing the key's fingerprint, works,
// changes their own password, and is removed with a new key that their old
// one does not open; a key swapped on the server is caught; removing is all
// or nothing.
class TestMembers : public QObject {
    Q_OBJECT

    const QString m_company = QStringLiteral("Tinte-Wal-Kiesel-81");
    const QString m_owners = QStringLiteral("Leuchtturm-Hafer-Zange-42");
    const QString m_annas = QStringLiteral("Gießkanne-Morgen-Fjord-17");

    struct Run {
        int code;
        QString out;
    };

    static Run admin(const QStringList& args, const QStringList& lines = {}) {
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), lines.isEmpty() ? args : args + QStringList{"--kennwort-stdin"});
        for (const QString& line : lines)
            p.write(line.toUtf8() + "\n");
        p.closeWriteChannel();
        p.waitForFinished(300000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError())};
    }

    static QString as(const QString& address, const QString& user, const QString& password) {
        QUrl url(address);
        url.setUserName(user);
        url.setPassword(password);
        return url.toString();
    }
    static QString colleague(const TestDb& db) { return as(db.path(), "lieferanten_nutzer", "nutzerkennwort"); }

    // Exactly the rights the README gives a colleague, in the test's schema.
    static void grantColleague(engine::Database& owner, const QString& schema) {
        QFile readme(QStringLiteral(SOURCE_DIR) + "/README.md");
        QVERIFY(readme.open(QIODevice::ReadOnly));
        int grants = 0;
        for (const QString& line : QString::fromUtf8(readme.readAll()).split('\n')) {
            QString statement = line.trimmed();
            if (!statement.startsWith("GRANT ") || !statement.endsWith(" TO kollegen;"))
                continue;
            statement.chop(1);
            statement.replace(" TO kollegen", " TO lieferanten_nutzer")
                .replace("lieferanten.\"", engine::quoteIdentifier(schema) + ".\"")
                .replace("SCHEMA lieferanten", "SCHEMA " + engine::quoteIdentifier(schema));
            owner.execute(statement);
            ++grants;
        }
        QVERIFY(grants >= 8);
    }

    static QString password(engine::Database& db, qint64 id) { return suppliers::storedValues(db, id)->value(3); }

    // A table of two entries with its company password, turned into one of members with the owner in.
    void setUpMembers(const TestDb& db) {
        Run r = admin({"passwd", db.path()}, {m_company});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        r = admin({"mitglied", "einrichten", db.path()}, {m_company, m_owners});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        grantColleague(*db.connect(), db.schema());
    }

    // Anna asks with her own password and the owner lets her in with the fingerprint her screen showed.
    void letAnnaIn(const TestDb& db) {
        const Run asked = admin({"mitglied", "anfragen", colleague(db)}, {m_annas});
        QVERIFY2(asked.code == 0, qPrintable(asked.out));
        const QString fingerprint = fingerprintIn(asked.out);
        const Run in = admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", fingerprint}, {m_owners});
        QVERIFY2(in.code == 0, qPrintable(in.out));
    }

    static QString fingerprintIn(const QString& text) {
        static const QRegularExpression groups(QStringLiteral("[0-9A-F]{4}(-[0-9A-F]{4}){4}"));
        return groups.match(text).captured(0);
    }

    static std::unique_ptr<engine::Database> opened(const QString& address, const QString& password) {
        auto db = engine::openDatabase(address, QString());
        if (!db->connection().unlock("Lieferanten", password))
            throw std::runtime_error("the password does not open the table");
        return db;
    }

    QTemporaryDir m_program;

    struct Started {
        std::unique_ptr<TData> data;
        QStringList errors;
        QList<PasswordKind> asked;
    };

    // The program started on `address`; the password boxes answered with `answers` in turn.
    std::unique_ptr<Started> start(const QString& address, const QStringList& answers) {
        QFile ini(m_program.filePath("Lieferanten.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[DB]\nmain=" + address.toUtf8() + "\n");
        ini.close();
        auto s = std::make_unique<Started>();
        Started* started = s.get();
        const auto prompt = [started, answers](const QString&, int, PasswordKind kind) -> std::optional<QString> {
            started->asked << kind;
            if (started->asked.size() > answers.size())
                return std::nullopt;
            return answers[started->asked.size() - 1];
        };
        s->data = std::make_unique<TData>(
            [started](const std::exception& e) { started->errors << QString::fromUtf8(e.what()); },
            dataset::defaultEngineFactory(), m_program.filePath("Lieferanten"), prompt);
        return s;
    }

private slots:
    void initTestCase() {
        LIEFERANTEN_REQUIRE_TEST_SERVER();
        qputenv("LIEFERANTEN_TEST_BACKEND", "server");
    }

    void aColleaguesWholeLife() {
        TestDb db{{"Alpha", "K-4711", "anna.alpha", "Geheim-Alpha-1", "a@alpha.example", "alpha.example", "Notiz A"},
                  {"Beta", "K-4712", "bernd.beta", "Geheim-Beta-2"}};
        setUpMembers(db);
        // The company password opens nothing any more; the owner's own password does.
        {
            auto owner = db.connect();
            QVERIFY(!owner->connection().unlock("Lieferanten", m_company));
            QVERIFY(owner->connection().unlock("Lieferanten", m_owners));
            QCOMPARE(password(*owner, 1), QStringLiteral("Geheim-Alpha-1"));
        }

        // Anna asks; until she is let in, her password opens nothing and she is listed as waiting.
        const Run asked = admin({"mitglied", "anfragen", colleague(db)}, {m_annas});
        QVERIFY2(asked.code == 0, qPrintable(asked.out));
        const QString fingerprint = fingerprintIn(asked.out);
        QVERIFY2(!fingerprint.isEmpty(), qPrintable(asked.out));
        QVERIFY(admin({"mitglied", "liste", db.path()})
                    .out.contains("lieferanten_nutzer\t" + fingerprint + "\twartet seit"));
        QVERIFY(!engine::openDatabase(colleague(db), QString())->connection().unlock("Lieferanten", m_annas));
        QTemporaryDir out;
        const Run waiting = admin({"export", colleague(db), out.filePath("a.csv")}, {m_annas});
        QVERIFY2(waiting.code != 0 && waiting.out.contains("wartet noch auf die Freigabe"), qPrintable(waiting.out));

        // Without a terminal to confirm it on, the fingerprint she saw must be given.
        const Run unconfirmed = admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer"}, {m_owners});
        QVERIFY2(unconfirmed.code != 0 && unconfirmed.out.contains("Ohne Terminal die Kennung"),
                 qPrintable(unconfirmed.out));
        // A fingerprint that is not the one she saw lets nobody in.
        const Run wrong =
            admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", "0000-0000-0000-0000-0000"}, {m_owners});
        QVERIFY2(wrong.code != 0 && wrong.out.contains("ausgetauscht"), qPrintable(wrong.out));
        const Run in = admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", fingerprint}, {m_owners});
        QVERIFY2(in.code == 0, qPrintable(in.out));
        QVERIFY(admin({"mitglied", "liste", db.path()})
                    .out.contains("lieferanten_nutzer\t" + fingerprint + "\tMitglied seit"));

        // She works with her own password: reads, writes, and her entry is the owner's to read.
        auto anna = opened(colleague(db), m_annas);
        QCOMPARE(password(*anna, 2), QStringLiteral("Geheim-Beta-2"));
        QVariantList values(suppliers::supplierFieldNames(false).size());
        values[0] = "Gamma";
        values[3] = "Geheim-Gamma-3";
        qint64 gamma = 0;
        {
            engine::WriteTransaction tx(anna->connection());
            gamma = suppliers::SupplierWriter(*anna, false).insert(values);
            tx.commit();
        }
        QCOMPARE(password(*opened(db.path(), m_owners), gamma), QStringLiteral("Geheim-Gamma-3"));

        // check, as her, finds every right she needs, and names one taken away.
        QVERIFY2(!admin({"check", colleague(db)}).out.contains("fehlen Rechte"),
                 qPrintable(admin({"check", colleague(db)}).out));
        db.connect()->execute(QStringLiteral("REVOKE EXECUTE ON FUNCTION %1.\"LieferantenMitgliedKennwort\"(text, "
                                             "text, bigint, bigint) FROM lieferanten_nutzer")
                                  .arg(engine::quoteIdentifier(db.schema())));
        const Run lacking = admin({"check", colleague(db)});
        QVERIFY2(lacking.out.contains("fehlen Rechte") && lacking.out.contains("LieferantenMitgliedKennwort"),
                 qPrintable(lacking.out));
        grantColleague(*db.connect(), db.schema());

        // Her own new password: the old one opens no more, nobody else notices.
        const QString annasNew = QStringLiteral("Schaukel-Nebel-Trompete-58");
        const Run changed = admin({"mitglied", "kennwort", colleague(db)}, {m_annas, annasNew});
        QVERIFY2(changed.code == 0, qPrintable(changed.out));
        QVERIFY(!engine::openDatabase(colleague(db), QString())->connection().unlock("Lieferanten", m_annas));
        QCOMPARE(password(*opened(colleague(db), annasNew), 1), QStringLiteral("Geheim-Alpha-1"));

        // Removed: a new key for everything. Her password opens nothing, her program's old key writes nothing,
        // and a value written after does not open with it; the owner reads every entry as before.
        const std::shared_ptr<const engine::FieldCipher> annasOldKey = anna->connection().cipher("Lieferanten");
        auto ownersWindow = opened(db.path(), m_owners); // a program of a member who stays, open meanwhile
        const Run removed = admin({"mitglied", "entfernen", db.path(), "lieferanten_nutzer"}, {m_owners});
        QVERIFY2(removed.code == 0, qPrintable(removed.out));
        QVERIFY(!admin({"mitglied", "liste", db.path()}).out.contains("lieferanten_nutzer"));
        QVERIFY(!engine::openDatabase(colleague(db), QString())->connection().unlock("Lieferanten", annasNew));
        values[0] = "Delta";
        try {
            engine::WriteTransaction tx(anna->connection());
            suppliers::SupplierWriter(*anna, false).insert(values);
            QFAIL("a write under the old key went through");
        } catch (const engine::EngineError& e) {
            QVERIFY2(QString(e.description()).contains("keinen Zugang mehr"), qPrintable(e.description()));
        }
        // A member who stays is asked once for the own password, and the save goes through.
        try {
            engine::WriteTransaction tx(ownersWindow->connection());
            suppliers::SupplierWriter(*ownersWindow, false).insert(values);
            QFAIL("a write under the old key went through");
        } catch (const engine::EngineError& e) {
            QCOMPARE(e.number(), int(engine::ErrKeyChanged));
            QVERIFY2(QString(e.description()).contains("Ihrem eigenen Kennwort"), qPrintable(e.description()));
        }
        QVERIFY(ownersWindow->connection().unlock("Lieferanten", m_owners));
        {
            engine::WriteTransaction tx(ownersWindow->connection());
            suppliers::SupplierWriter(*ownersWindow, false).insert(values);
            tx.commit();
        }
        auto owner = opened(db.path(), m_owners);
        for (const auto& [id, plain] :
             {std::pair<qint64, QString>{1, "Geheim-Alpha-1"}, {2, "Geheim-Beta-2"}, {gamma, "Geheim-Gamma-3"}})
            QCOMPARE(password(*owner, id), plain);
        const QString stored =
            owner->query("SELECT \"Kennwort\" FROM \"Lieferanten\" WHERE \"ID\" = 1").value(0).value(0).toString();
        QVERIFY(!annasOldKey->decrypt(stored, 1, "Kennwort", "Alpha"));
        QVERIFY(owner->connection().cipher("Lieferanten")->decrypt(stored, 1, "Kennwort", "Alpha"));

        // And back to one company password for all, the entries as they are.
        const QString company = QStringLiteral("Kompass-Distel-Wolke-93");
        const Run back = admin({"mitglied", "aufheben", db.path()}, {m_owners, company});
        QVERIFY2(back.code == 0, qPrintable(back.out));
        QCOMPARE(password(*opened(db.path(), company), 2), QStringLiteral("Geheim-Beta-2"));
        QVERIFY(admin({"mitglied", "liste", db.path()}).out.contains("noch keine Mitglieder"));
    }

    // The program of a colleague without a key asks for an own password and asks to join, with the key's
    // fingerprint; until let in, it says so; then it opens with the own password, and three wrong ones are said.
    void theProgramAsksToJoinAndThenOpens() {
        TestDb db{{"Alpha", "K-4711", "anna.alpha", "Geheim-Alpha-1"}};
        setUpMembers(db);
        auto first = start(colleague(db), {m_annas});
        QCOMPARE(first->asked, QList<PasswordKind>{PasswordKind::NewOwn});
        QVERIFY(!first->data->Lieferanten->active());
        QCOMPARE(first->errors.size(), 1);
        const QString fingerprint = fingerprintIn(first->errors[0]);
        QVERIFY2(!fingerprint.isEmpty() && first->errors[0].contains("gebeten"), qPrintable(first->errors[0]));
        QVERIFY(admin({"mitglied", "liste", db.path()}).out.contains("lieferanten_nutzer\t" + fingerprint));

        auto waiting = start(colleague(db), {});
        QVERIFY(waiting->asked.isEmpty());
        QCOMPARE(waiting->errors.size(), 1);
        QVERIFY2(waiting->errors[0].contains("warten noch") && waiting->errors[0].contains(fingerprint),
                 qPrintable(waiting->errors[0]));

        const Run in = admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", fingerprint}, {m_owners});
        QVERIFY2(in.code == 0, qPrintable(in.out));
        auto opened = start(colleague(db), {"falsch", m_annas});
        QCOMPARE(opened->asked, (QList<PasswordKind>{PasswordKind::Own, PasswordKind::Own}));
        QVERIFY2(opened->errors.isEmpty(), qPrintable(opened->errors.join('|')));
        QVERIFY(opened->data->Lieferanten->active());
        QCOMPARE(opened->data->LieferantenKennwort->asString(), QStringLiteral("Geheim-Alpha-1"));

        auto wrong = start(colleague(db), {"falsch", "falsch", "falsch"});
        QCOMPARE(wrong->errors.size(), 1);
        QVERIFY2(wrong->errors[0].contains("Ihr eigenes Kennwort war dreimal falsch"), qPrintable(wrong->errors[0]));
    }

    // A member lets a colleague in from the window, after saying yes to the fingerprint; a no lets nobody in.
    // The command is there only where each colleague has a key of their own.
    void aMemberLetsInFromTheWindow() {
        TestDb db{{"Alpha", "K-4711", "anna.alpha", "Geheim-Alpha-1"}};
        setUpMembers(db);
        const Run asked = admin({"mitglied", "anfragen", colleague(db)}, {m_annas});
        QVERIFY2(asked.code == 0, qPrintable(asked.out));
        auto owner = start(db.path(), {m_owners});
        QVERIFY(owner->data->Lieferanten->active());
        Tfmain window;
        window.bindData(owner->data.get());
        auto* letIn = window.findChild<QAction*>(objectNames::letInAction);
        QVERIFY(letIn && letIn->isVisible());
        for (const controls::BoxButton answer : {controls::BoxButton::No, controls::BoxButton::Yes}) {
            Boxes boxes;
            boxes.answerNext(answer);
            letIn->trigger();
            QVERIFY(!boxes.shown.isEmpty());
            QVERIFY2(boxes.shown[0].text.contains(fingerprintIn(asked.out)), qPrintable(boxes.shown[0].text));
            QCOMPARE(boxes.shown.size(), answer == controls::BoxButton::Yes ? 2 : 1);
        }
        QCOMPARE(password(*opened(colleague(db), m_annas), 1), QStringLiteral("Geheim-Alpha-1"));
        window.bindData(nullptr);

        TestDb plain{{"Alpha"}};
        auto other = start(plain.path(), {});
        Tfmain plainWindow;
        plainWindow.bindData(other->data.get());
        QVERIFY(!plainWindow.findChild<QAction*>(objectNames::letInAction)->isVisible());
        plainWindow.bindData(nullptr);
    }

    // What a server could swap is caught: a requester's public key before it is let in, a member's public key
    // before a new key is sealed to it, the list of encrypted fields. Nothing is let in, sealed or read.
    void aSwappedKeyIsCaught() {
        TestDb db{{"Alpha", "K-4711", "anna.alpha", "Geheim-Alpha-1"}};
        setUpMembers(db);
        auto owner = db.connect();
        const QString members = engine::quoteIdentifier(db.schema()) + ".\"LieferantenMitglieder\"";
        const QString ownersKey = owner->query("SELECT \"Oeffentlich\" FROM " + members).value(0).value(0).toString();

        const Run asked = admin({"mitglied", "anfragen", colleague(db)}, {m_annas});
        QVERIFY2(asked.code == 0, qPrintable(asked.out));
        const QString annasKey =
            owner->query("SELECT \"Oeffentlich\" FROM " + members + " WHERE \"Rolle\" = 'lieferanten_nutzer'")
                .value(0)
                .value(0)
                .toString();
        owner->execute("UPDATE " + members + " SET \"Oeffentlich\" = $1 WHERE \"Rolle\" = 'lieferanten_nutzer'",
                       {ownersKey});
        const Run swapped =
            admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", fingerprintIn(asked.out)}, {m_owners});
        QVERIFY2(swapped.code != 0 && swapped.out.contains("ausgetauscht"), qPrintable(swapped.out));
        owner->execute("UPDATE " + members + " SET \"Oeffentlich\" = $1 WHERE \"Rolle\" = 'lieferanten_nutzer'",
                       {annasKey});
        const Run in =
            admin({"mitglied", "freigeben", db.path(), "lieferanten_nutzer", fingerprintIn(asked.out)}, {m_owners});
        QVERIFY2(in.code == 0, qPrintable(in.out));

        // A member's key swapped after she was let in: a new key is sealed to nobody, nothing changes.
        const QString before = owner->query("SELECT \"Kennwort\" FROM \"Lieferanten\"").value(0).value(0).toString();
        owner->execute("UPDATE " + members + " SET \"Oeffentlich\" = $1 WHERE \"Rolle\" = 'lieferanten_nutzer'",
                       {ownersKey});
        const Run removing = admin({"mitglied", "entfernen", db.path(), "lieferanten"}, {m_owners});
        QVERIFY2(removing.code != 0, qPrintable(removing.out));
        QCOMPARE(owner->query("SELECT \"Kennwort\" FROM \"Lieferanten\"").value(0).value(0).toString(), before);
        owner->execute("UPDATE " + members + " SET \"Oeffentlich\" = $1 WHERE \"Rolle\" = 'lieferanten_nutzer'",
                       {annasKey});

        // A field cut from the key's list: the table opens for nobody, instead of saving it in clear.
        const QString keys = engine::quoteIdentifier(db.schema()) + ".\"LieferantenSchluessel\"";
        owner->execute("UPDATE " + keys + " SET \"Spalten\" = '{\"Kennwort\":255}'");
        auto anna = engine::openDatabase(colleague(db), QString());
        try {
            anna->connection().unlock("Lieferanten", m_annas);
            QFAIL("a cut list of fields opened");
        } catch (const engine::EngineError& e) {
            QVERIFY2(QString(e.description()).contains("verschlüsselten Felder"), qPrintable(e.description()));
        }
    }

    // Removing stopped half-way, by kill -9 or by the server going down, leaves everything as it was: every
    // member opens with their own password, the values under the old key; a second run succeeds.
    void removingIsAllOrNothing_data() {
        QTest::addColumn<bool>("serverStops");
        QTest::newRow("killed") << false;
        QTest::newRow("server stopped") << true;
    }

    void removingIsAllOrNothing() {
        QFETCH(bool, serverStops);
        ServerToStop server(serverStops);
        QVERIFY2(server.started(), "the test's own server did not start");
        TestDb db;
        db.exec("DROP TABLE \"Lieferanten\" CASCADE");
        Run r = admin({"generate", db.path(), "20000"});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        setUpMembers(db);
        letAnnaIn(db);
        const QString first = password(*opened(db.path(), m_owners), 1);

        QProcess removing;
        removing.start(QStringLiteral(ADMIN_TOOL),
                       {"mitglied", "entfernen", db.path(), "lieferanten_nutzer", "--kennwort-stdin"});
        removing.write(m_owners.toUtf8() + "\n");
        removing.closeWriteChannel();
        QVERIFY(stopHalfWay(removing, db, server.own));
        QCOMPARE(password(*opened(colleague(db), m_annas), 1), first);
        QCOMPARE(password(*opened(db.path(), m_owners), 1), first);

        r = admin({"mitglied", "entfernen", db.path(), "lieferanten_nutzer"}, {m_owners});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QCOMPARE(password(*opened(db.path(), m_owners), 1), first);
        QVERIFY(!engine::openDatabase(colleague(db), QString())->connection().unlock("Lieferanten", m_annas));
    }
};

QTEST_MAIN(TestMembers)
#include "tst_members.moc"
