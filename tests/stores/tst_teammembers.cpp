#include <QtTest>

#include "AdminTool.h"
#include "TestDb.h"
#include "crypto/MemberKeys.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "stores/TeamMembers.h"

using namespace engine;

// The colleagues of a server table, each with a key of their own: one asks to join, one who is in lets them in
// with the table key sealed to their key; each role reads only its own secret part; no other write gets through,
// whatever rights are granted.
class TestTeamMembers : public QObject {
    Q_OBJECT

    static QString as(const QString& address, const QString& user, const QString& password) {
        QUrl url(address);
        url.setUserName(user);
        url.setPassword(password);
        return url.toString();
    }

    // A personal password's key, at libsodium's interactive limits: the test need not be slow.
    static MemberSecret secretOf(const MemberKeyPair& pair, const QString& password, const QString& role,
                                 SecretKey* key = nullptr) {
        MemberSecret s;
        s.derivation = KeyDerivation::fresh();
        s.derivation.opsLimit = 2;
        s.derivation.memLimit = quint64(64) << 20;
        SecretKey passwordKey =
            SecretKey::derive(password, s.derivation.salt, s.derivation.opsLimit, s.derivation.memLimit);
        s.wrapped = wrapMemberSecret(pair.secretKey, passwordKey, role);
        if (key)
            *key = std::move(passwordKey);
        return s;
    }

    static QString refusal(const std::function<void()>& f) {
        try {
            f();
        } catch (const EngineError& e) {
            return e.description();
        }
        return {};
    }

    static QByteArray bytes(const SecretKey& key) {
        return QByteArray(reinterpret_cast<const char*>(key.bytes()), SecretKey::size);
    }

private slots:
    void initTestCase() {
        if (!TestDb::onServer())
            QSKIP("the members of a table live on a server");
        LIEFERANTEN_REQUIRE_TEST_SERVER();
    }

