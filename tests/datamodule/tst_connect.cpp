/*
 * Checks how the data module connects at start-up: where it finds its settings, how it falls back
 * and which messages it reports. Each test fills three temporary folders (program, data,
 * configuration) with a settings file and a database. It then builds a TData through start(),
 * which collects every exception the module reports into Start::errors. initTestCase points the
 * XDG variables into m_config so that the settings search never leaves the test's folders, and
 * init() empties all three folders before each test. The assertions cover the messages, the file
 * actually opened, whether the supplier table is active, and side effects such as file bytes and
 * locks.
 */
#include <QtTest>
#include <functional>
#include <unistd.h>

#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "engine/EngineError.h"
#include "files/FileUseLock.h"
#include "settings/SettingsFile.h"
#include "suppliers/SupplierSchema.h"

// Runs f and returns the what() text of any std::exception it throws, or an empty string when f
// returns normally. Tests therefore compare the result with QString() to mean "succeeded" and
// check isEmpty() to mean "was refused". Exceptions not derived from std::exception pass through.
static QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// The start-up's connection: settings file, file tests, fallback, engine messages.
class TestConnect : public QObject {
    Q_OBJECT

    struct Start {
        // Every exception the module hands to its error callback, in the order reported; most
        // tests check that there is exactly one.
        QStringList errors;
        // Owned here so a test can inspect the tables after the start; reset() destroys the module
        // before the file is checked again.
        std::unique_ptr<TData> data;
    };

    // Starts the data module for a program in `programFolder`, with the given settings file content.
    static Start start(const QString& programFolder, const QByteArray* ini) {
        // The program path has no extension; the settings file beside it is this path plus ".ini",
        // as settingsCandidates at 371 also derives.
        const QString exe = programFolder + "/Lieferanten";
        // With a null ini, nothing is written beside the program, so the search goes on to the
        // user's and system folders. The open and write results are not checked here.
        if (ini) {
            QFile f(exe + ".ini");
            f.open(QIODevice::WriteOnly);
            f.write(*ini);
        }
        // The callback appends to this Start, so messages raised while TData is being constructed
        // are already in s.errors when start returns.
        Start s;
        // As the program starts: the file is opened ahead, and every refusal still comes from the module's own open.
        s.data = std::make_unique<TData>([&s](const std::exception& e) { s.errors << QString::fromUtf8(e.what()); },
                                         dataset::defaultEngineFactory(), exe, TData::PasswordPrompt{},
                                         suppliers::StepProgress{}, TData::openAhead(exe));
        return s;
    }

    // Creates an encrypted file with the supplier table and one row 'Alpha', which later tests
    // read back or update. An empty password gives the unencrypted file used by the "plain" row.
    static void makeDatabase(const QString& path,
                             const QString& password = QString::fromLatin1(suppliers::databasePassword)) {
        auto db = engine::createDatabase(path, password);
        suppliers::createSupplierTable(*db);
        db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Alpha')");
    }

    // Shorthand for a start in the test's own program folder.
    Start start_(const QByteArray& ini) const { return start(m_program.path(), &ini); }

    // Builds a minimal settings file with CRLF endings. For example, "/d/lief.db" gives
    // "[DB]\r\nmain=/d/lief.db\r\n". noDatabaseDefined and
    // bareNameIsLookedForInTheCurrentFolderFirst use LF-only content, so both endings are
    // exercised.
    static QByteArray settings(const QString& path) { return "[DB]\r\nmain=" + path.toUtf8() + "\r\n"; }

    QTemporaryDir m_program;
    QTemporaryDir m_data;
    // init() removes and recreates each of these folders before every test.
    QTemporaryDir m_config; // stands in for the user's and the system's configuration folders

