/*
 * Tests the member-key helpers: key pairs are generated, a random table key is sealed to a public
 * key and opened with the matching secret key, a secret key is wrapped under a password-derived
 * key for one role, and a tag binds the table key to a context text. Each test also changes one
 * input and expects the opening or the check to fail.
 */
#include <QtTest>

#include "crypto/MemberKeys.h"

using namespace engine;

// A colleague's key pair: the table key sealed to it opens with its secret
// part only; the secret part wrapped under a personal password opens with
// that password's key and role only; the fingerprint two colleagues compare.
class TestMemberKeys : public QObject {
    Q_OBJECT

    static QByteArray bytes(const SecretKey& key) {
        // Copies the key's SecretKey::size raw bytes so keys can be compared with QCOMPARE and
        // searched for in wrapped data.
        return QByteArray(reinterpret_cast<const char*>(key.bytes()), SecretKey::size);
    }

    // At libsodium's interactive limits: the test need not be slow.
    static SecretKey passwordKey(const QString& password, const KeyDerivation& d) {
        // quint64(64) << 20 is 67108864, that is 64 MiB; both keys in a row share the salt d, so
        // only the password text differs.
        return SecretKey::derive(password, d.salt, 2, quint64(64) << 20);
    }

private slots:
    // Sealing twice gives different bytes, and the other member's secret key, a flipped last byte
    // and a missing last byte all fail to open; a public key cut to 31 bytes throws instead of
    // sealing.
    void theTableKeyOpensForItsMemberOnly() {
        const MemberKeyPair anna = MemberKeyPair::generate();
        const MemberKeyPair bernd = MemberKeyPair::generate();
        QCOMPARE(publicKeyOf(anna.secretKey), anna.publicKey);
        QVERIFY(anna.publicKey != bernd.publicKey);
        const SecretKey table = SecretKey::random();
        const QByteArray forAnna = sealTableKey(table, anna.publicKey);
        QVERIFY(forAnna != sealTableKey(table, anna.publicKey)); // a fresh box each time
        const std::optional<SecretKey> opened = openSealedTableKey(forAnna, anna.secretKey);
        QVERIFY(opened);
        QCOMPARE(bytes(*opened), bytes(table));
        QVERIFY(!openSealedTableKey(forAnna, bernd.secretKey));
        QByteArray changed = forAnna;
        changed[changed.size() - 1] = char(changed.back() ^ 1);
        QVERIFY(!openSealedTableKey(changed, anna.secretKey));
        QVERIFY(!openSealedTableKey(forAnna.left(forAnna.size() - 1), anna.secretKey));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, sealTableKey(table, anna.publicKey.left(31)));
    }

    // Only the first row opens: the second differs in the case of one letter, the third offers
    // anna's wrapped secret for the role bernd.
    void theSecretPartOpensWithItsPasswordAndRoleOnly_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("opens");
        QTest::newRow("the same") << "Mein langes Kennwort"
                                  << "anna" << true;
        QTest::newRow("another password") << "Mein langes kennwort"
                                          << "anna" << false;
        QTest::newRow("another role's row") << "Mein langes Kennwort"
                                            << "bernd" << false;
    }

    void theSecretPartOpensWithItsPasswordAndRoleOnly() {
        QFETCH(QString, password);
        QFETCH(QString, role);
        QFETCH(bool, opens);
        const MemberKeyPair anna = MemberKeyPair::generate();
        const KeyDerivation d = KeyDerivation::fresh();
        const QByteArray wrapped = wrapMemberSecret(anna.secretKey, passwordKey("Mein langes Kennwort", d), "anna");
        // The wrapped form must not hold the secret key in plain.
        QVERIFY(!wrapped.contains(bytes(anna.secretKey)));
        const std::optional<SecretKey> secret = unwrapMemberSecret(wrapped, passwordKey(password, d), role);
        QCOMPARE(bool(secret), opens);
        // An opened secret is checked by deriving its public key and comparing that with anna's.
        if (secret)
            QCOMPARE(publicKeyOf(*secret), anna.publicKey);
    }

    // The tag is the same for one key and context text each time, and it fails for a shorter
    // context, another key, a tag cut to 16 bytes and an empty tag.
    void theTagHoldsForItsKeyAndTextOnly() {
        const SecretKey table = SecretKey::random();
        const QByteArray context = "Lieferanten\nx25519\n{\"Kennwort\":255}";
        const QByteArray tag = tableKeyTag(table, context);
        QCOMPARE(tag, tableKeyTag(table, context)); // one text, one tag: the row is checked, not stored twice
        QVERIFY(tableKeyTagMatches(tag, table, context));
        QVERIFY(!tableKeyTagMatches(tag, table, "Lieferanten\nx25519\n{}")); // a column cut from the list
        QVERIFY(!tableKeyTagMatches(tag, SecretKey::random(), context));
        QVERIFY(!tableKeyTagMatches(tag.left(16), table, context));
        QVERIFY(!tableKeyTagMatches({}, table, context));
    }

    void theFingerprintIsShortStableAndTellsKeysApart() {
        const MemberKeyPair anna = MemberKeyPair::generate();
        const QString shown = memberFingerprint(anna.publicKey);
        // Five groups of four upper-case hexadecimal digits joined by hyphens, 24 characters in
        // all.
        QVERIFY2(QRegularExpression("^[0-9A-F]{4}(-[0-9A-F]{4}){4}$").match(shown).hasMatch(), qPrintable(shown));
        QCOMPARE(memberFingerprint(anna.publicKey), shown);
        QVERIFY(memberFingerprint(MemberKeyPair::generate().publicKey) != shown);
        QByteArray swapped = anna.publicKey;
        // Flipping the lowest bit of the first byte must change the fingerprint.
        swapped[0] = char(swapped[0] ^ 1);
        QVERIFY(memberFingerprint(swapped) != shown);
    }
};

QTEST_GUILESS_MAIN(TestMemberKeys)
#include "tst_memberkeys.moc"
