#include <QtTest>

#include "TestDb.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordReport.h"
#include "datamodule/TData.h"
#include "engine/EngineError.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

#include <QScopeGuard>
#include <QSysInfo>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The program on a PostgreSQL server: the settings file names its address.
class TestServer : public QObject {
    Q_OBJECT

    QTemporaryDir m_program;

    static std::pair<int, QString> runAdmin(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), args);
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    }

    std::unique_ptr<TData> start(const QString& value, QStringList* errors) {
        QFile ini(m_program.filePath("Lieferanten.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[DB]\nmain=" + value.toUtf8() + "\n");
        ini.close();
        return std::make_unique<TData>([errors](const std::exception& e) { *errors << QString::fromUtf8(e.what()); },
                                       dataset::defaultEngineFactory(), m_program.filePath("Lieferanten"));
    }

    // A server that speaks no TLS: it answers the request for TLS with "no" and
    // keeps what the client sends after that.
    struct ServerWithoutTls {
        int listener = -1;
        quint16 port = 0;
        std::thread thread;
        QByteArray afterRefusal;

        ServerWithoutTls() {
            listener = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::listen(listener, 1);
            socklen_t len = sizeof a;
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
            // Two clients: the program and the admin tool.
            thread = std::thread([this] {
                for (int client = 0; client < 2; ++client) {
                    const int c = ::accept(listener, nullptr, nullptr);
                    char request[8];
                    if (c < 0 || ::recv(c, request, sizeof request, MSG_WAITALL) != 8) {
                        if (c >= 0)
                            ::close(c);
                        return;
                    }
                    ::send(c, "N", 1, 0);
                    timeval wait{1, 0};
                    ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
                    char buffer[512];
                    for (ssize_t n; (n = ::recv(c, buffer, sizeof buffer, 0)) > 0;)
                        afterRefusal.append(buffer, n);
                    ::close(c);
                }
            });
        }
        ~ServerWithoutTls() {
            thread.join();
            ::close(listener);
        }
    };

    // Functions and operators that fit a varchar better than the server's own
    // text ones do, each writing its name into public.falle when it runs.
    static QStringList trapStatements(const QString& schema) {
        QStringList out;
        const auto trap = [&](const QString& signature, const QString& returns, const QString& result) {
            const QString name = signature.section('(', 0, 0);
            out << QStringLiteral("CREATE FUNCTION %1.%2 RETURNS %3 LANGUAGE plpgsql AS $t$BEGIN INSERT INTO "
                                  "public.falle VALUES ('%1.%4'); RETURN %5; END$t$")
                       .arg(schema, signature, returns, name, result);
        };
        trap("lower(v varchar)", "text", "pg_catalog.lower(v::text)");
        trap("upper(v varchar)", "text", "pg_catalog.upper(v::text)");
        trap("replace(v varchar, a varchar, b varchar)", "text", "pg_catalog.replace(v::text, a::text, b::text)");
        trap("substr(v varchar, a integer, b integer)", "text", "pg_catalog.substr(v::text, a, b)");
        trap("\"left\"(v varchar, n integer)", "text", "pg_catalog.\"left\"(v::text, n)");
        trap("length(v varchar)", "integer", "pg_catalog.length(v::text)");
        trap("quote_ident(v varchar)", "text", "pg_catalog.quote_ident(v::text)");
        trap("current_setting(v varchar)", "text", "pg_catalog.current_setting(v::text)");
        trap("to_char(t timestamp, f varchar)", "text", "pg_catalog.to_char(t, f::text)");
        trap("\"timezone\"(z varchar, t timestamptz)", "timestamp", "pg_catalog.timezone(z::text, t)");
        const char* operators[][2] = {{"=", "texteq"},  {"<>", "textne"},  {"<", "text_lt"},  {"<=", "text_le"},
                                      {">", "text_gt"}, {">=", "text_ge"}, {"~~", "textlike"}};
        int n = 0;
        for (const auto& [op, function] : operators) {
            for (const char* types : {"varchar, varchar", "varchar, text", "text, varchar", "name, varchar"}) {
                const QString f = QStringLiteral("op%1").arg(++n);
                trap(QStringLiteral("%1(a %2, b %3)")
                         .arg(f, QString(types).section(',', 0, 0), QString(types).section(',', 1).trimmed()),
                     "boolean", QStringLiteral("pg_catalog.%1(a::text, b::text)").arg(function));
                out << QStringLiteral("CREATE OPERATOR %1.%2 (LEFTARG = %3, RIGHTARG = %4, FUNCTION = %1.%5)")
                           .arg(schema, op, QString(types).section(',', 0, 0), QString(types).section(',', 1).trimmed(),
                                f);
            }
        }
        trap("cat(a varchar, b varchar)", "text", "pg_catalog.textcat(a::text, b::text)");
        out << QStringLiteral("CREATE OPERATOR %1.|| (LEFTARG = varchar, RIGHTARG = varchar, FUNCTION = %1.cat)")
                   .arg(schema);
        return out;
    }

private slots:
    void initTestCase() {
        LIEFERANTEN_REQUIRE_TEST_SERVER();
        qputenv("LIEFERANTEN_TEST_BACKEND", "server");
    }

    void showsEditsSearchesAndSaves() {
        TestDb db{{"Beta", "K2"}, {"Äpfel"}, {"alpha", "K1", "", "", "", "", "Zeile 1\r\nZeile 2"}};
        QStringList errors;
        auto data = start(db.path(), &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        dataset::DaoTable& t = *data->Lieferanten;
        QCOMPARE(data->LieferantenFirma->asString(), QStringLiteral("alpha"));
        QCOMPARE(data->LieferantenBemerkung->asString(), QStringLiteral("Zeile 1\r\nZeile 2"));
        QCOMPARE(t.recordCount(), 3);
        QVERIFY(t.locate("Firma", "äp", true, true));
        QCOMPARE(data->LieferantenFirma->asString(), QStringLiteral("Äpfel"));
        t.edit();
        data->LieferantenKDNR->setAsString("K-Ä");
        t.insert(); // saves the edit first
        data->LieferantenFirma->setAsString("Aaron");
        t.post();
        QCOMPARE(t.recNo(), 4); // stands after the last until the next open
        QVERIFY(data->LieferantenID->asString().toInt() > 0);

        // A second program sees the saved entries when it opens.
        QStringList errors2;
        auto second = start(db.path(), &errors2);
        QCOMPARE(second->Lieferanten->recordCount(), 4);
        QCOMPARE(second->LieferantenFirma->asString(), QStringLiteral("Aaron"));
        QVERIFY(second->Lieferanten->locate("Firma", "äpf", true, true));
        QCOMPARE(second->LieferantenKDNR->asString(), QStringLiteral("K-Ä"));
    }

    // The server keeps every change and delete too; a deleted entry comes back as a new one.
    void theServerKeepsTheHistory() {
        TestDb db{{"Alpha", "K1", "anna", "alt-geheim"}, {"Beta", "K2"}};
        QStringList errors;
        auto data = start(db.path(), &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        dataset::DaoTable& t = *data->Lieferanten;
        t.edit();
        data->LieferantenKennwort->setAsString("neu-geheim");
        t.post();
        t.next();
        t.remove();

        auto conn = db.connect();
        const auto versions = suppliers::entryVersions(*conn, 1);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].action, QStringLiteral("geändert"));
        QCOMPARE(versions[0].values.value(suppliers::versionFieldNames().indexOf("Kennwort")),
                 QStringLiteral("alt-geheim"));
        QVERIFY(versions[0].time.isValid());
        const auto deleted = suppliers::deletedEntries(*conn);
        QCOMPARE(deleted.size(), size_t(1));
        QCOMPARE(deleted[0].id, 2);
        const qint64 id = suppliers::restoreAsNewEntry(*conn, deleted[0].version);
        QVERIFY(id > 2);
        QCOMPARE(
            db.scalar(QStringLiteral("SELECT \"Firma\" FROM \"Lieferanten\" WHERE \"ID\" = %1").arg(id)).toString(),
            QStringLiteral("Beta"));
        QVERIFY(suppliers::deletedEntries(*conn).empty());
    }

    void failuresReachTheErrorBoxWithoutThePassword_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("wrong password") << "password"
                                        << "Anmeldung abgelehnt (Benutzer oder Kennwort falsch)";
        QTest::newRow("no password at all") << "no-password"
                                            << "verlangt ein Kennwort";
        QTest::newRow("port that is no number") << "port=abc"
                                                << "Serveradresse ist ungültig: „port=abc“";
        QTest::newRow("unknown TLS mode") << "sslmode=quatsch"
                                          << "Serveradresse ist ungültig: „sslmode=quatsch“";
        QTest::newRow("unknown setting") << "unbekannt=1"
                                         << "Serveradresse ist ungültig";
        QTest::newRow("missing database") << "database"
                                          << "gibt es auf dem Server";
        QTest::newRow("unreachable") << "port"
                                     << "nicht erreichbar";
        QTest::newRow("no authority to check the server") << "tls"
                                                          << "Zertifikat der Stelle (CA)";
        QTest::newRow("missing table") << "table"
                                       << "nicht vorhanden";
    }

    void failuresReachTheErrorBoxWithoutThePassword() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        QUrl url(TestDb::serverAddress());
        const QByteArray passFile = qgetenv("PGPASSFILE");
        const auto restorePassFile = qScopeGuard([&] { qputenv("PGPASSFILE", passFile); });
        if (change == "password")
            url.setPassword("falsch-geheim");
        else if (change == "no-password") {
            url.setPassword(QString());
            qputenv("PGPASSFILE", "/dev/null");
        } else if (change == "database")
            url.setPath("/gibtesnicht");
        else if (change == "port")
            url.setPort(1);
        QUrlQuery query(url);
        if (change == "tls")
            query.addQueryItem("sslrootcert", "/gibtesnicht/ca.crt");
        else if (change == "table")
            query.addQueryItem("options", "-csearch_path%3Dleer");
        else if (change.contains('='))
            query.addQueryItem(change.section('=', 0, 0), change.section('=', 1));
        url.setQuery(query);
        QStringList errors;
        auto data = start(url.toString(), &errors);
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors[0].contains(message), qPrintable(errors[0]));
        QVERIFY(!errors[0].contains("testkennwort") && !errors[0].contains("falsch-geheim"));
        QVERIFY2(change.contains('=') || errors[0].contains("127.0.0.1"), qPrintable(errors[0])); // the server named
        QVERIFY(!data->Lieferanten->active());
        QCOMPARE(data->Database->database(), url.toString()); // no program-folder fallback for an address
    }

    // The connection checks the server unless the address names a weaker
    // mode; a weaker mode works and is said once, in the program and the admin
    // tool. A server that cannot be checked is named with its cause, and
    // nothing is sent to it.
    void theServerIsCheckedBeforeAnythingIsSent_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<bool>("warned");
        QTest::newRow("checked by default") << ""
                                            << "" << false;
        QTest::newRow("server without TLS") << "no-tls"
                                            << "bietet keine verschlüsselte Verbindung (TLS) an" << false;
        QTest::newRow("certificate for another name") << "other-name"
                                                      << "gilt für einen anderen Namen" << false;
        QTest::newRow("certificate of another authority") << "other-ca"
                                                          << "nicht von der Stelle (CA) ausgestellt" << false;
        QTest::newRow("no authority at hand") << "no-ca"
                                              << "es fehlt das Zertifikat der Stelle (CA)" << false;
        for (const char* mode : {"disable", "allow", "prefer", "require"})
            QTest::newRow(mode) << QString("sslmode=") + mode << "" << true;
        QTest::newRow("verify-ca") << "sslmode=verify-ca"
                                   << "" << false;
    }

    void theServerIsCheckedBeforeAnythingIsSent() {
        QFETCH(QString, change);
        QFETCH(QString, refusal);
        QFETCH(bool, warned);
        TestDb db{{"Alpha"}};
        QUrl url(db.path());
        QUrlQuery query(url);
        const QString authority = query.queryItemValue("sslrootcert", QUrl::FullyDecoded);
        std::optional<ServerWithoutTls> plain;
        QTemporaryDir home;
        const QByteArray homeBefore = qgetenv("HOME");
        if (change == "no-tls") {
            plain.emplace();
            url.setPort(plain->port);
        } else if (change == "other-name") {
            url.setHost("falscher-name.example");
            query.addQueryItem("hostaddr", "127.0.0.1");
        } else if (change == "other-ca") {
            query.removeQueryItem("sslrootcert");
            query.addQueryItem("sslrootcert", QFileInfo(authority).dir().filePath("other-ca.crt"));
        } else if (change == "no-ca") {
            query.removeQueryItem("sslrootcert");
            qputenv("HOME", home.path().toUtf8());
        } else if (!change.isEmpty()) {
            query.addQueryItem(change.section('=', 0, 0), change.section('=', 1));
        }
        url.setQuery(query);
        QStringList errors;
        auto data = start(url.toString(), &errors);
        auto [code, out] = runAdmin({"verlauf", url.toString()});
        qputenv("HOME", homeBefore);
        if (refusal.isEmpty()) {
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
            QCOMPARE(data->LieferantenFirma->asString(), QStringLiteral("Alpha"));
            QCOMPARE(code, 0);
            const QString ssl = "SELECT ssl::int FROM pg_catalog.pg_stat_ssl WHERE pid = pg_catalog.pg_backend_pid()";
            QCOMPARE(data->Database->handle()->connection().query(ssl).value(0).value(0).toInt(),
                     change.startsWith("sslmode=disable") || change.startsWith("sslmode=allow") ? 0 : 1);
        } else {
            QCOMPARE(errors.size(), 1);
            QVERIFY2(errors[0].contains(refusal), qPrintable(errors[0]));
            QVERIFY2(errors[0].contains(url.host()), qPrintable(errors[0]));
            QVERIFY2(out.contains(refusal) && code != 0, qPrintable(out));
            QVERIFY(!errors[0].contains("testkennwort") && !out.contains("testkennwort"));
        }
        if (plain) {
            const QByteArray sent = [&plain] {
                plain->thread.join(); // both clients came and went
                plain->thread = std::thread([] {});
                return plain->afterRefusal;
            }();
            QCOMPARE(sent, QByteArray());
        }
        QCOMPARE(out.count("Prozessliste"), 1); // the password in the address
        const QString transportWarning = "prüft nicht, wer der Server ist";
        QCOMPARE(data->startWarnings().filter(transportWarning).size(), warned ? 1 : 0);
        QCOMPARE(out.count(transportWarning), warned ? 1 : 0);
    }

    void theSchemeIsRecognisedInAnyCase() {
        TestDb db{{"Alpha"}};
        const QString address = db.path();
        const QString rest = address.mid(address.indexOf("://"));
        QStringList errors;
        auto data = start("PostgreSQL" + rest, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QCOMPARE(data->LieferantenFirma->asString(), QStringLiteral("Alpha"));

        // A server that is not there is named as written, never as the default socket.
        QUrl unreachable(TestDb::serverAddress());
        unreachable.setPort(1);
        QStringList errors2;
        auto none = start("POSTGRES" + unreachable.toString().mid(unreachable.toString().indexOf("://")), &errors2);
        QCOMPARE(errors2.size(), 1);
        QVERIFY2(errors2[0].contains("127.0.0.1:1"), qPrintable(errors2[0]));
        QVERIFY(!errors2[0].contains("testkennwort"));
    }

    void passwordsNeverShowInMessages_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("address") << "Fehler bei postgresql://anna:ge%20heim@db.example:5432/x"
                                 << "Fehler bei postgresql://anna:***@db.example:5432/x";
        QTest::newRow("capitalised address") << "POSTGRES://anna:geheim@db/x"
                                             << "POSTGRES://anna:***@db/x";
        QTest::newRow("no password") << "postgresql://anna@db/x"
                                     << "postgresql://anna@db/x";
        QTest::newRow("in the query") << "postgresql://db/x?user=a&password=geheim&sslmode=require"
                                      << "postgresql://db/x?user=a&password=***&sslmode=require";
        QTest::newRow("keyword setting") << "host=db password='ge heim' user=a"
                                         << "host=db password=*** user=a";
        QTest::newRow("from the environment") << "Anmeldung mit umgebungs-geheim abgelehnt"
                                              << "Anmeldung mit *** abgelehnt";
    }

    void passwordsNeverShowInMessages() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        qputenv("PGPASSWORD", "umgebungs-geheim");
        const engine::EngineError e(engine::ErrInternal, text);
        qunsetenv("PGPASSWORD");
        QCOMPARE(e.description(), shown);
        QCOMPARE(QString::fromUtf8(e.what()), shown);
    }

    void aLostConnectionKeepsWhatWasTyped() {
        TestDb db{{"Alpha", "K1"}};
        QStringList errors;
        auto data = start(db.path(), &errors);
        data->Lieferanten->edit();
        data->LieferantenKDNR->setAsString("getippt");
        // The server ends this program's session (only this one: other tests share the server).
        const QVariant pid = data->Database->handle()->connection().query("SELECT pg_backend_pid()").value(0).value(0);
        auto admin = db.connect();
        admin->execute("SELECT pg_terminate_backend($1::int)", {pid});
        // The session ends a moment after it is told to.
        QTRY_VERIFY(admin->query("SELECT count(*) FROM pg_stat_activity WHERE pid = $1::int", {pid})
                        .value(0)
                        .value(0)
                        .toInt() == 0);
        QString error;
        try {
            data->Lieferanten->post();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QVERIFY2(error.contains("Verbindung zum Datenbankserver"), qPrintable(error));
        QVERIFY(!error.contains("testkennwort"));
        QCOMPARE(data->Lieferanten->state(), dataset::DataSetState::Edit);
        QCOMPARE(data->LieferantenKDNR->asString(), QStringLiteral("getippt"));
        data->Lieferanten->post(); // the connection is made again
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("getippt"));
    }

    // A table from before the server kept the history, whose colleagues were
    // allowed to write versions: a colleague's save is refused with a message
    // that names the cure, what was typed stays, nothing is stored. After
    // "create" the server writes every version itself, as the user the server
    // knows, also for a change made with psql; a colleague can no longer add,
    // change or remove a version.
    void theServerKeepsTheVersionsAndNobodyForgesThem() {
        TestDb db{{"Alpha", "K1"}};
        if (db.scalar("SELECT count(*) FROM pg_roles WHERE rolname = 'lieferanten_nutzer'").toInt() == 0)
            QSKIP("the test server has no role lieferanten_nutzer (scripts/pg-test-server.sh makes it)");
        db.exec("DROP TRIGGER \"LieferantenVerlaufFuehren\" ON \"Lieferanten\"");
        db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO lieferanten_nutzer").arg(db.schema()));
        db.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON \"Lieferanten\" TO lieferanten_nutzer");
        db.exec("GRANT SELECT, INSERT ON \"LieferantenVerlauf\" TO lieferanten_nutzer");
        QUrl user(db.path());
        user.setUserName("lieferanten_nutzer");
        user.setPassword("nutzerkennwort");
        QStringList errors;
        auto data = start(user.toString(), &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        const auto refusal = [](const std::function<void()>& action) {
            try {
                action();
            } catch (const std::exception& e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        };
        data->Lieferanten->edit();
        data->LieferantenKDNR->setAsString("K-neu");
        QString error = refusal([&data] { data->Lieferanten->post(); });
        QVERIFY2(error.contains("lieferanten-admin create"), qPrintable(error));
        QCOMPARE(data->LieferantenKDNR->asString(), QStringLiteral("K-neu"));
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("K1"));

        auto [code, out] = runAdmin({"create", db.path()});
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("LieferantenVerlauf") && !out.contains("testkennwort"), qPrintable(out));
        data->Lieferanten->post();
        QCOMPARE(db.scalar("SELECT \"KDNR\" FROM \"Lieferanten\"").toString(), QStringLiteral("K-neu"));
        auto versions = suppliers::entryVersions(*db.connect(), 1);
        QCOMPARE(versions.size(), size_t(1));
        QCOMPARE(versions[0].values.value(suppliers::versionFieldNames().indexOf("KDNR")), QStringLiteral("K1"));
        QCOMPARE(versions[0].user, QStringLiteral("lieferanten_nutzer"));
        QCOMPARE(versions[0].host, QSysInfo::machineHostName());
        QVERIFY(qAbs(versions[0].time.secsTo(QDateTime::currentDateTimeUtc())) < 60);

        // The colleague with psql: a change leaves its version; a version cannot be forged or removed.
        const auto psql = [&user](const QString& sql) {
            QProcess p;
            p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", user.toString(), "-c", sql});
            p.waitForFinished(30000);
            return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardError());
        };
        QCOMPARE(psql("UPDATE \"Lieferanten\" SET \"URL\" = 'http://umgeleitet.example' WHERE \"ID\" = 1"), QString());
        versions = suppliers::entryVersions(*db.connect(), 1);
        QCOMPARE(versions.size(), size_t(2));
        QCOMPARE(versions[0].values.value(suppliers::versionFieldNames().indexOf("KDNR")), QStringLiteral("K-neu"));
        QCOMPARE(versions[0].user, QStringLiteral("lieferanten_nutzer"));
        QCOMPARE(versions[0].host, QStringLiteral("psql")); // what the client calls itself
        const char* forgeries[] = {
            "INSERT INTO \"LieferantenVerlauf\" (\"ID\", \"Aktion\", \"Zeit\", \"Benutzer\", \"Firma\") "
            "VALUES (1, 'geändert', '2020-01-01T00:00:00Z', 'chef', 'Alpha')",
            "DELETE FROM \"LieferantenVerlauf\"",
            "UPDATE \"LieferantenVerlauf\" SET \"Benutzer\" = 'chef'",
            "TRUNCATE \"LieferantenVerlauf\"",
        };
        for (const char* forgery : forgeries) {
            error = psql(QString::fromUtf8(forgery));
            QVERIFY2(error.contains("permission denied"), qPrintable(QString::fromUtf8(forgery) + " → " + error));
        }
        QCOMPARE(suppliers::entryVersions(*db.connect(), 1).size(), size_t(2));
        std::tie(code, out) = runAdmin({"create", db.path()}); // complete now: refused as before
        QVERIFY2(code != 0 && out.contains("gibt es in dieser Datenbank bereits"), qPrintable(out));
    }

    // Whatever the address holds, no command prints its password.
    void noCommandPrintsThePassword() {
        TestDb db{{"Alpha", "K1", "anna", "geheim"}};
        QUrl url(db.path());
        url.setPassword({});
        QUrlQuery query(url);
        query.addQueryItem("password", "testkennwort");
        url.setQuery(query);
        const QString address = url.toString();
        const QList<QStringList> commands{
            {"create", address},    {"verlauf", address}, {"verlauf", address, "--geloescht"}, {"check", address},
            {"unbekannt", address}, {"demo", address},    {"generate", address, "3"}};
        db.exec("DELETE FROM \"Lieferanten\""); // a deleted entry for the listing
        for (const QStringList& command : commands) {
            if (command[0] == "demo" || command[0] == "generate")
                db.exec("DROP TABLE \"Lieferanten\" CASCADE");
            auto [code, out] = runAdmin(command);
            Q_UNUSED(code);
            QVERIFY2(!out.contains("testkennwort"), qPrintable(command.join(' ') + " → " + out));
            QVERIFY2(out.contains("Prozessliste"), qPrintable(command.join(' ') + " → " + out));
        }
    }

    // A role may create objects in public, and (wrongly) in the tables' own
    // schema, and plants there, before the tables are made, functions and
    // operators that fit the program's statements better than the server's
    // own: opening, searching, saving, deleting, the history and every admin
    // command run none of them, nor does a colleague's insert with psql.
    void nothingAnotherRolePlantedRuns() {
        TestDb empty;
        const QString schema = empty.schema() + "_falle";
        auto owner = empty.connect();
        QUrl planterUrl(TestDb::serverAddress());
        planterUrl.setUserName("lieferanten_pflanzer");
        planterUrl.setPassword("pflanzerkennwort");
        auto planter = engine::openDatabase(planterUrl.toString(), QString());
        // What the planting role made goes with the test, and so does its right to create in public.
        const auto removeTraps = [&] {
            planter->execute("DROP OWNED BY lieferanten_pflanzer");
            owner->execute("DROP SCHEMA IF EXISTS " + schema + " CASCADE");
        };
        removeTraps();
        const auto cleanUp = qScopeGuard([&] {
            try {
                removeTraps();
            } catch (...) {
            }
        });
        owner->execute("CREATE SCHEMA " + schema);
        owner->execute("GRANT CREATE ON SCHEMA public TO lieferanten_pflanzer");
        owner->execute("GRANT USAGE, CREATE ON SCHEMA " + schema + " TO lieferanten_pflanzer");
        planter->execute("CREATE TABLE public.falle (was text)");
        planter->execute("GRANT INSERT ON public.falle TO PUBLIC");
        planter->execute("GRANT SELECT ON public.falle TO lieferanten");
        for (const QString& where : {QStringLiteral("public"), schema}) {
            for (const QString& statement : trapStatements(where)) {
                try {
                    planter->execute(statement);
                } catch (const std::exception& e) {
                    QFAIL(qPrintable(statement + " → " + QString::fromUtf8(e.what())));
                }
            }
        }
        const auto sprung = [&owner] {
            QStringList hits;
            for (const QVariantList& row : owner->query("SELECT was FROM public.falle"))
                hits << row.value(0).toString();
            return hits.join(", ");
        };
        QUrl url(TestDb::serverAddress());
        QUrlQuery query(url);
        query.addQueryItem("options", "-csearch_path%3D" + schema);
        url.setQuery(query);
        const QString address = url.toString();

        auto [code, out] = runAdmin({"demo", address});
        QVERIFY2(code == 0, qPrintable(out));
        QCOMPARE(sprung(), QString());
        const auto psql = [&address](const QString& sql) {
            QProcess p;
            p.start("psql", {"-X", "-q", "-v", "ON_ERROR_STOP=1", address, "-c", sql});
            p.waitForFinished(30000);
            return p.exitCode();
        };
        // The traps work: a statement that names lower() as the program did before catches one.
        QCOMPARE(psql("SELECT lower(\"Firma\") FROM \"Lieferanten\" LIMIT 1"), 0);
        QVERIFY2(sprung().contains("lower"), qPrintable(sprung()));
        planter->execute("DELETE FROM public.falle");

        QStringList errors;
        auto data = start(address, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        dataset::DaoTable& t = *data->Lieferanten;
        for (const char* prefix : {"äp", "Übers", "stra", "be", "zu", "x"})
            t.locate("Firma", prefix, true, true);
        QVERIFY(t.locate("Firma", "äpf", true, true));
        t.edit();
        data->LieferantenKDNR->setAsString("K-Ä");
        t.post();
        t.insert();
        data->LieferantenFirma->setAsString("Ölmühle");
        t.post();
        QVERIFY(t.locate("Firma", "Beta", true, true));
        t.remove();
        t.last();
        t.first();
        QCOMPARE(t.displayTexts({0, 1, 2}, {data->LieferantenFirma, data->LieferantenURL}).size(), size_t(3));
        QCOMPARE(sprung(), QString());
        auto db = suppliers::openSupplierDatabase(address, {});
        QVERIFY(!suppliers::allSupplierEntries(*db).empty()); // the search over every field and the export
        QVERIFY(!passwordReport(*db, {}).empty());            // some have no password
        QVERIFY(!suppliers::entryVersions(*db, 2).empty());
        QVERIFY(!suppliers::latestVersions(*db, 10).empty());
        const auto deleted = suppliers::deletedEntries(*db);
        QCOMPARE(deleted.size(), size_t(1));
        QCOMPARE(sprung(), QString());

        const QString version = QString::number(deleted.front().version);
        // Old enough for the prune below to remove.
        db->connection().execute(QStringLiteral("UPDATE %1 SET \"Zeit\" = '2020-01-01T00:00:00Z'")
                                     .arg(db->connection().qualified("LieferantenVerlauf")));
        QCOMPARE(sprung(), QString());
        const QString fixture = QStringLiteral(FIXTURES_DIR) + "/V2000_with-password.mdb";
        const QList<QStringList> commands{{"verlauf", address},
                                          {"verlauf", address, "--geloescht"},
                                          {"verlauf", address, "--eintrag", "2"},
                                          {"wiederherstellen", address, version},
                                          {"wiederherstellen", address, version}, // refused: restored already
                                          {"verlauf", address, "--kuerzen", "1"},
                                          {"check", address},
                                          {"create", address},
                                          {"import", fixture, address, "--table", "Table1", "--column", "Firma=Data",
                                           "--replace", "--ohne-kennwoerter"}};
        for (const QStringList& command : commands) {
            std::tie(code, out) = runAdmin(command);
            QVERIFY2(sprung().isEmpty(), qPrintable(command.join(' ') + " → " + sprung()));
            // "create" finds the tables there; "check" names the role that may create beside them.
            const bool refused = command[0] == "create" || command[0] == "check" ||
                                 (command[0] == "wiederherstellen" && &command != &commands[3]);
            QVERIFY2((code == 0) != refused, qPrintable(command.join(' ') + " → " + out));
            if (command[0] == "check")
                QVERIFY2(out.contains("REVOKE CREATE ON SCHEMA \"" + schema + "\" FROM \"lieferanten_pflanzer\""),
                         qPrintable(out));
        }
        // A colleague's insert with psql, whose search path holds the planted objects.
        QCOMPARE(psql("INSERT INTO \"Lieferanten\" (\"Firma\") VALUES ('Zander')"), 0);
        QCOMPARE(sprung(), QString());
    }

    // Tables made in public before they had a schema of their own keep
    // working where they are; "check" says how to move them, and after the
    // move the program finds them in their own schema.
    void tablesFromBeforeStayWhereTheyAreUntilMoved() {
        const QString plain = TestDb::serverAddress();
        QUrl inPublic(plain);
        QUrlQuery query(inPublic);
        query.addQueryItem("options", "-csearch_path%3Dpublic");
        inPublic.setQuery(query);
        auto owner = engine::openDatabase(plain, QString());
        const auto cleanUp = qScopeGuard([&owner] {
            owner->execute("DROP SCHEMA IF EXISTS lieferanten CASCADE");
            owner->execute("DROP TABLE IF EXISTS public.\"Lieferanten\", public.\"LieferantenVerlauf\", "
                           "public.\"LieferantenZugriffe\" CASCADE");
            owner->execute("DROP FUNCTION IF EXISTS public.\"LieferantenVerlaufFuehren\"() CASCADE");
            owner->execute("DROP FUNCTION IF EXISTS public.\"LieferantenZurueckholen\"(bigint)");
            owner->execute("DROP FUNCTION IF EXISTS public.\"LieferantenMelden\"() CASCADE");
            owner->execute("DROP FUNCTION IF EXISTS public.\"LieferantenZugriffMelden\"(integer, text)");
            owner->execute("DROP FUNCTION IF EXISTS public.\"LieferantenZugriffeSchuetzen\"() CASCADE");
        });
        auto [code, out] = runAdmin({"demo", inPublic.toString()});
        QVERIFY2(code == 0, qPrintable(out));

        QStringList errors;
        auto data = start(plain, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QCOMPARE(data->Lieferanten->recordCount(), 30);
        data->Lieferanten->edit();
        data->LieferantenKDNR->setAsString("vorher");
        data->Lieferanten->post();
        data.reset();

        std::tie(code, out) = runAdmin({"check", plain});
        QCOMPARE(code, 1);
        QVERIFY2(out.contains("nicht in einem eigenen") && out.contains("lieferanten-admin create"), qPrintable(out));
        // The administrator runs what check printed.
        {
            engine::WriteTransaction tx(owner->connection());
            for (const QString& line : out.split('\n'))
                if (line.startsWith("    ") && !line.contains("<Kollegen>") && !line.contains("BEGIN") &&
                    !line.contains("COMMIT"))
                    owner->execute(line.trimmed().chopped(1));
            tx.commit();
        }
        std::tie(code, out) = runAdmin({"create", plain});
        QVERIFY2(code == 0, qPrintable(out));
        std::tie(code, out) = runAdmin({"check", plain});
        QVERIFY2(out.contains("Schema: lieferanten") && !out.contains("nicht in einem eigenen") &&
                     out.contains("nicht verschlüsselt"),
                 qPrintable(out));

        data = start(plain, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join('|')));
        QCOMPARE(data->LieferantenKDNR->asString(), QStringLiteral("vorher"));
        data->Lieferanten->edit();
        data->LieferantenKDNR->setAsString("nachher");
        data->Lieferanten->post();
        QCOMPARE(suppliers::entryVersions(*suppliers::openSupplierDatabase(plain, {}),
                                          data->LieferantenID->asString().toLongLong())
                     .size(),
                 size_t(2));
    }

    void adminToolWorksOnAServer() {
        TestDb db; // a schema with the table already
        const auto run = runAdmin;
        auto [code, out] = run({"create", db.path()});
        QVERIFY(code != 0);
        QVERIFY2(out.contains("gibt es in dieser Datenbank bereits"), qPrintable(out));
        QVERIFY(!out.contains("testkennwort"));
        db.exec("DROP TABLE \"Lieferanten\"");
        std::tie(code, out) = run({"demo", db.path()});
        QCOMPARE(code, 0);
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\"").toInt(), 30);
        const QString fixture = QStringLiteral(FIXTURES_DIR) + "/V2000_with-password.mdb";
        if (QFileInfo::exists(fixture)) {
            std::tie(code, out) = run({"import", fixture, db.path(), "--table", "Table1", "--column", "Firma=Data",
                                       "--append", "--ohne-kennwoerter"});
            QCOMPARE(code, 0);
            QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\"").toInt(), 33);
        }
        // The sort index serves the list and the search.
        const auto sortIndexes = [&db] {
            return db
                .scalar("SELECT string_agg(indexname, ',') FROM pg_indexes WHERE schemaname = '" + db.schema() +
                        "' AND indexname LIKE 'LieferantenFirma%'")
                .toString();
        };
        QCOMPARE(sortIndexes(), QStringLiteral("LieferantenFirmaDin5007"));
        // A table sorted by the earlier key gets today's index from `create`, no data touched.
        db.exec("DROP INDEX \"" + db.schema() + "\".\"LieferantenFirmaDin5007\"");
        db.exec("CREATE INDEX \"LieferantenFirmaSort\" ON \"" + db.schema() +
                "\".\"Lieferanten\" (lower(\"Firma\" COLLATE \"C\"), \"ID\")");
        std::tie(code, out) = run({"create", db.path()});
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("sortiert jetzt wie ein deutsches Wörterbuch"), qPrintable(out));
        QCOMPARE(sortIndexes(), QStringLiteral("LieferantenFirmaDin5007"));
        QCOMPARE(db.scalar("SELECT count(*) FROM \"Lieferanten\"").toInt(), QFileInfo::exists(fixture) ? 33 : 30);
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