    // Matches XDG_CONFIG_HOME as set in initTestCase, followed by the program's own subfolder and
    // file name.
    QString userSettings() const { return m_config.filePath("home/lieferanten/Lieferanten.ini"); }
    // n is 1 or 2, the two absolute entries of XDG_CONFIG_DIRS. The relative entry between them is
    // expected to be skipped, since the "not found" message lists only these two.
    QString systemSettings(int n) const {
        return m_config.filePath(QString("sys%1/lieferanten/Lieferanten.ini").arg(n));
    }

    // Creates the parent folders first. A failed QVERIFY here marks the test failed and returns
    // only from this helper.
    static void write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    // A start on a file does not load the server's client library and the many it needs, nor the strength
    // estimator's dictionaries.
    void aFileStartLoadsNoServerLibrary() {
        // /proc/self/maps lists the shared objects mapped into this process on Linux. QtTest runs
        // the slots in declaration order, so this check runs before any later test could have
        // loaded a library.
        const QString path = m_data.filePath("ohne-server.db");
        makeDatabase(path);
        Start s = start_(settings(path));
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        QVERIFY(s.data->Lieferanten->active());
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray loaded = maps.readAll();
        QVERIFY(!loaded.contains("libpq.so"));
        QVERIFY(!loaded.contains("libzxcvbn.so"));
    }

    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", m_config.filePath("home").toUtf8());
        // The middle "relativ" entry tests that a relative XDG entry does not become a search
        // place.
        qputenv("XDG_CONFIG_DIRS", (m_config.filePath("sys1") + ":relativ:" + m_config.filePath("sys2")).toUtf8());
    }

    void init() {
        // removeRecursively deletes the folder itself, so mkpath recreates it empty for the next
        // test.
        QDir(m_config.path()).removeRecursively();
        QDir().mkpath(m_config.path());
        QDir(m_program.path()).removeRecursively();
        QDir().mkpath(m_program.path());
        QDir(m_data.path()).removeRecursively();
        QDir().mkpath(m_data.path());
    }

    // Files that are not ours: one message naming the file and the cause, the
    // table closed, the file's bytes unchanged.
    void badFilesAreNamedWithTheirCause_data() {
        // kind selects how lief.db is made; cause is a substring expected in the single message.
        // The truncated row's cause is empty, and contains("") is always true, so only the path is
        // checked there.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("another program's file") << "png"
                                                << "keine Lieferanten-Datenbank";
        QTest::newRow("plain SQLite") << "plain"
                                      << "unverschlüsselte SQLite-Datenbank";
        QTest::newRow("Access file") << "mdb"
                                     << "lieferanten-admin import";
        QTest::newRow("truncated") << "truncated"
                                   << "";
        QTest::newRow("short") << "short"
                               << "zu kurz";
        QTest::newRow("zero bytes") << "empty"
                                    << "leer (0 Byte)";
        QTest::newRow("folder") << "folder"
                                << "Ordner";
    }

    void badFilesAreNamedWithTheirCause() {
        QFETCH(QString, kind);
        QFETCH(QString, cause);
        const QString path = m_data.filePath("lief.db");
        if (kind == "folder") {
            QDir().mkpath(path);
        } else if (kind == "mdb") {
            // FIXTURES_DIR comes from the build; the copied file is an Access database that has a
            // password.
            const QString fixture = QStringLiteral(FIXTURES_DIR) + "/V2000_with-password.mdb";
            QVERIFY(QFile::copy(fixture, path));
        } else if (kind == "plain") {
            // An empty password leaves the database unencrypted.
            makeDatabase(path, "");
        } else if (kind == "truncated" || kind == "short") {
            // Three hundred rows, each with a 500-character remark, make the file span many pages.
            // "truncated" then keeps a third of its size, and "short" keeps only 500 bytes.
            makeDatabase(path);
            {
                auto db = engine::openDatabase(path, suppliers::builtInKey());
                for (int i = 0; i < 300; ++i)
                    db->execute("INSERT INTO Lieferanten (Firma, Bemerkung) VALUES ($1, $2)",
                                {QString("F%1").arg(i), QString(500, u'b')});
            }
            QFile f(path);
            QVERIFY(f.resize(kind == "short" ? 500 : f.size() / 3));
        } else {
            // This branch covers "png" and "empty". The empty kind writes nothing, giving a
            // zero-byte file; png writes a PNG header followed by 4096 filler bytes.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            if (kind == "png")
                f.write(QByteArray("\x89PNG\r\n\x1a\n") + QByteArray(4096, '\x5a'));
        }
        // A snapshot of the bytes to compare after the start; a folder has no bytes to compare.
        const QByteArray before = kind == "folder" ? QByteArray() : [&] {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        const QByteArray ini = settings(path);
        Start s = start(m_program.path(), &ini);
        QCOMPARE(s.errors.size(), 1);
        QVERIFY2(s.errors[0].contains(path), qPrintable(s.errors[0]));
        QVERIFY2(s.errors[0].contains(cause), qPrintable(s.errors[0]));
        QVERIFY(!s.data->Lieferanten->active());
        // Destroying the module first means any write made while closing would show up in the
        // comparison. The "-journal" check ensures no rollback journal was left beside the file.
        s.data.reset();
        if (kind != "folder") {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            QVERIFY(f.readAll() == before);
            QVERIFY(!QFile::exists(path + "-journal"));
        }
    }

    // File permissions only hold for a user other than root: ctest runs this
    // once more under an unprivileged user.
    void filePermissionsAreNamed() {
        // Root bypasses the permission bits, so every refusal below would never occur.
        if (geteuid() == 0)
            QSKIP("root reads and writes every file; see tst_connect_unprivileged");
        const QString path = m_data.filePath("lief.db");
        makeDatabase(path);
        const QByteArray ini = settings(path);

        // With no permission bits at all, the single message must name the file and say it cannot
        // be read.
        QFile::setPermissions(path, {});
        {
            Start s = start(m_program.path(), &ini);
            QCOMPARE(s.errors.size(), 1);
            QVERIFY2(s.errors[0].contains(path) && s.errors[0].contains("nicht gelesen"), qPrintable(s.errors[0]));
        }

        // Read-only: it opens, and a change is refused with a message.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
        {
            Start s = start(m_program.path(), &ini);
            QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
            QVERIFY(s.data->Lieferanten->active());
            QVERIFY(!s.data->Lieferanten->canModify());
            QVERIFY(!messageOf([&] { s.data->Lieferanten->edit(); }).isEmpty());
        }

        // A folder where the journal cannot be written: the save says so and keeps the values.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        QFile::setPermissions(m_data.path(), QFile::ReadOwner | QFile::ExeOwner);
        {
            Start s = start(m_program.path(), &ini);
            QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
            s.data->Lieferanten->edit();
            s.data->LieferantenKDNR->setAsString("neu");
            const QString error = messageOf([&] { s.data->Lieferanten->post(); });
            QVERIFY2(error.contains("Ordner") && error.contains("journal"), qPrintable(error));
            QCOMPARE(s.data->LieferantenKDNR->asString(), QStringLiteral("neu"));
        }
        // Write access is restored so the next steps, and init() for later tests, can create and
        // remove files here.
        QFile::setPermissions(m_data.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // A folder this user may not enter (not yet in its group): named, in German, no look elsewhere.
        QVERIFY(QDir(m_data.path()).mkdir("team"));
        const QString inFolder = m_data.filePath("team/lief.db");
        QVERIFY(QFile::rename(path, inFolder));
        // A same-named file in the program folder checks that a folder which exists but cannot be
        // entered is reported, not fallen back from.
        makeDatabase(m_program.filePath("lief.db")); // a file of that name in the program's folder
        // Without the execute bit, the "team" folder cannot be entered.
        QFile::setPermissions(m_data.filePath("team"), QFile::ReadOwner | QFile::WriteOwner);
        {
            const QByteArray blocked = settings(inFolder);
            Start s = start(m_program.path(), &blocked);
            // The bit is restored before any assertion, because a failing QCOMPARE returns at once
            // and would leave a folder that init() cannot remove.
            QFile::setPermissions(m_data.filePath("team"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QCOMPARE(s.errors.size(), 1);
            QVERIFY2(s.errors[0].contains(inFolder) && s.errors[0].contains("'" + m_data.filePath("team") + "'") &&
                         s.errors[0].contains("nicht betreten") && !s.errors[0].contains(m_program.path()),
                     qPrintable(s.errors[0]));
            QVERIFY(!s.data->Lieferanten->active());
        }
    }

    void opensTheFileNamedInTheSettings() {
        makeDatabase(m_data.filePath("lief.db"));
        const QByteArray ini = settings(m_data.filePath("lief.db"));
        Start s = start(m_program.path(), &ini);
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        QVERIFY(s.data->Lieferanten->active());
        QCOMPARE(s.data->LieferantenFirma->asString(), QStringLiteral("Alpha"));
    }

    // A file opened ahead is taken only for the same file; one not taken, or
    // not used at all, lets go of the file: nobody is locked out by it.
    void aFileOpenedAheadIsTakenOnlyForTheSameFile() {
        const QString first = m_data.filePath("erste.db");
        const QString second = m_data.filePath("zweite.db");
        makeDatabase(first);
        makeDatabase(second);
        const QString exe = m_program.path() + "/Lieferanten";
        const QByteArray ini = settings(first);
        write(exe + ".ini", ini);
        // Tries to take an exclusive use lock on the file. An empty message means nobody else
        // holds it; the temporary lock is released at the end of the expression.
        const auto alone = [](const QString& path) {
            return messageOf([&] { engine::FileUseLock(path, engine::FileUseLock::Exclusive); });
        };
        { dataset::OpenAhead unused = TData::openAhead(exe); }
        QCOMPARE(alone(first), QString());
        {
            dataset::OpenAhead ahead = TData::openAhead(exe);
            // The settings now name the second file, so the first file, opened ahead, must not be
            // used. It is released while the module opens and holds the second.
            write(exe + ".ini", settings(second)); // the settings changed meanwhile
            Start s;
            s.data = std::make_unique<TData>([&s](const std::exception& e) { s.errors << QString::fromUtf8(e.what()); },
                                             dataset::defaultEngineFactory(), exe, TData::PasswordPrompt{},
                                             suppliers::StepProgress{}, std::move(ahead));
            QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
            QCOMPARE(s.data->Database->database(), second);
            QCOMPARE(alone(first), QString());
            QVERIFY(!alone(second).isEmpty()); // the module holds the file it opened
        }
    }

    // The open ahead reads the list's first screen into the file's cache and lets go of the file: another program
    // writes at once after. It reads nothing from a file the start first brings up to this program's schema (its
    // list may lack the index), and waits for no other program's write: the window does that itself. A read that
    // fails leaves the file opened ahead to the module all the same.
    void theOpenAheadReadsTheFirstScreenAndLetsGo() {
        const QString path = m_data.filePath("voll.db");
        makeDatabase(path);
        const QString key = QString::fromLatin1(suppliers::databasePassword);
        auto other = engine::openDatabase(path, key);
        // A recursive CTE adds 1500 rows named "Firma 1" to "Firma 1500", so the list is longer
        // than its first screen.
        other->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1500) INSERT INTO "
                       "Lieferanten (Firma) SELECT 'Firma ' || i FROM n");
        // The other connection does not wait for locks, so any lock left by the read ahead would
        // make its next write fail at once.
        other->connection().setWaitForLocks(false);
        {
            auto db = engine::openDatabase(path, key);
            // 32 is the count of rows the read ahead brings in. The other connection's UPDATE then
            // goes through immediately, showing that no read lock stayed behind.
            QCOMPARE(TData::readListAhead(*db), 32);
            QCOMPARE(messageOf([&] { other->execute("UPDATE Lieferanten SET KDNR = 'neu' WHERE Firma = 'Alpha'"); }),
                     QString());
            // While the other connection holds an exclusive transaction, the read ahead must fail
            // quickly rather than wait out the lock timeout.
            other->execute("BEGIN EXCLUSIVE");
            QElapsedTimer refused;
            refused.start();
            QVERIFY(!messageOf([&] { TData::readListAhead(*db); }).isEmpty());
            QCOMPARE_LT(refused.elapsed(), 2500); // not the five seconds another program's lock is waited for
            other->execute("ROLLBACK");
            // With a different schema version stamped in the file, the read ahead reads nothing
            // and returns 0. The program's version is then restored so the file opens normally
            // below.
            db->execute("PRAGMA user_version = 7");
            QCOMPARE(TData::readListAhead(*db), 0);
            db->execute(QStringLiteral("PRAGMA user_version = %1").arg(suppliers::supplierSchemaVersion));
        }
        // The read callback always throws, yet take() with the same path and key must still hand
        // over the opened database. That database sees the KDNR "neu" written earlier.
        dataset::OpenAhead ahead = dataset::OpenAhead::start(
            path, key, {}, [](engine::Database&) { throw engine::EngineError(engine::ErrInternal, "gescheitert"); });
        auto taken = ahead.take(path, key, {});
        QVERIFY(taken);
        QCOMPARE(taken->query("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").value(0).value(0).toString(),
                 QStringLiteral("neu"));
    }

    // A file whose list was sorted by the earlier key (umlauts only, accents
    // after Z) is sorted as a German dictionary from its next start on, with
    // no step by the admin; a second start changes nothing.
    void aFileSortedTheEarlierWayIsSortedAnewAtTheStart() {
        const QString path = m_data.filePath("alt.db");
        makeDatabase(path);
        {
            auto db = engine::openDatabase(path, QString::fromLatin1(suppliers::databasePassword));
            // Replaces the current sort index with the earlier style and sets the version to 0, so
            // the start treats this as an old file.
            db->execute("DROP INDEX LieferantenFirmaDin5007");
            db->execute("PRAGMA user_version = 0"); // a file from before the schema versions
            db->execute("CREATE INDEX LieferantenFirmaSort ON Lieferanten (lower(replace(replace(Firma,'Ä','a'),'ä',"
                        "'a')), ID, Firma)");
            db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Zulu'), ('Émoji'), ('Übersee')");
        }
        const QByteArray ini = settings(path);
        // Two starts: the first re-sorts the file, and the second must find nothing to change and
        // give the same result.
        for (int start = 0; start < 2; ++start) {
            Start s = start_(ini);
            QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
            dataset::DaoTable& t = *s.data->Lieferanten;
            QStringList order;
            for (t.first(); !t.eof(); t.next())
                order << s.data->LieferantenFirma->asString();
            // É and Ü sort as E and U, before Zulu, instead of after Z as under the earlier key.
            QCOMPARE(order, QStringList({"Alpha", "Émoji", "Übersee", "Zulu"}));
            // group_concat returning exactly this one name shows that the earlier index was
            // dropped and no other index remains.
            const auto indexes = s.data->Database->handle()->query(
                "SELECT group_concat(name) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Lieferanten'");
            QCOMPARE(indexes.value(0).value(0).toString(), QStringLiteral("LieferantenFirmaDin5007"));
        }
    }

    // The first settings file found wins: beside the program, then the user's,
    // then each of the system's configuration folders.
    void settingsAreLookedForInOrder_data() {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("used");
        QTest::newRow("beside the program first") << QStringList{"program", "user", "system1"} << "program";
        QTest::newRow("then the user's") << QStringList{"user", "system1", "system2"} << "user";
        QTest::newRow("then the system's, in order") << QStringList{"system1", "system2"} << "system1";
        QTest::newRow("the last system folder") << QStringList{"system2"} << "system2";
    }

    void settingsAreLookedForInOrder() {
        QFETCH(QStringList, present);
        QFETCH(QString, used);
        const QHash<QString, QString> places{{"program", m_program.filePath("Lieferanten.ini")},
                                             {"user", userSettings()},
                                             {"system1", systemSettings(1)},
                                             {"system2", systemSettings(2)}};
        // Each place gets its own database named after the place, so the opened file's name shows
        // which settings file won.
        for (const QString& place : present) {
            makeDatabase(m_data.filePath(place + ".db"));
            write(places[place], settings(m_data.filePath(place + ".db")));
        }
        Start s = start(m_program.path(), nullptr);
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        QCOMPARE(s.data->Database->database(), m_data.filePath(used + ".db"));
    }

    void noSettingsFileNamesEveryPlaceSearched() {
        Start s = start(m_program.path(), nullptr);
        // The message lists every candidate in search order, separated by CRLF, and ends with
        // where the file names the database.
        QCOMPARE(s.errors, QStringList{"Keine Einstellungsdatei gefunden. Gesucht wurde hier:\r\n" +
                                       m_program.filePath("Lieferanten.ini") + "\r\n" + userSettings() + "\r\n" +
                                       systemSettings(1) + "\r\n" + systemSettings(2) +
                                       "\r\nDie Datei nennt im Abschnitt [DB] unter main die Datenbank."});
        QVERIFY(!s.data->Database->connected());
        QVERIFY(!s.data->Lieferanten->active());
        // Without the variables: ~/.config and /etc/xdg.
        const QByteArray home = qgetenv("XDG_CONFIG_HOME"), dirs = qgetenv("XDG_CONFIG_DIRS");
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("XDG_CONFIG_DIRS");
        const QStringList places = settings::settingsCandidates(m_program.filePath("Lieferanten"));
        qputenv("XDG_CONFIG_HOME", home);
        qputenv("XDG_CONFIG_DIRS", dirs);
        QCOMPARE(places, (QStringList{m_program.filePath("Lieferanten.ini"),
                                      QDir::homePath() + "/.config/lieferanten/Lieferanten.ini",
                                      "/etc/xdg/lieferanten/Lieferanten.ini"}));
    }

    void noDatabaseDefined_data() {
        // Each row's settings file exists but has no usable main entry under [DB]. All three give
        // the same engine message.
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no section") << true << QByteArray("[Andere]\nmain=/x.db\n");
        QTest::newRow("no key") << true << QByteArray("[DB]\nhaupt=/x.db\n");
        QTest::newRow("empty value") << true << QByteArray("[DB]\nmain=\n");
    }

    void noDatabaseDefined() {
        QFETCH(bool, withFile);
        QFETCH(QByteArray, content);
        Start s = start(m_program.path(), withFile ? &content : nullptr);
        QCOMPARE(s.errors, QStringList{"TKADaoDatabase.F_Set_Active: Database property is not defined!"});
        QVERIFY(!s.data->Database->connected());
        QVERIFY(!s.data->Lieferanten->active());
    }

    void startWritesNothingIntoTheSettingsFile() {
        makeDatabase(m_data.filePath("lief.db"));
        // A comment line and CRLF endings must survive byte for byte, showing that the start does
        // not rewrite the file.
        const QByteArray ini = "; Kommentar\r\n[DB]\r\nmain=" + m_data.filePath("lief.db").toUtf8() + "\r\n";
        start(m_program.path(), &ini);
        QFile f(m_program.filePath("Lieferanten.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), ini);
    }

    // The configured folder does not exist, so the same file name is looked for in the program
    // folder and opened there. database() then reports that path.
    void missingFileFallsBackToTheProgramFolder() {
        makeDatabase(m_program.filePath("lief.db"));
        const QByteArray ini = settings(m_data.filePath("weg/lief.db"));
        Start s = start(m_program.path(), &ini);
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        QVERIFY(s.data->Lieferanten->active());
        QCOMPARE(s.data->Database->database(), m_program.path() + "/lief.db");
    }

    void missingEverywhere_data() {
        QTest::addColumn<QString>("path");
        // reported is the suffix appended to the program folder in the message and in database().
        QTest::addColumn<QString>("reported");
        QTest::newRow("missing file") << "weg/lief.db"
                                      << "/lief.db";
        // A folder is looked for in the program folder too, and then named as a folder.
        QTest::newRow("a folder") << "."
                                  << "/.";
        QTest::newRow("trailing separator: the program folder itself") << "weg/"
                                                                       << "/";
    }

    void missingEverywhere() {
        QFETCH(QString, path);
        QFETCH(QString, reported);
        // "weg" exists, so "weg/" names an existing folder while "weg/lief.db" stays missing.
        QDir(m_data.path()).mkpath("weg");
        const QByteArray ini = settings(m_data.path() + "/" + path);
        Start s = start(m_program.path(), &ini);
        // "." and "weg/" both name folders, so the message says so, quoting the configured path.
        // "weg/lief.db" falls back to "<program>/lief.db" and is then reported as not found.
        if (path.endsWith('/') || path == ".")
            QCOMPARE(s.errors, QStringList{"Die Datenbankdatei '" + m_data.path() + "/" + path +
                                           "' kann nicht geöffnet werden: das ist ein Ordner, keine Datei"});
        else
            QCOMPARE(s.errors, QStringList{"Cannot find Database:\r\n" + m_program.path() + reported});
        QVERIFY(!s.data->Database->connected());
        // Even on failure, database() holds the last path tried in the program folder.
        QCOMPARE(s.data->Database->database(), m_program.path() + reported);
    }

    void bareNameIsLookedForInTheCurrentFolderFirst() {
        makeDatabase(m_data.filePath("lief.db"));
        const QString before = QDir::currentPath();
        // The working directory is restored right after the start, before any assertion can return
        // early.
        QDir::setCurrent(m_data.path());
        const QByteArray ini = "[DB]\nmain=lief.db\n";
        Start s = start(m_program.path(), &ini);
        QDir::setCurrent(before);
        QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        // database() keeps the bare name as written, not an absolute path.
        QCOMPARE(s.data->Database->database(), QStringLiteral("lief.db"));
    }

    void engineMessagesReachTheErrorBox_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("wrong password") << "password";
        QTest::newRow("not a database") << "foreign";
        QTest::newRow("no supplier table") << "notable";
    }

    void engineMessagesReachTheErrorBox() {
        QFETCH(QString, kind);
        const QString path = m_data.filePath("lief.db");
        if (kind == "password") {
            // The file is encrypted with a different password, so the module's key cannot open it.
            makeDatabase(path, "anderes");
        } else if (kind == "foreign") {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4096, 'x'));
        } else {
            // A valid file without the supplier table: the connection succeeds, but the table
            // stays inactive.
            engine::createDatabase(path, suppliers::builtInKey())->execute("CREATE TABLE Andere (x)");
        }
        const QByteArray ini = settings(path);
        Start s = start(m_program.path(), &ini);
        QCOMPARE(s.errors.size(), 1);
        QVERIFY(!s.errors.front().isEmpty());
        QVERIFY(!s.data->Lieferanten->active());
        QCOMPARE(s.data->Database->connected(), kind == "notable");
    }

    void databaseCannotBeSetWhileConnected() {
        makeDatabase(m_data.filePath("lief.db"));
        const QByteArray ini = settings(m_data.filePath("lief.db"));
        Start s = start(m_program.path(), &ini);
        try {
            // setDatabase must throw while connected; reaching QFAIL means it did not.
            s.data->Database->setDatabase("/anders.db");
            QFAIL("no error");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     QStringLiteral("TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!"));
        }
        // Disconnecting closes the supplier table with it; the password property keeps its value
        // afterwards.
        s.data->Database->setConnected(false);
        QVERIFY(!s.data->Lieferanten->active());
        s.data->Database->setConnected(false); // closing a closed connection does nothing
        QCOMPARE(s.data->Database->databasePassword, QStringLiteral("wyvernquilt"));
    }
};

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestConnect)
#include "tst_connect.moc"
