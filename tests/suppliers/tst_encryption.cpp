/*
 * Encrypts the supplier table on a test server with the admin tool, then checks it from three
 * sides: what psql, pg_dump and the history table show; what the program (TData) and the admin
 * tool read back with the company password; and how writes behave when the key is replaced,
 * tampered with or only half set up. Helpers start the admin tool, psql and pg_dump as child
 * processes, write the ini that points the program at a database, and open connections unlocked
 * with a password. Each test builds its own TestDb, usually runs encrypt first, and compares
 * stored text before and after.
 */
#include <QtTest>

#include <csignal>
#include <thread>

#include "HalfWay.h"
#include "OwnServer.h"
#include "TestDb.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordReport.h"
#include "datamodule/TData.h"
#include "engine/EngineError.h"
#include "stores/TeamKey.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierWriter.h"

// The supplier table on a server with its fields encrypted by the program:
// the server, psql and every dump hold no password or user name; the program
// and the admin tool work as before, with the company password.
class TestEncryption : public QObject {
    Q_OBJECT

    QTemporaryDir m_program;
    // The company password every test encrypts with; it is also among the strings that must never
    // appear in psql or pg_dump output.
    const QString m_password = QStringLiteral("Tinte-Wal-Kiesel-81");

    // Stdin gets the input and is then closed, so a tool reading password lines meets end of input
    // instead of waiting. The wait lasts up to five minutes. Stdout and stderr are joined into one
    // string, so checks on a message match whichever stream carries it.
    static std::pair<int, QString> runAdmin(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), args);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(300000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    }

    // The program started on the address, answering the company password box with `answers` in turn.
    std::unique_ptr<TData> start(const QString& address, QStringList* errors, QStringList answers = {}) {
        // Rewritten on every start in the temporary program directory, so each call points at the
        // address passed in, not at an earlier test's database.
        QFile ini(m_program.filePath("Lieferanten.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[DB]\nmain=" + address.toUtf8() + "\n");
        ini.close();
        // Attempts count from 1: with answers {"a","b","c"}, attempt 1 gets "a", attempt 3 gets
        // "c" and attempt 4 gets no answer. The answers are captured by value, so the lambda does
        // not depend on the argument's lifetime.
        const auto prompt = [answers](const QString&, int attempt, PasswordKind) -> std::optional<QString> {
            if (attempt > answers.size())
                return std::nullopt;
            return answers[attempt - 1];
        };
        // Every exception TData reports is appended to *errors as text. The lambda keeps the raw
        // pointer, so the list must outlive the returned TData.
        return std::make_unique<TData>([errors](const std::exception& e) { *errors << QString::fromUtf8(e.what()); },
                                       dataset::defaultEngineFactory(), m_program.filePath("Lieferanten"), prompt);
    }

    // One line on stdin, the company password. Tests require exit code 0 before they check
    // anything encrypted.
    std::pair<int, QString> encrypt(const TestDb& db) {
        return runAdmin({"passwd", db.path(), "--kennwort-stdin"}, m_password.toUtf8() + "\n");
    }

    // -X skips the startup file, -A and -t print bare unaligned values, ON_ERROR_STOP makes a
    // failing statement stop. A count query's output therefore starts with the number, and a
    // substring search sees only data and error text.
    static QString psql(const QString& address, const QString& sql) {
        QProcess p;
        p.start("psql", {"-X", "-A", "-t", "-v", "ON_ERROR_STOP=1", address, "-c", sql});
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // Everything the server holds of the test's schema, as an administrator or a backup sees it.
    static QString dump(const TestDb& db) {
        QProcess p;
        // Only the test's schema is dumped. The address keeps its path but drops every query item
        // except sslrootcert.
        p.start("pg_dump", {"--schema=" + db.schema(),
                            QUrl(db.path()).adjusted(QUrl::RemoveQuery).toString() +
                                "?sslrootcert=" + QUrlQuery(QUrl(db.path())).queryItemValue("sslrootcert")});
        p.waitForFinished(60000);
        return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }

    // A wrong password throws rather than returning a locked connection, so a test expecting to
    // read fails at this point. The caller owns the returned connection.
    static std::unique_ptr<engine::Database> unlocked(const TestDb& db, const QString& password) {
        auto c = db.connect();
        if (!c->connection().unlock("Lieferanten", password))
            throw std::runtime_error("the company password does not open the table");
        return c;
    }

private slots:
    void initTestCase() {
        // The environment variable is set once for the whole run. Child processes started later
        // through QProcess inherit it by default.
        LIEFERANTEN_REQUIRE_TEST_SERVER();
        qputenv("LIEFERANTEN_TEST_BACKEND", "server");
    }

    // psql, the history table and pg_dump show none of the secrets; the
    // program opens with the company password after two wrong tries and
    // reads, searches, saves and lists versions as before; the field limits
    // stay those of the plain text.
    void theServerHoldsNoSecret() {
        // Values are positional: Alpha fills seven fields, Beta four. The two updates that follow
        // leave the replaced password Geheim-Alt-0 in the history, so the leak check below also
        // covers an old value, and the verlauf run later must show it.
        TestDb db{{"Alpha", "K-4711", "anna.alpha", "Geheim-Alpha-1", "a@alpha.example", "alpha.example", "Notiz A"},
                  {"Beta", "K-4712", "bernd.beta", "Geheim-Beta-2"}};
        db.exec("UPDATE \"Lieferanten\" SET \"Kennwort\" = 'Geheim-Alt-0' WHERE \"Firma\" = 'Alpha'");
        db.exec("UPDATE \"Lieferanten\" SET \"Kennwort\" = 'Geheim-Alpha-1' WHERE \"Firma\" = 'Alpha'");
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        // Gathers everything an outsider sees: the table, the history table and the schema dump.
        const QString seen = psql(db.path(), "SELECT * FROM \"Lieferanten\"") +
                             psql(db.path(), "SELECT * FROM \"LieferantenVerlauf\"") + dump(db);
        // Proves the outputs are real and not empty or failed, so the absence checks that follow
        // cannot pass vacuously.
        QVERIFY2(seen.contains("Alpha") && seen.contains("CREATE TABLE"), qPrintable(seen)); // Firma stays plain
        const QStringList secrets{"Geheim-Alpha-1", "Geheim-Alt-0",    "Geheim-Beta-2", "anna.alpha", "bernd.beta",
                                  "K-4711",         "a@alpha.example", "Notiz A",       m_password};
        for (const QString& secret : secrets)
            QVERIFY2(!seen.contains(secret), qPrintable(secret));

        QStringList errors;
        // Two wrong answers, then the right one on attempt 3. The errors list must stay empty, so
        // wrong tries below three are not reported as errors.
        auto data = start(db.path(), &errors, {"falsch-1", "falsch-2", m_password});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QCOMPARE(data->LieferantenFirma->asString(), QStringLiteral("Alpha"));
        QCOMPARE(data->LieferantenKennwort->asString(), QStringLiteral("Geheim-Alpha-1"));
        QCOMPARE(data->LieferantenBemerkung->asString(), QStringLiteral("Notiz A"));
        // The field size stays 50, the limit of the plain value, whatever length the stored
        // ciphertext has.
        QCOMPARE(data->LieferantenKDNR->size(), 50);
        // Moves the current record to Beta. The edit and insert that follow then change Beta's
        // password and add Gamma, and psql must show no Geheim- value for either.
        QVERIFY(data->Lieferanten->locate("Firma", "be", true, true));
        QCOMPARE(data->LieferantenBenutzername->asString(), QStringLiteral("bernd.beta"));
        data->Lieferanten->edit();
        data->LieferantenKennwort->setAsString("Geheim-Beta-3");
        data->Lieferanten->post();
        data->Lieferanten->insert();
        data->LieferantenFirma->setAsString("Gamma");
        data->LieferantenKennwort->setAsString("Geheim-Gamma-4");
        data->Lieferanten->post();
        QVERIFY(!psql(db.path(), "SELECT * FROM \"Lieferanten\"").contains("Geheim-"));

        // A colleague's program reads what this one saved; the versions read as they were typed.
        auto other = unlocked(db, m_password);
        // Entry 2 is Beta. Its one version holds the password from before the edit, Geheim-Beta-2,
        // while its stored value is the new Geheim-Beta-3. Entry 1 has two versions, from the two
        // updates made before encryption.
        auto versions = suppliers::entryVersions(*other, 2);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].values.value(suppliers::versionFieldNames().indexOf("Kennwort")),
                 QStringLiteral("Geheim-Beta-2"));
        QCOMPARE(suppliers::entryVersions(*other, 1).size(), size_t(2));
        QCOMPARE(suppliers::storedValues(*other, 2)->value(suppliers::versionFieldNames().indexOf("Kennwort")),
                 QStringLiteral("Geheim-Beta-3"));

        // The admin tool asks for it too: history with passwords, a restore, an import.
        std::tie(code, out) =
            runAdmin({"verlauf", db.path(), "--kennwoerter", "--kennwort-stdin"}, m_password.toUtf8() + "\n");
        // With --kennwoerter the history is printed with passwords, Beta's and Alpha's replaced
        // one alike.
        QVERIFY2(code == 0 && out.contains("Geheim-Beta-2") && out.contains("Geheim-Alt-0"), qPrintable(out));
        std::tie(code, out) = runAdmin({"verlauf", db.path(), "--kennwort-stdin"}, "falsch\n");
        // A wrong password gives a nonzero exit with a message naming the company password, and
        // prints no secret.
        QVERIFY2(code != 0 && out.contains("Firmenkennwort") && !out.contains("Geheim"), qPrintable(out));
        // Deletes Gamma, the current record since the insert. It is the only deleted entry so far,
        // so it is at the front of deletedEntries.
        data->Lieferanten->remove(); // Gamma
        const qint64 gone = suppliers::deletedEntries(*other).front().version;
        std::tie(code, out) = runAdmin({"wiederherstellen", db.path(), QString::number(gone), "--kennwort-stdin"},
                                       m_password.toUtf8() + "\n");
        QVERIFY2(code == 0, qPrintable(out));
        // Its encrypted copy in the history tells the same version restored a second time.
        std::tie(code, out) = runAdmin({"wiederherstellen", db.path(), QString::number(gone), "--kennwort-stdin"},
                                       m_password.toUtf8() + "\n");
        // Restoring the same version again exits with 1. The message says it was already restored
        // ("schon") and names --nochmals.
        QVERIFY2(code == 1 && out.contains("schon") && out.contains("--nochmals"), qPrintable(out));
        const QString fixture = QStringLiteral(FIXTURES_DIR) + "/V2000_with-password.mdb";
        // Appends the rows of the Access fixture's Table1, mapping its Data column into both Firma
        // and Kennwort; the admin tool has to encrypt them on the way in.
        std::tie(code, out) = runAdmin({"import", fixture, db.path(), "--table", "Table1", "--column", "Firma=Data",
                                        "--column", "Kennwort=Data", "--append", "--kennwort-stdin"},
                                       m_password.toUtf8() + "\n");
        QVERIFY2(code == 0, qPrintable(out));
        auto reader = unlocked(db, m_password);
        const QList<QVariantList> all = reader->query("SELECT \"ID\" FROM \"Lieferanten\"");
        // 2 original rows, plus 1 restored Gamma, plus 3 rows from the fixture, makes 6. Each one
        // must decrypt, so storedValues must return a value for every ID.
        QCOMPARE(all.size(), 2 + 1 + 3);
        for (const QVariantList& row : all)
            QVERIFY(suppliers::storedValues(*reader, row.value(0).toLongLong()).has_value());
        // Every stored password carries the v2: prefix: the count of rows without it prints as 0.
        QVERIFY(
            psql(db.path(), "SELECT count(*) FROM \"Lieferanten\" WHERE \"Kennwort\" NOT LIKE 'v2:%'").startsWith("0"));
        // Only the output is checked here, not the exit code.
        std::tie(code, out) = runAdmin({"check", db.path()});
        QVERIFY2(out.contains("Verschlüsselung: alle Felder"), qPrintable(out));
        // An export holds the values as typed, a CSV import encrypts them again.
        const QString csv = m_program.filePath("export.csv");
        std::tie(code, out) =
            runAdmin({"export", db.path(), csv, "--kennwoerter", "--kennwort-stdin"}, m_password.toUtf8() + "\n");
        // The export count includes all 6 entries. The CSV holds the values in clear, and
        // appending it again must leave every stored password prefixed.
        QVERIFY2(code == 0 && out.contains("Exportiert: 6 Einträge"), qPrintable(out));
        QFile exported(csv);
        QVERIFY(exported.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(exported.readAll());
        QVERIFY2(text.contains("Geheim-Beta-3") && text.contains("anna.alpha") && text.contains("Notiz A"),
                 qPrintable(text));
        std::tie(code, out) =
            runAdmin({"import", csv, db.path(), "--append", "--kennwort-stdin"}, m_password.toUtf8() + "\n");
        QVERIFY2(code == 0, qPrintable(out));
        QVERIFY(
            psql(db.path(), "SELECT count(*) FROM \"Lieferanten\" WHERE \"Kennwort\" NOT LIKE 'v2:%'").startsWith("0"));

        // Three wrong tries: one message, nothing opened.
        errors.clear();
        // Three wrong answers give exactly one error, "dreimal falsch", and the table is not
        // opened.
        auto refused = start(db.path(), &errors, {"a", "b", "c"});
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("dreimal falsch"), qPrintable(errors[0]));
        QVERIFY(!refused->Lieferanten->active());
    }

    // Two colleagues change the same encrypted entry: the second save meets
    // the conflict check as on a plain table, not a decryption error.
    void aConflictIsFoundOnEncryptedValues() {
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        // Two independent unlocked connections, each with its own recordset on the same entry.
        auto mine = unlocked(db, m_password);
        auto theirs = unlocked(db, m_password);
        auto a = db.sortedRecordset(*mine);
        auto b = db.sortedRecordset(*theirs);
        const int password = a->columnIndex("Kennwort");
        QCOMPARE(a->value(password).toString(), QStringLiteral("Geheim-A"));
        // a reads its base before b writes, so a's update carries a stale base. It must fail as
        // ErrWriteConflict, not as a decryption failure.
        const engine::Row base = a->readForEdit();
        writeCurrent(*b, {{password, "Geheim-Seins"}});
        QCOMPARE(errorNumberOf([&] {
                     a->updateCurrent(base, {{password, "Geheim-Meins"}});
                 }),
                 int(engine::ErrWriteConflict));
        // The stored password stays b's value. Index 3 is the password field, the same index the
        // other tests read with value(3).
        QCOMPARE(suppliers::storedValues(*mine, 1)->value(3), QStringLiteral("Geheim-Seins"));
    }

    // The administrator makes a new key while a colleague's program runs: its
    // save is refused before anything is written with the old key, what was
    // typed stays, and after the company password the same save goes through.
    void aNewKeyWhileTheProgramRunsLosesNothing() {
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}, {"Beta"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        QStringList errors;
        // The program is opened once and stays open through all three key changes below.
        auto data = start(db.path(), &errors, {m_password});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QString current = m_password;
        // Each call runs passwd --neuer-schluessel, with the current and the next password on
        // stdin, and flips between the two: m_password goes to Moos-Feder-Turm-27, then back, and
        // so on. current follows each change.
        const auto newKey = [&] {
            const QString next = current == m_password ? QStringLiteral("Moos-Feder-Turm-27") : m_password;
            const auto [passwdCode, passwdOut] =
                runAdmin({"passwd", db.path(), "--neuer-schluessel", "--kennwort-stdin"},
                         (current + "\n" + next + "\n").toUtf8());
            QVERIFY2(passwdCode == 0, qPrintable(passwdOut));
            current = next;
        };
        // The pending edit must be refused with ErrKeyChanged while the typed value stays in the
        // field. Then the prompt is set to answer current, the table is reopened, and the same
        // post goes through.
        const auto saveAfterTheNewKey = [&](const QString& typed) {
            int refused = 0;
            try {
                data->Lieferanten->post();
            } catch (const engine::EngineError& e) {
                refused = e.number();
            }
            QCOMPARE(refused, int(engine::ErrKeyChanged));
            QCOMPARE(data->LieferantenKennwort->asString(), typed);
            data->setPasswordPrompt(
                [&current](const QString&, int, PasswordKind) { return std::optional<QString>(current); });
            QVERIFY(data->reopenWithNewPassword());
            data->Lieferanten->post();
        };
        // An entry with encrypted values, one with none (Beta: only its name), and a new one.
        data->Lieferanten->edit();
        data->LieferantenKennwort->setAsString("Neu-Alpha");
        newKey();
        saveAfterTheNewKey("Neu-Alpha");
        QVERIFY(data->Lieferanten->locate("Firma", "Beta", true, true));
        data->Lieferanten->edit();
        data->LieferantenKennwort->setAsString("Neu-Beta");
        newKey();
        saveAfterTheNewKey("Neu-Beta");
        data->Lieferanten->insert();
        data->LieferantenFirma->setAsString("Gamma");
        data->LieferantenKennwort->setAsString("Neu-Gamma");
        newKey();
        saveAfterTheNewKey("Neu-Gamma");
        // Three key changes: m_password, then Moos-Feder-Turm-27, then m_password, then
        // Moos-Feder-Turm-27. The reader therefore unlocks with the second password, and all three
        // entries must read with their Neu- values.
        auto reader = unlocked(db, current);
        const QList<QVariantList> ids = reader->query("SELECT \"ID\" FROM \"Lieferanten\" ORDER BY \"ID\"");
        QCOMPARE(ids.size(), 3);
        for (const QVariantList& row : ids)
            QCOMPARE(suppliers::storedValues(*reader, row.value(0).toLongLong())->value(3).left(4),
                     QStringLiteral("Neu-"));
    }

    // A write that reaches the table while the administrator replaces its key
    // waits for him, then refuses: nothing is written with the old key, and
    // the entries stay as they were. The new key is made as passwd makes it:
    // the table locked against writes, then the key row replaced.
    void noWriteLandsUnderAKeyBeingReplaced_data() {
        // One row per kind of write: a recordset update, a new recordset row, a SupplierWriter
        // insert and a restore.
        QTest::addColumn<QString>("write");
        for (const char* write : {"save", "new entry", "import", "restore"})
            QTest::newRow(write) << write;
    }
    void noWriteLandsUnderAKeyBeingReplaced() {
        QFETCH(QString, write);
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}, {"Beta", "K2", "bert", "Geheim-B"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        auto writer = unlocked(db, m_password);
        auto rs = db.sortedRecordset(*writer);
        const int password = rs->columnIndex("Kennwort");
        // The base and the deleted version are taken before the administrator's lock, so the
        // writing thread only has to write.
        const engine::Row base = rs->readForEdit();
        writer->execute("DELETE FROM \"Lieferanten\" WHERE \"Firma\" = 'Beta'");
        const qint64 deletedVersion = suppliers::deletedEntries(*writer).front().version;
        // Stored ID and password ciphertext of every row, taken before the key change, so any row
        // written under either key would show.
        const auto before = [&db] {
            return db.scalar("SELECT string_agg(\"ID\" || \"Kennwort\", ',' ORDER BY \"ID\") FROM \"Lieferanten\"")
                .toString();
        };
        const QString stored = before();

        auto admin = db.connect();
        // Held in an open transaction. In PostgreSQL, SHARE ROW EXCLUSIVE conflicts with the ROW
        // EXCLUSIVE lock that INSERT, UPDATE and DELETE take, so every write waits. The key row is
        // changed inside the same transaction.
        admin->connection().begin();
        admin->execute("LOCK TABLE \"Lieferanten\", \"LieferantenVerlauf\" IN SHARE ROW EXCLUSIVE MODE");
        admin->execute("UPDATE \"LieferantenSchluessel\" SET \"Kennung\" = 'ein neuer Schluessel'");
        int refused = -1;
        // The write runs on its own thread because it blocks on the lock. Its error number is
        // stored in refused, which keeps -1 if the thread never assigns it.
        std::thread attempt([&] {
            refused = errorNumberOf([&] {
                if (write == "save") {
                    rs->updateCurrent(base, {{password, "Neu-Alt"}});
                } else if (write == "new entry") {
                    rs->addRow({{rs->columnIndex("Firma"), "Gamma"}, {password, "Neu-Alt"}});
                } else if (write == "import") {
                    engine::WriteTransaction tx(writer->connection());
                    suppliers::SupplierWriter(*writer, false).insert({"Gamma", "K3", "carl", "Neu-Alt", {}, {}, {}});
                    tx.commit();
                } else {
                    suppliers::restoreAsNewEntry(*writer, deletedVersion);
                }
            });
        });
        // The write waits for the administrator's lock before he commits.
        auto watcher = db.connect();
        // Commits only after pg_locks shows an ungranted lock, so the write has reached the table
        // and waits when the key row changes. The check is polled for up to 4 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            watcher->query("SELECT count(*) FROM pg_locks WHERE NOT granted").value(0).value(0).toInt() > 0, 4000);
        admin->connection().commit();
        // Joined before refused is read, so the thread's result is complete.
        attempt.join();
        QCOMPARE(refused, int(engine::ErrKeyChanged));
        QCOMPARE(before(), stored);
    }

    // Whoever may change the key row on the server cannot switch the
    // encryption off: a changed list of columns or method leaves a key that
    // opens for nobody, and a table that holds encrypted values without a
    // valid key (or with a key from before the binding whose list was cut)
    // refuses every write that would store a value in clear.
    void encryptionCannotBeSwitchedOffFromTheServer_data() {
        // Each change to the key row, and whether the company password still unlocks afterwards.
        // Deleting the row or using a legacy key still opens; a cut column list or a changed
        // method does not.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("opens");
        QTest::newRow("key row deleted") << "DELETE FROM \"LieferantenSchluessel\"" << true;
        QTest::newRow("columns cut") << "UPDATE \"LieferantenSchluessel\" SET \"Spalten\" = '{\"Bemerkung\":0}'"
                                     << false;
        QTest::newRow("method changed") << "UPDATE \"LieferantenSchluessel\" SET \"Verfahren\" = 'klartext'" << false;
        QTest::newRow("columns cut on a key from before the binding") << "legacy" << true;
    }
    void encryptionCannotBeSwitchedOffFromTheServer() {
        QFETCH(QString, change);
        QFETCH(bool, opens);
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}, {"Beta", "K2", "bert", "Geheim-B"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        if (change == "legacy") {
            // Builds a key row that unlocks but lists fewer columns. The table's current key is
            // wrapped under a key derived from the company password with the stored salt and
            // limits, using the fixed context string, and stored with the column list cut to
            // Bemerkung.
            auto keyHolder = unlocked(db, m_password);
            const engine::StoredTeamKey stored = *engine::readTeamKey(keyHolder->connection(), "Lieferanten");
            const engine::SecretKey wrapping = engine::SecretKey::derive(
                m_password, stored.derivation.salt, stored.derivation.opsLimit, stored.derivation.memLimit);
            const QByteArray legacy = engine::wrapKey(keyHolder->connection().cipher("Lieferanten")->key(), wrapping,
                                                      "Lieferanten-Teamschluessel:Lieferanten");
            db.exec("UPDATE \"LieferantenSchluessel\" SET \"Schluessel\" = '" + QString::fromLatin1(legacy.toBase64()) +
                    "', \"Spalten\" = '{\"Bemerkung\":0}'");
        } else {
            db.exec(change);
        }
        // ID, customer number and password ciphertext of every row, compared before and after to
        // prove that no refused write changed anything.
        const auto stored = [&db] {
            return db
                .scalar("SELECT string_agg(\"ID\" || \"KDNR\" || \"Kennwort\", ',' ORDER BY \"ID\") FROM "
                        "\"Lieferanten\"")
                .toString();
        };
        const QString before = stored();
        auto writer = db.connect();
        // The unlock result must match the data row.
        QCOMPARE(writer->connection().unlock("Lieferanten", m_password), opens);
        if (opens) {
            auto rs = db.sortedRecordset(*writer);
            const engine::Row base = rs->readForEdit();
            // When the table opens, three writes each try to store "lesbar" in an encrypted field.
            // Each must throw the missing-or-changed-key message. A write that throws nothing
            // leaves refusal empty and fails the check.
            for (
                const auto& write : std::vector<std::function<void()>>{
                    [&] {
                        rs->updateCurrent(base, {{rs->columnIndex("Kennwort"), "lesbar"}});
                    },
                    [&] {
                        rs->addRow({{rs->columnIndex("Firma"), "Gamma"}, {rs->columnIndex("KDNR"), "lesbar"}});
                    },
                    [&] {
                        engine::WriteTransaction tx(writer->connection());
                        suppliers::SupplierWriter(*writer, false).insert({"Gamma", "lesbar", {}, "lesbar", {}, {}, {}});
                        tx.commit();
                    }}) {
                QString refusal;
                try {
                    write();
                } catch (const engine::EngineError& e) {
                    refusal = e.description();
                }
                QVERIFY2(refusal.contains("Der Schlüssel der Tabelle „Lieferanten“ fehlt auf dem Server oder wurde "
                                          "verändert"),
                         qPrintable(refusal));
            }
        }
        QFile csv(m_program.filePath("neu.csv"));
        QVERIFY(csv.open(QIODevice::WriteOnly));
        // The CSV import by the admin tool must fail in every case, including those where the
        // company password no longer unlocks.
        csv.write("Firma,KDNR,Kennwort\nGamma,lesbar,lesbar\n");
        csv.close();
        std::tie(code, out) =
            runAdmin({"import", csv.fileName(), db.path(), "--append", "--kennwort-stdin"}, m_password.toUtf8() + "\n");
        QVERIFY2(code != 0, qPrintable(out));
        QCOMPARE(stored(), before);
    }

    // A value moved to another entry or another field is refused, not shown as that entry's.
    void aMovedValueIsRefused_data() {
        QTest::addColumn<QString>("move");
        // Each statement changes ciphertext on the server without the key: it copies another
        // entry's value, moves a field, flips one character, or swaps the plain company names the
        // values are bound to.
        QTest::newRow("password of another entry")
            << "UPDATE \"Lieferanten\" SET \"Kennwort\" = (SELECT \"Kennwort\" FROM \"Lieferanten\" WHERE \"Firma\" = "
               "'Beta') WHERE \"Firma\" = 'Alpha'";
        QTest::newRow("user name into the password")
            << "UPDATE \"Lieferanten\" SET \"Kennwort\" = \"Benutzername\" WHERE \"Firma\" = 'Alpha'";
        // The 10th character becomes B if it was A and A otherwise, so the stored value always
        // differs in exactly one place.
        QTest::newRow("a changed character")
            << "UPDATE \"Lieferanten\" SET \"Kennwort\" = overlay(\"Kennwort\" PLACING CASE WHEN "
               "substr(\"Kennwort\", 10, 1) = 'A' THEN 'B' ELSE 'A' END FROM 10 FOR 1) WHERE \"Firma\" = 'Alpha'";
        QTest::newRow("the companies of two entries swapped")
            << "UPDATE \"Lieferanten\" SET \"Firma\" = CASE \"Firma\" WHEN 'Alpha' THEN 'Beta' ELSE 'Alpha' END";
    }

    void aMovedValueIsRefused() {
        QFETCH(QString, move);
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}, {"Beta", "K2", "bernd", "Geheim-B"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        db.exec(move);
        QStringList errors;
        // Opening reports exactly one error that the value cannot be decrypted, and that error
        // text must not carry Beta's password.
        auto data = start(db.path(), &errors, {m_password});
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains("lässt sich nicht entschlüsseln"), qPrintable(errors[0]));
        QVERIFY(!errors.join('|').contains("Geheim-B"));
        // Reading every entry at once, for the search over all fields and the export, refuses it too.
        try {
            // Reading all entries at once must throw rather than return the moved value.
            suppliers::allSupplierEntries(*unlocked(db, m_password));
            QFAIL("the moved value was read");
        } catch (const engine::EngineError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("lässt sich nicht entschlüsseln"), e.what());
        }
    }

    // The password report reads only the log-in fields; on an encrypted table they decrypt all the same (bound to
    // the plain company), a moved one is refused as everywhere.
    void theReportReadsTheEncryptedLogins() {
        // Beta and Alpha share a password, Beta's address uses http and Gamma has none. The report
        // lists Alpha first, although Beta was inserted first.
        TestDb db{{"Beta", "K2", "bernd", "Lamm-Wolke-Turm-93", "", "http://beta.example"},
                  {"Alpha", "K1", "anna", "Lamm-Wolke-Turm-93"},
                  {"Gamma", "K3", "carl", ""}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        auto reader = unlocked(db, m_password);
        const auto found = passwordReport(*reader, {});
        QCOMPARE(found.size(), size_t(3));
        QCOMPARE(found[0].name, QStringLiteral("Alpha"));
        QCOMPARE(found[0].reasons, QStringList{"auch verwendet bei „Beta“"});
        QCOMPARE(found[1].reasons,
                 (QStringList{"auch verwendet bei „Alpha“", "Adresse ohne Verschlüsselung (http://)"}));
        QCOMPARE(found[2].reasons, QStringList{"kein Kennwort"});
        // The reader stays open. Tampering after the first report makes the next report throw
        // instead of showing the user name as a password.
        db.exec("UPDATE \"Lieferanten\" SET \"Kennwort\" = \"Benutzername\" WHERE \"Firma\" = 'Alpha'");
        try {
            passwordReport(*reader, {});
            QFAIL("the moved value was read");
        } catch (const engine::EngineError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains("lässt sich nicht entschlüsseln"), e.what());
        }
    }

    // Renaming an entry in the program encrypts its fields anew for the new
    // name: they read as before, and so do its kept versions under the old name.
    void aRenamedEntryReadsAsBefore() {
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A", "", "", "Notiz"}, {"Beta", "K2", "bernd", "Geheim-B"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        QStringList errors;
        auto data = start(db.path(), &errors, {m_password});
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        data->Lieferanten->edit();
        data->LieferantenFirma->setAsString("Gamma");
        // Renaming goes through the program. The program is then closed with reset before a
        // separate connection reads.
        data->Lieferanten->post();
        const qint64 id = data->LieferantenID->asString().toLongLong();
        data.reset();
        auto reader = unlocked(db, m_password);
        // The current values read under the new name. The one kept version still reads under the
        // old name Alpha, and reading all entries gives both entries without an error.
        const QStringList values = *suppliers::storedValues(*reader, id);
        const QStringList names = suppliers::versionFieldNames();
        QCOMPARE(values[names.indexOf("Firma")], QStringLiteral("Gamma"));
        QCOMPARE(values[names.indexOf("Kennwort")], QStringLiteral("Geheim-A"));
        QCOMPARE(values[names.indexOf("Bemerkung")], QStringLiteral("Notiz"));
        const auto versions = suppliers::entryVersions(*reader, id);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions.front().values[names.indexOf("Firma")], QStringLiteral("Alpha"));
        QCOMPARE(versions.front().values[names.indexOf("Kennwort")], QStringLiteral("Geheim-A"));
        QCOMPARE(suppliers::allSupplierEntries(*reader).size(), size_t(2));
    }

    // A new company password wraps the same key; a new key re-encrypts every value. The old password opens nothing.
    void thePasswordAndTheKeyChange() {
        TestDb db{{"Alpha", "K1", "anna", "Geheim-A"}};
        auto [code, out] = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        // Baseline ciphertext printed by psql. A password change must leave it byte for byte as it
        // was, and a new key must change it.
        const QString before = psql(db.path(), "SELECT \"Kennwort\" FROM \"Lieferanten\"");
        const QString second = QStringLiteral("Moos-Feder-Turm-27");
        // Without --neuer-schluessel, stdin carries the old and then the new password. After that
        // the old password fails to unlock and the new one reads the same value.
        std::tie(code, out) =
            runAdmin({"passwd", db.path(), "--kennwort-stdin"}, (m_password + "\n" + second + "\n").toUtf8());
        QVERIFY2(code == 0, qPrintable(out));
        QCOMPARE(psql(db.path(), "SELECT \"Kennwort\" FROM \"Lieferanten\""), before);
        QVERIFY(!db.connect()->connection().unlock("Lieferanten", m_password));
        QCOMPARE(suppliers::storedValues(*unlocked(db, second), 1)->value(3), QStringLiteral("Geheim-A"));

        // With --neuer-schluessel, stdin carries the current password and then the next; here the
        // next is m_password again.
        std::tie(code, out) = runAdmin({"passwd", db.path(), "--neuer-schluessel", "--kennwort-stdin"},
                                       (second + "\n" + m_password + "\n").toUtf8());
        QVERIFY2(code == 0, qPrintable(out));
        QVERIFY(psql(db.path(), "SELECT \"Kennwort\" FROM \"Lieferanten\"") != before);
        QCOMPARE(suppliers::storedValues(*unlocked(db, m_password), 1)->value(3), QStringLiteral("Geheim-A"));
        QCOMPARE(suppliers::entryVersions(*unlocked(db, m_password), 1).size(),
                 size_t(0)); // re-encrypting changes nothing
    }

    // The set-up stopped half-way, by kill -9 or by the server going down,
    // leaves the table as it was: plain, with its history trigger, and a
    // second run succeeds.
    void settingUpIsAllOrNothing_data() {
        QTest::addColumn<bool>("serverStops");
        // killed stops only the admin tool; server stopped also takes down the test's own server.
        QTest::newRow("killed") << false;
        QTest::newRow("server stopped") << true;
    }

    void settingUpIsAllOrNothing() {
        QFETCH(bool, serverStops);
        ServerToStop server(serverStops);
        QVERIFY2(server.started(), "the test's own server did not start");
        TestDb db;
        // Drops the table and generates 20000 rows, so passwd has a long run of rows to encrypt
        // and can be stopped in the middle of it.
        db.exec("DROP TABLE \"Lieferanten\" CASCADE");
        auto [code, out] = runAdmin({"generate", db.path(), "20000"});
        QVERIFY2(code == 0, qPrintable(out));
        // psql prints the value with a trailing newline, which is why it is trimmed before the
        // last comparison.
        const QString first = psql(db.path(), "SELECT \"Kennwort\" FROM \"Lieferanten\" WHERE \"ID\" = 1");

        QProcess passwd;
        // Started without waiting for it, so stopHalfWay can stop it while it is writing encrypted
        // rows.
        passwd.start(QStringLiteral(ADMIN_TOOL), {"passwd", db.path(), "--kennwort-stdin"});
        passwd.write(m_password.toUtf8() + "\n");
        passwd.closeWriteChannel();
        // Half-way: the tool is writing encrypted rows.
        QVERIFY(stopHalfWay(passwd, db, server.own));
        auto after = db.connect();
        // After the stop: no key table, the table is not locked, no v2: value is stored, row 1 is
        // unchanged, and the password column is still character varying.
        QVERIFY(!after->connection().hasTable("LieferantenSchluessel"));
        QVERIFY(!after->connection().isLocked("Lieferanten"));
        QCOMPARE(after->query("SELECT count(*) FROM \"Lieferanten\" WHERE \"Kennwort\" LIKE 'v2:%'")
                     .value(0)
                     .value(0)
                     .toInt(),
                 0);
        QCOMPARE(psql(db.path(), "SELECT \"Kennwort\" FROM \"Lieferanten\" WHERE \"ID\" = 1"), first);
        QCOMPARE(after
                     ->query("SELECT data_type::text FROM information_schema.columns WHERE table_schema::text = $1 AND "
                             "table_name::text = 'Lieferanten' AND column_name::text = 'Kennwort'",
                             {db.schema()})
                     .value(0)
                     .value(0)
                     .toString(),
                 QStringLiteral("character varying"));
        // One direct update must produce exactly one version.
        after->execute("UPDATE \"Lieferanten\" SET \"KDNR\" = 'x' WHERE \"ID\" = 1");
        QCOMPARE(suppliers::entryVersions(*after, 1).size(), size_t(1)); // the server keeps the history again

        // A second full run on the same table succeeds, and row 1 reads back the password it had
        // before either run.
        std::tie(code, out) = encrypt(db);
        QVERIFY2(code == 0, qPrintable(out));
        QCOMPARE(suppliers::storedValues(*unlocked(db, m_password), 1)->value(3), first.trimmed());
    }
};

QTEST_GUILESS_MAIN(TestEncryption)
#include "tst_encryption.moc"