    void aColleagueAsksAndIsLetIn() {
        TestDb db;
        auto owner = openDatabase(db.path(), QString());
        owner->execute(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));
        Connection& o = owner->connection();
        createMemberTables(o, "Lieferanten");
        createMemberTables(o, "Lieferanten"); // again, as a repair: nothing lost
        // As generous as an administrator might be: every right on every table and function.
        owner->execute(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));
        owner->execute(
            QStringLiteral("GRANT EXECUTE ON ALL FUNCTIONS IN SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));

        const SecretKey table = SecretKey::random();
        const MemberKeyPair admin = MemberKeyPair::generate();
        joinAsOwner(o, "Lieferanten", admin.publicKey, secretOf(admin, "Admin-Kennwort", "lieferanten"),
                    sealTableKey(table, admin.publicKey),
                    tableKeyTag(table, memberBindingText("lieferanten", admin.publicKey)));

        auto colleague = openDatabase(as(db.path(), "lieferanten_nutzer", "nutzerkennwort"), QString());
        Connection& c = colleague->connection();
        QVERIFY(!ownMemberSecret(c, "Lieferanten"));
        const MemberKeyPair anna = MemberKeyPair::generate();
        SecretKey annasKey = SecretKey::random();
        askToJoin(c, "Lieferanten", anna.publicKey, secretOf(anna, "Annas Kennwort", "lieferanten_nutzer", &annasKey));
        QCOMPARE(teamMembers(c, "Lieferanten").size(), 2);
        QVERIFY(!teamMembers(c, "Lieferanten").at(1).in());
        // Each role reads its own secret part only; the owner every one.
        QCOMPARE(c.query(QStringLiteral("SELECT \"Rolle\" FROM %1.\"LieferantenMitgliedSchluessel\"").arg(db.schema())),
                 (QList<QVariantList>{{"lieferanten_nutzer"}}));
        QCOMPARE(o.query(QStringLiteral("SELECT count(*) FROM %1.\"LieferantenMitgliedSchluessel\"").arg(db.schema()))
                     .value(0)
                     .value(0)
                     .toInt(),
                 2);
        // Nobody lets themselves in.
        QVERIFY(refusal([&] {
                    letIn(c, "Lieferanten", "lieferanten_nutzer", sealTableKey(table, anna.publicKey), {});
                }).contains("Nur wer schon Mitglied ist"));

        // The owner, who is in, compares the fingerprint and lets Anna in.
        const TeamMember asked = teamMembers(o, "Lieferanten").at(1);
        QCOMPARE(memberFingerprint(asked.publicKey), memberFingerprint(anna.publicKey));
        letIn(o, "Lieferanten", asked.role, sealTableKey(table, asked.publicKey),
              tableKeyTag(table, memberBindingText(asked.role, asked.publicKey)));
        const TeamMember in = teamMembers(c, "Lieferanten").at(1);
        QVERIFY(in.in());
        QCOMPARE(in.letInBy, QStringLiteral("lieferanten"));
        QVERIFY(!in.since.isEmpty());
        QVERIFY(refusal([&] {
                    letIn(o, "Lieferanten", asked.role, sealTableKey(table, asked.publicKey), {});
                }).contains("nicht um Zugang gebeten"));

        // Anna opens the table key with her password alone.
        const std::optional<MemberSecret> own = ownMemberSecret(c, "Lieferanten");
        QVERIFY(own);
        const std::optional<SecretKey> secret = unwrapMemberSecret(own->wrapped, annasKey, "lieferanten_nutzer");
        QVERIFY(secret);
        const std::optional<SecretKey> opened = openSealedTableKey(in.sealedKey, *secret);
        QVERIFY(opened);
        QCOMPARE(bytes(*opened), bytes(table));
        // The administrator's list: each role with its key's fingerprint, who let it in.
        const AdminRun listed = runAdminTool({"mitglied", "liste", db.path()});
        QCOMPARE(listed.code, 0);
        QCOMPARE(listed.out.split('\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("lieferanten\t%1\tMitglied seit %2, freigegeben von lieferanten")
                                  .arg(memberFingerprint(admin.publicKey), teamMembers(o, "Lieferanten").at(0).since),
                              QStringLiteral("lieferanten_nutzer\t%1\tMitglied seit %2, freigegeben von lieferanten")
                                  .arg(memberFingerprint(anna.publicKey), in.since)}));
        // Once in, her key is not replaced by asking again.
        QVERIFY(refusal([&] { askToJoin(c, "Lieferanten", admin.publicKey, *own); }).contains("schon Mitglied"));
    }

    // Every write but through the functions is refused for a colleague, even with every right on the tables.
    void aColleagueWritesNothingElse_data() {
        QTest::addColumn<QString>("sql");
        QTest::newRow("let oneself in") << "UPDATE %1.\"LieferantenMitglieder\" SET \"Versiegelt\" = 'x'";
        QTest::newRow("a member of one's own") << "INSERT INTO %1.\"LieferantenMitglieder\" VALUES ('b', 'k', 'x', "
                                                  "'t', '2026-01-01', '2026-01-01', 'lieferanten')";
        QTest::newRow("remove a member") << "DELETE FROM %1.\"LieferantenMitglieder\"";
        QTest::newRow("another's secret part") << "INSERT INTO %1.\"LieferantenMitgliedSchluessel\" VALUES ('b', "
                                                  "'g', 's', 1, 1)";
        QTest::newRow("empty the secrets") << "TRUNCATE %1.\"LieferantenMitgliedSchluessel\"";
    }

    void aColleagueWritesNothingElse() {
        QFETCH(QString, sql);
        TestDb db;
        auto owner = openDatabase(db.path(), QString());
        createMemberTables(owner->connection(), "Lieferanten");
        owner->execute(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));
        owner->execute(QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));
        auto colleague = openDatabase(as(db.path(), "lieferanten_nutzer", "nutzerkennwort"), QString());
        QVERIFY_THROWS_EXCEPTION(EngineError, colleague->execute(sql.arg(db.schema())));
        QCOMPARE(teamMembers(owner->connection(), "Lieferanten").size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestTeamMembers)
#include "tst_teammembers.moc"
