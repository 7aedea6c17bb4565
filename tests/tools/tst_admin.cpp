/*
 * Tests the administrator's command-line tool end to end by running it as a separate process,
 * through runAdminTool or, where it asks questions on a terminal, under script. Each test then
 * inspects the exit code, the output and the resulting database files. Helpers build files with
 * the tool's own generate command, open them directly through the engine, damage them, rewrite
 * them in the SQLCipher 3 format through sqlcipherShell, and list dot-named leftovers in the
 * shared temporary folder. All tests share m_dir, so each uses its own file names or removes the
 * file first. Exit codes read the same throughout: 0 done, 1 refused, failed or something found, 2
 * wrong call.
 */
#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AdminTool.h"
#include "TestDb.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "sqlite/FileMaintenance.h"
#include "suppliers/SupplierSchema.h"

// The administrator's file commands: backup of a live file, and check.
class TestAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    using Run = AdminRun;

    // Runs the tool with the given arguments and optional standard input; the returned AdminRun
    // carries code, out and err as the tests read them.
    static Run admin(const QStringList& args, const QByteArray& input = {}) { return runAdminTool(args, input); }

    // The tool on a terminal of its own (util-linux' script); each answer is
    // typed once the question before it shows. Output is what the terminal showed.
    static Run onTerminal(const QStringList& args, const QList<QPair<QString, QString>>& dialogue) {
        QStringList quoted{QStringLiteral(ADMIN_TOOL)};
        quoted << args;
        // Every word, including the tool's path, is wrapped in single quotes for the shell that
        // script starts, and each embedded quote becomes '\'' (close, escaped quote, reopen), e.g.
        // it's becomes 'it'\''s'.
        for (QString& a : quoted)
            a = "'" + a.replace("'", "'\\''") + "'";
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // script -q -e -c runs the command on a pseudo-terminal of its own and returns the
        // command's exit code; the typescript goes to /dev/null, so only the merged output comes
        // back through the pipe.
        p.start("script", {"-qec", quoted.join(' '), "/dev/null"});
        p.waitForStarted();
        QString shown;
        // For each pair, output is read until the question appears or the process ends. Everything
        // up to and including the question is then dropped, so a later question with the same
        // words is not matched against old output. Each answer ends in a carriage return, as Enter
        // typed on a terminal.
        for (const auto& [question, answer] : dialogue) {
            while (!shown.contains(question) && p.state() == QProcess::Running) {
                p.waitForReadyRead(1000);
                shown += QString::fromUtf8(p.readAll());
            }
            shown.remove(0, shown.indexOf(question) + question.size());
            p.write((answer + "\r").toUtf8());
        }
        // The last answer has to reach the tool before the end of input does.
        while (!p.waitForFinished(100) && p.state() == QProcess::Running && p.bytesToWrite() > 0) {
        }
        // Closing the write side gives the tool end of input; the wait for it to finish is bounded
        // at two minutes.
        p.closeWriteChannel();
        p.waitForFinished(120000);
        // A crash or a kill reports -1 instead of an exit code; the output is what followed the
        // last question plus whatever was still unread.
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, shown + QString::fromUtf8(p.readAll()),
                QString()};
    }

    // Opens through the engine, by default with the built-in key taken from
    // suppliers::databasePassword.
    static std::unique_ptr<engine::Database>
    open(const QString& path, const QString& key = QString::fromLatin1(suppliers::databasePassword)) {
        return engine::openDatabase(path, key);
    }

    static QString builtIn() { return QString::fromLatin1(suppliers::databasePassword); }

    // Returns only the nine permission bits of the mode, e.g. 0640 for owner read-write plus group
    // read, so tests compare it against octal literals.
    static int mode(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return int(st.st_mode & 0777);
    }

    // Opens with the built-in key, so it only counts rows in files that still use that key.
    static qint64 count(const QString& path) {
        return open(path)->connection().query("SELECT count(*) FROM Lieferanten").value(0).value(0).toLongLong();
    }

    // Any file of that name is removed first, so generate never meets an existing file. A failure
    // is only logged, and the caller's later checks fail instead.
    QString makeFile(const QString& name, int entries) {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        const Run r = admin({"generate", path, QString::number(entries)});
        if (r.code != 0)
            qWarning() << r.err;
        return path;
    }

    // Spoils bytes inside the file, as a failing disk would.
    static void damage(const QString& path, qint64 offset, qint64 length) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Zeros are written over length bytes at offset; inside the file this keeps the file's
        // size unchanged.
        f.seek(offset);
        f.write(QByteArray(length, '\0'));
    }

    // Rewrites a file in the earlier format (SQLCipher 3), as older versions of the program wrote it.
    static void writeInEarlierFormat(const QString& path, const QString& key) {
        // The export goes to a side file that replaces the original only once it exists, so the
        // path always holds a whole database.
        const QString earlier = path + ".alt";
        QFile::remove(earlier);
        const QString opening =
            key == builtIn() ? "PRAGMA key = '" + key + "'; PRAGMA kdf_iter = 1000;" : "PRAGMA key = '" + key + "';";
        // sqlcipher_export copies schema and data from the opened file into the attached one,
        // which cipher_compatibility 3 makes write in the earlier format under the same key.
        sqlcipherShell(
            path, opening,
            "ATTACH DATABASE '" + earlier + "' AS alt KEY '" + key +
                "'; PRAGMA alt.cipher_compatibility = 3; SELECT sqlcipher_export('alt'); DETACH DATABASE alt;");
        QVERIFY(QFile::exists(earlier));
        // rename swaps the finished copy in for the original in one step.
        QVERIFY(::rename(QFile::encodeName(earlier).constData(), QFile::encodeName(path).constData()) == 0);
    }

    // Lists files in the test folder whose names begin with a dot; the name filters admit nothing
    // else, so an ordinary file such as kill.db-journal is not among them.
    QStringList leftovers() const {
        return QDir(m_dir.path()).entryList({".*.XXXXXX", ".*"}, QDir::Files | QDir::Hidden);
    }

    // Changes and deletes through the engine, as the window saves: each keeps a version.
    static void changeAndDelete(const QString& path) {
        auto db = open(path);
        auto first = db->openRecordset("Lieferanten");
        // Sorting by Firma before opening the derived recordset fixes which entries positions 0
        // and 1 are: the first gets a new Kennwort and the second is deleted, which leaves two
        // versions.
        first->setSort("[Firma] ASC ");
        auto rs = first->openRecordset();
        const int kennwort = rs->columnIndex("Kennwort");
        rs->setAbsolutePosition(0);
        // The row read for editing is written back with only the Kennwort column replaced.
        rs->updateCurrent(rs->readForEdit(), {{kennwort, "zweites-geheim"}});
        rs->setAbsolutePosition(1);
        rs->deleteCurrent();
    }

private slots:
    // The manual pages name every option of --help, and no option is split over two lines.
    void manualPagesKeepOptionsWhole() {
        // An option is two or more letters or hyphens after "--", starting and ending with a
        // letter. If a line break hyphenates --kennwort-stdin, the match stops at --kennwort and
        // the whole option is missing from the output.
        const QRegularExpression option(QStringLiteral("--[a-z][a-z-]*[a-z]"));
        QSet<QString> inHelp;
        for (const auto& m : option.globalMatch(admin({"--help"}).out))
            inHelp << m.captured();
        QSet<QString> inPages;
        for (const char* page : {"lieferanten-admin.1", "Lieferanten.1"}) {
            QFile source(QString(MAN_DIR) + "/" + page);
            QVERIFY(source.open(QIODevice::ReadOnly));
            // Man sources write hyphens as \-, so they are unescaped before options are collected
            // from the source text.
            const QString text = QString::fromUtf8(source.readAll()).replace("\\-", "-");
            // Each page is rendered at several line lengths, so an option broken at any of these
            // widths is missing whole from that output and fails the check.
            for (const int width : {60, 70, 78, 80, 90, 100}) {
                QProcess groff;
                // -rLL=Nn sets the man macros' line length to N ens, which is N character columns
                // in UTF-8 output.
                groff.start("groff", {"-man", "-Tutf8", QString("-rLL=%1n").arg(width), source.fileName()});
                QVERIFY(groff.waitForFinished(30000));
                // Removing every character that is followed by a backspace strips groff's
                // overstruck bold and underline, leaving plain text.
                const QString shown =
                    QString::fromUtf8(groff.readAllStandardOutput()).remove(QRegularExpression(".\\x08"));
                for (const auto& m : option.globalMatch(text)) {
                    QVERIFY2(shown.contains(m.captured()),
                             qPrintable(QString("%1, %2 columns: %3").arg(page).arg(width).arg(m.captured())));
                    inPages << m.captured();
                }
            }
        }
        // Every option that --help mentions must occur in at least one page; options found only in
        // the pages are not checked against --help.
        for (const QString& o : inHelp)
            QVERIFY2(inPages.contains(o), qPrintable(o));
    }

    // On a terminal the tool asks for a new file's company password, and before versions go for good.
    void onATerminalTheToolAsks() {
        const QString secret = "Lange-Leiter-im-Nebel-7";
        const QString withPassword = m_dir.filePath("terminal-mit.db");
        // create asks for the password and then for its repetition; each question is waited for
        // before its answer is typed.
        Run r =
            onTerminal({"create", withPassword}, {{"Firmenkennwort der neuen Datei", secret}, {"wiederholen", secret}});
        QVERIFY2(r.code == 0, qPrintable(r.out));
        QVERIFY(engine::keyOpens(withPassword, secret));
        QVERIFY(!engine::keyOpens(withPassword, QString::fromLatin1(suppliers::databasePassword)));
        QVERIFY(!r.out.contains(secret)); // typed without echo

        const QString without = m_dir.filePath("terminal-ohne.db");
        // An empty answer to demo's question makes a file under the built-in key, reported as
        // having no company password.
        r = onTerminal({"demo", without}, {{"Firmenkennwort der neuen Datei", ""}});
        QVERIFY2(r.code == 0 && r.out.contains("Ohne Firmenkennwort"), qPrintable(r.out));
        QVERIFY(engine::keyOpens(without, QString::fromLatin1(suppliers::databasePassword)));

        changeAndDelete(without);
        // Moving every version far into the past makes both older than 30 days, so --kuerzen has
        // something to propose.
        open(without)->connection().execute("UPDATE LieferantenVerlauf SET Zeit = '2020-01-01T00:00:00Z'");
        // Answering n declines: the tool exits 1 and keeps both versions, as the next lines count.
        r = onTerminal({"verlauf", without, "--kuerzen", "30"}, {{"2 Versionen älter als 30 Tage werden", "n"}});
        QVERIFY2(r.code == 1 && r.out.contains("Nichts entfernt"), qPrintable(r.out));
        QCOMPARE(admin({"verlauf", without}).out.count("Version "), 2);
        const QString listed = admin({"verlauf", without}).out;
        QVERIFY2(listed.contains(QRegularExpression("Version \\d+ · Eintrag \\d+ · geändert · ersetzt am .+ von ")),
                 qPrintable(listed));
        // This time only the final question is waited for and answered j; earlier output is
        // skipped while waiting.
        r = onTerminal({"verlauf", without, "--kuerzen", "30"}, {{"Fortfahren?", "j"}});
        QVERIFY2(r.code == 0 && r.out.contains("2 Versionen älter als 30 Tage entfernt"), qPrintable(r.out));
        // With nothing left to prune the command still exits 0, and one day is said in the
        // singular.
        const Run none = admin({"verlauf", without, "--kuerzen", "1"});
        QVERIFY2(none.code == 0 && none.out.contains("0 Versionen älter als 1 Tag entfernt"), qPrintable(none.out));
    }

    // "bericht": one line an entry that stands out, with why, never its password; 1 when one does.
    void theReportNamesEntriesNotPasswords() {
        const QString path = m_dir.filePath("bericht.db");
        QCOMPARE(admin({"demo", path}).code, 0);
        // The demo file contains entries that stand out, so bericht exits 1; each finding is a
        // tab-indented line that names the entry and the reason.
        const Run r = admin({"bericht", path});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.out.contains("\tCaesar Reinigungsdienst: Adresse ohne Verschlüsselung (http://)\n") &&
                     r.out.contains("\tStraßenbau Schmidt: schwach: Stärke") &&
                     r.out.endsWith("Einträge fallen auf.\n"),
                 qPrintable(r.out));
        // A password from the demo data must appear nowhere in the report.
        QVERIFY(!r.out.contains("Asphalt#1"));
        // A period of zero months is a wrong call, exit code 2.
        QCOMPARE(admin({"bericht", path, "--monate", "0"}).code, 2);
        const QString empty = m_dir.filePath("leer.db");
        QCOMPARE(admin({"create", empty}).code, 0);
        // An empty file has nothing to report: exit 0 and a single sentence.
        const Run none = admin({"bericht", empty, "--monate", "6"});
        QVERIFY2(none.code == 0 && none.out == "Kein Eintrag fällt auf.\n", qPrintable(none.out));
    }

    // An unknown command is named, not answered with the whole help, and fails.
    void anUnknownCommandIsNamed() {
        const Run r = admin({"foo"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.startsWith("Unbekannter Befehl „foo“"), qPrintable(r.err));
        QVERIFY(!r.err.contains("Aufruf:"));
        // A known command called wrongly shows its own call, not every other.
        const Run wrong = admin({"generate", m_dir.filePath("x.db")});
        QCOMPARE(wrong.code, 2);
        QVERIFY2(wrong.err.startsWith("Falscher Aufruf von „generate“") &&
                     wrong.err.contains("lieferanten-admin generate DATEI N") && !wrong.err.contains("import"),
                 qPrintable(wrong.err));
        // The rejected call must not have created the file.
        QVERIFY(!QFile::exists(m_dir.filePath("x.db")));
    }

    // A cron job reads the company password from a file that only its owner may read.
    void aPasswordFileServesUnattendedBackups() {
        const QString secret = "Stille-Nacht-am-Hafen-9";
        const QString path = m_dir.filePath("kron.db");
        // The file is created with the company password read as one line from standard input.
        QCOMPARE(admin({"create", path, "--kennwort-stdin"}, (secret + "\n").toUtf8()).code, 0);
        const QString file = m_dir.filePath("kennwort");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write((secret + "\n").toUtf8());
        f.close();
        // A password file that group or others may read is refused before anything is written, and
        // the error suggests chmod 600.
        for (const auto perms : {QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup,
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther}) {
            QFile::setPermissions(file, perms);
            const Run refused = admin({"backup", "--kennwort-datei", file, path, path + ".kopie"});
            QCOMPARE(refused.code, 1);
            QVERIFY2(refused.err.contains("chmod 600"), qPrintable(refused.err));
            QVERIFY(!QFile::exists(path + ".kopie"));
        }
        // Only owner read and write, mode 0600, is accepted.
        QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
        const Run r = admin({"backup", "--kennwort-datei", file, path, path + ".kopie"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(!QFile::exists(path + ".kopie-lock")); // the backup folder holds backups only
        QVERIFY(engine::keyOpens(path + ".kopie", secret));
        // A new password: passwd reminds of the password file, which now fails.
        const QString next = "Leise-Wellen-am-Steg-4";
        const Run changed = admin({"passwd", path, "--kennwort-stdin"}, (secret + "\n" + next + "\n").toUtf8());
        QVERIFY2(changed.code == 0 && changed.out.contains("--kennwort-datei"), qPrintable(changed.out + changed.err));
        // The file still holds the old password, so a backup using it now fails.
        QVERIFY(admin({"backup", "--kennwort-datei", file, path, path + ".neu"}).code != 0);
    }

    // A file in a folder that is not there: the folder is named.
    void aMissingFolderIsNamed() {
        const QString path = m_dir.filePath("fehlt/neu.db");
        // Both create and demo exit 1 and name the missing parent folder, not the file.
        for (const char* command : {"create", "demo"}) {
            const Run r = admin({command, path});
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains("den Ordner '" + m_dir.filePath("fehlt") + "' gibt es nicht"), qPrintable(r.err));
        }
    }

    // Counts read as a sentence says them: "1 Eintrag", "2 Einträge".
    void countsAreSaidInGerman() {
        // One and two entries exercise the singular and the plural in both generate's and backup's
        // messages.
        for (const int entries : {1, 2}) {
            const QString path = m_dir.filePath(QString("gezaehlt%1.db").arg(entries));
            const QString said = entries == 1 ? "1 Eintrag" : "2 Einträge";
            const Run made = admin({"generate", path, QString::number(entries)});
            QVERIFY2(made.out.contains(said + " angelegt"), qPrintable(made.out));
            const Run saved = admin({"backup", path, path + ".kopie"});
            QVERIFY2(saved.out.contains("(" + said + ")"), qPrintable(saved.out));
        }
    }

    // Another user saves pairs of entries, each pair in one transaction,
    // while backups are taken: each copy is whole, as of one moment.
    void backupWhileAnotherConnectionWrites() {
        // Every copy must hold at least these 2000 entries plus whole pairs only.
        const QString source = makeFile("live.db", 2000);
        std::atomic<bool> stop{false};
        std::atomic<int> pairs{0};
        QString writerError;
        // The writer thread uses its own engine connection and inserts two rows per transaction,
        // so any consistent snapshot holds an even number of rows; 2000 plus whole pairs is always
        // even.
        std::thread writer([&] {
            try {
                auto db = open(source);
                while (!stop) {
                    db->connection().begin();
                    db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Paar A')");
                    db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Paar B')");
                    db->connection().commit();
                    ++pairs;
                }
            } catch (const std::exception& e) {
                // An exception ends the writer and is kept, then checked after join on the test's
                // own thread.
                writerError = QString::fromUtf8(e.what());
            }
        });
        QList<qint64> counts;
        for (int i = 0; i < 3; ++i) {
            // QTRY_VERIFY keeps processing events and polls until the writer has committed more
            // than 20 pairs per backup taken so far. Before the third backup, for example, it
            // needs over 40, so each backup starts while the writer is busy.
            QTRY_VERIFY(pairs > i * 20); // the other user is busy writing
            const QString copy = m_dir.filePath(QString("kopie%1.db").arg(i));
            const Run r = admin({"backup", source, copy});
            QVERIFY2(r.code == 0, qPrintable(r.err));
            counts << count(copy);
            // The count the tool reports must equal what the copy itself contains.
            QVERIFY(r.out.contains(QString("(%1 Einträge)").arg(counts.last())));
            const Run checked = admin({"check", copy});
            QVERIFY2(checked.code == 0, qPrintable(checked.out));
            // The copy must give others neither read nor write permission.
            QCOMPARE(QFileInfo(copy).permissions() & (QFile::ReadOther | QFile::WriteOther), QFile::Permissions());
        }
        // The writer is stopped only after all three backups, so each of them ran during writes.
        stop = true;
        writer.join();
        QVERIFY2(writerError.isEmpty(), qPrintable(writerError));
        // An odd count would mean a copy caught one row of a pair without the other.
        for (qint64 c : counts)
            QVERIFY2(c >= 2000 && c % 2 == 0, qPrintable(QString::number(c)));
        // The writer kept going between backups, so the last copy holds more rows than the first.
        QVERIFY(counts.last() > counts.first());
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    void backupReplacesAnOlderCopyAndRefusesADamagedSource() {
        const QString source = makeFile("quelle.db", 300);
        const QString copy = m_dir.filePath("sicherung.db");
        QCOMPARE(admin({"backup", source, copy}).code, 0);
        // The second backup must replace the 300-entry copy with the 200 entries left after this
        // delete.
        open(source)->execute("DELETE FROM Lieferanten WHERE ID <= 100");
        QCOMPARE(admin({"backup", source, copy}).code, 0);
        QCOMPARE(count(copy), 200);
        // A source that cannot be read whole leaves the older copy as it was.
        const QByteArray before = [&] {
            QFile f(copy);
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        // Zeroing 64 bytes in the middle of the source spoils it, so the backup exits 1 with a
        // message about damage.
        damage(source, QFileInfo(source).size() / 2, 64);
        const Run r = admin({"backup", source, copy});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("beschädigt"), qPrintable(r.err));
        // The earlier copy is compared byte for byte with what it held before the failed attempt.
        QFile f(copy);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    // A file's key: built-in → company password → another → built-in again, from either file format; the
    // result is always the current format, which the standard sqlcipher shell opens with PRAGMA key alone.
    void passwdChangesTheKeyInEveryDirection_data() {
        // An empty from or to stands for the built-in key. input is what passwd reads from
        // standard input: first the present password when it is not the built-in one, then the new
        // one unless --standard is given.
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("earlier");
        // Each direction runs once on a current-format file and once on a file rewritten in the
        // earlier format; built-in staying built-in runs only on the current format.
        for (const bool earlier : {false, true}) {
            const char* format = earlier ? ", earlier format" : "";
            QTest::addRow("built-in to company%s", format) << "" << QStringList{} << "Firma;{Geheim}=1\n"
                                                           << "Firma;{Geheim}=1" << earlier;
            QTest::addRow("company to another%s", format)
                << "Alte Tasche Rotes Boot" << QStringList{} << "Alte Tasche Rotes Boot\nneu äöü Wolke Leiter\n"
                << "neu äöü Wolke Leiter" << earlier;
            QTest::addRow("company back to built-in%s", format)
                << "Alte Tasche Rotes Boot" << QStringList{"--standard"} << "Alte Tasche Rotes Boot\n"
                << "" << earlier;
        }
        QTest::newRow("built-in stays") << "" << QStringList{"--standard"} << ""
                                        << "" << false;
    }

    void passwdChangesTheKeyInEveryDirection() {
        QFETCH(QString, from);
        QFETCH(QStringList, args);
        QFETCH(QString, input);
        QFETCH(QString, to);
        QFETCH(bool, earlier);
        const QString path = makeFile("passwd.db", 300);
        const QString oldKey = from.isEmpty() ? builtIn() : from;
        const QString newKey = to.isEmpty() ? builtIn() : to;
        // The file starts under the built-in key and is moved to from first, then rewritten in the
        // earlier format under that key when required.
        if (!from.isEmpty())
            engine::changeDatabaseKey(path, builtIn(), from);
        if (earlier)
            writeInEarlierFormat(path, oldKey);
        // Mode 0640 is set before passwd, so the check below shows that the rewritten file keeps
        // the original's permissions.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        const Run r = admin(QStringList{"passwd", path, "--kennwort-stdin"} + args, input.toUtf8());
        QVERIFY2(r.code == 0, qPrintable(r.err));
        QVERIFY(engine::keyOpens(path, newKey));
        // When old and new differ, the old key must no longer open the file; for built-in staying
        // built-in they are the same key.
        if (oldKey != newKey)
            QVERIFY(!engine::keyOpens(path, oldKey));
        QCOMPARE(open(path, newKey)->connection().query("SELECT count(*) FROM Lieferanten").value(0).value(0).toInt(),
                 300);
        QCOMPARE(mode(path), 0640);
        // check reads a password only when a company password is set; for the built-in key
        // standard input stays empty.
        const Run checked =
            admin({"check", path, "--kennwort-stdin"}, to.isEmpty() ? QByteArray() : (to + "\n").toUtf8());
        QVERIFY2(checked.code == 0 && checked.out.contains("Format SQLCipher 4"),
                 qPrintable(checked.out + checked.err));
        QCOMPARE(sqlcipherShell(path,
                                to.isEmpty() ? "PRAGMA key = 'wyvernquilt'; PRAGMA kdf_iter = 1000;"
                                             : "PRAGMA key = '" + to + "';",
                                "SELECT count(*) FROM Lieferanten;"),
                 QStringLiteral("300"));
        QVERIFY2(leftovers().isEmpty(), qPrintable(leftovers().join(", ")));
    }

    void passwdRefusesAWrongPasswordAndEmptyOnes_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("says");
        // Each input fails in its own way, and every case must exit 1 and leave the key alt in
        // place.
        QTest::newRow("wrong present password") << "falsch\nneu\n"
                                                << "das Kennwort ist falsch";
        QTest::newRow("empty new password") << "alt\n\n"
                                            << "leeres Kennwort";
        QTest::newRow("nothing on standard input") << ""
                                                   << "fehlt ein Kennwort";
    }

    void passwdRefusesAWrongPasswordAndEmptyOnes() {
        QFETCH(QString, input);
        QFETCH(QString, says);
        const QString path = makeFile("falsch.db", 50);
        engine::changeDatabaseKey(path, builtIn(), "alt");
        const Run r = admin({"passwd", path, "--kennwort-stdin"}, input.toUtf8());
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QVERIFY(engine::keyOpens(path, "alt"));
        // Without a terminal and without --kennwort-stdin nobody can be asked.
        const Run blind = admin({"check", path});
        QCOMPARE(blind.code, 1);
        QVERIFY2(blind.out.contains("--kennwort-stdin"), qPrintable(blind.out));
    }

    // Killed while it rewrites the file, passwd and upgrade leave it opening with its old key and whole: a key
    // changed in place is rolled back from its journal by whoever opens the file next; a file written anew
    // takes the original's name only when complete.
    void aKeyChangeOrUpgradeKilledInTheMiddleKeepsTheFile_data() {
        QTest::addColumn<QString>("from"); // the company password before, or empty for the built-in key
        QTest::addColumn<bool>("earlier"); // the file in the earlier format
        QTest::addColumn<QStringList>("command");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("watched"); // what grows while the work goes on: the journal, or the copy
        QTest::addColumn<double>("share");    // how far it has grown when the kill comes
        const QString company = "Alte Tasche Rotes Boot", next = "Neue Wolke über Leiter";
        // Two kill points per case: the watched file has grown to 20% or to 60% of the database's
        // size.
        for (const double share : {0.2, 0.6}) {
            QTest::addRow("passwd in place, %.1f", share)
                << company << false << QStringList{"passwd"} << company + "\n" + next + "\n"
                << "-journal" << share;
            // Only the new password is given, since this file still has the built-in key.
            QTest::addRow("passwd written anew, %.1f", share) << "" << false << QStringList{"passwd"} << next + "\n"
                                                              << "copy" << share;
            // upgrade reads no password; the file starts in the earlier format under the built-in
            // key.
            QTest::addRow("upgrade, %.1f", share) << "" << true << QStringList{"upgrade"} << ""
                                                  << "copy" << share;
        }
    }

    void aKeyChangeOrUpgradeKilledInTheMiddleKeepsTheFile() {
        QFETCH(QString, from);
        QFETCH(bool, earlier);
        QFETCH(QStringList, command);
        QFETCH(QString, input);
        QFETCH(QString, watched);
        QFETCH(double, share);
        const QString oldKey = from.isEmpty() ? builtIn() : from;
        // A larger file where the work finished before the kill came.
        for (int entries = 20000;; entries *= 2) {
            // The entries double each round, 20000, 40000, 80000, until a kill lands during the
            // work; a fourth round at 160000 fails this assertion.
            QVERIFY2(entries <= 80000, "the command always finished before the kill");
            const QString path = makeFile("kill.db", entries);
            if (!from.isEmpty())
                engine::changeDatabaseKey(path, builtIn(), from);
            if (earlier)
                writeInEarlierFormat(path, oldKey);
            const qint64 size = QFileInfo(path).size();
            // For "-journal" the size of path-journal is watched; otherwise the largest dot-named
            // leftover that is neither a journal nor a lock file, which is the copy being written.
            const auto grown = [&] {
                if (watched == "-journal")
                    return QFileInfo(path + "-journal").size();
                qint64 largest = 0;
                for (const QString& name : leftovers())
                    if (!name.endsWith("-journal") && !name.endsWith("-lock"))
                        largest = std::max(largest, QFileInfo(m_dir.filePath(name)).size());
                return largest;
            };
            QProcess p;
            p.start(QStringLiteral(ADMIN_TOOL), QStringList{command[0], path, "--kennwort-stdin"});
            QVERIFY(p.waitForStarted());
            // All answers are written and the channel is closed before waiting, so the tool gets
            // its input and then end of input.
            p.write(input.toUtf8());
            p.closeWriteChannel();
            const QDeadlineTimer patience(60000);
            // Polls in steps of one millisecond until the watched file reaches share of the
            // original size, the process ends, or a minute has passed. For example, 0.6 of a 10 MB
            // file is 6 MB.
            while (grown() < qint64(double(size) * share) && !p.waitForFinished(1) && !patience.hasExpired()) {
            }
            // The kill counts only if the process was still running and the signal was delivered.
            const bool landed = p.state() == QProcess::Running && ::kill(pid_t(p.processId()), SIGKILL) == 0;
            p.waitForFinished();
            // A run that ended on its own must have succeeded before the next, larger round is
            // tried.
            if (!landed || p.exitStatus() != QProcess::CrashExit) {
                QVERIFY2(p.exitCode() == 0, qPrintable(QString::fromUtf8(p.readAllStandardError())));
                continue; // it finished first: again with a larger file
            }
            QVERIFY(engine::keyOpens(path, oldKey)); // the first to open it rolls a begun change back
            QCOMPARE(
                open(path, oldKey)->connection().query("SELECT count(*) FROM Lieferanten").value(0).value(0).toInt(),
                entries);
            // The format is unchanged after the kill: SQLCipher 3 for an interrupted upgrade, 4
            // otherwise.
            const Run checked =
                admin({"check", path, "--kennwort-stdin"}, from.isEmpty() ? QByteArray() : (from + "\n").toUtf8());
            QVERIFY2(checked.code == 0 && checked.out.contains(earlier ? "SQLCipher 3" : "SQLCipher 4"),
                     qPrintable(checked.out));
            // The command done again goes through.
            const Run again = admin(QStringList{command[0], path, "--kennwort-stdin"}, input.toUtf8());
            QVERIFY2(again.code == 0, qPrintable(again.err));
            break;
        }
        // Dot files left by killed runs are removed, so later tests that require an empty
        // leftovers list are not affected.
        for (const QString& name : leftovers())
            QFile::remove(m_dir.filePath(name));
    }

    // A company password that is easy to guess is refused, for an existing file and a new one, unless the
    // administrator insists; the words of the program and of the file count as guessed first.
    void weakCompanyPasswordsAreRefused_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one letter") << "x" << false;
        QTest::newRow("dictionary word") << "Sonne" << false;
        QTest::newRow("the company's name") << "Velmora2026" << false;
        QTest::newRow("the program's name") << "Lieferanten2026" << false;
        QTest::newRow("the file's name") << "Einkaufsliste!" << false;
        QTest::newRow("keyboard walk") << "qwertz123" << false;
        // What a German attacker tries first: words, common passwords, QWERTZ walks, years added.
        QTest::newRow("German word and a digit") << "Willkommen1" << false;
        QTest::newRow("common German password") << "ichliebedich" << false;
        QTest::newRow("German word and a year") << "Weihnachten24" << false;
        // Words only Debian's German word list knows; zxcvbn alone rates these strong.
        QTest::newRow("German compound and a year") << "Kartoffelsalat2023" << false;
        QTest::newRow("German word and a digit, capitals inside") << "ReGenSchirm7" << false;
        QTest::newRow("word, year and a sign") << "Firma2024!" << false;
        QTest::newRow("QWERTZ columns") << "1qay2wsx3edc" << false;
        QTest::newRow("QWERTZ row with umlaut") << "qwertzuiopü" << false;
        QTest::newRow("four-word phrase") << "Pferd Batterie Heft Klammer" << true;
        QTest::newRow("unrelated words, signs and a number") << "Tinte-Wal-Kiesel-81" << true;
    }

    void weakCompanyPasswordsAreRefused() {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        // The file is named Einkaufsliste so its name is among the words counted as guessed first.
        const QString path = makeFile("Einkaufsliste.db", 10);
        const Run passwd = admin({"passwd", path, "--kennwort-stdin"}, (password + "\n").toUtf8());
        QCOMPARE(passwd.code, accepted ? 0 : 1);
        // A refused password leaves the built-in key in place; an accepted one replaces it.
        QCOMPARE(engine::keyOpens(path, builtIn()), !accepted);
        const QString fresh = m_dir.filePath("Einkaufsliste-neu.db");
        QFile::remove(fresh);
        // create must likewise refuse and make no file, or accept and make one.
        const Run create = admin({"create", fresh, "--kennwort-stdin"}, (password + "\n").toUtf8());
        QCOMPARE(create.code, accepted ? 0 : 1);
        QCOMPARE(QFile::exists(fresh), accepted);
        if (accepted)
            return;
        // Both refusals give the reason, suggest several words and name the option that overrides
        // them.
        for (const Run& r : {passwd, create})
            QVERIFY2(r.err.contains("zu leicht zu erraten") && r.err.contains("mehreren Wörtern") &&
                         r.err.contains("--schwach-erlauben"),
                     qPrintable(r.err));
        // The administrator insists: set, with a warning.
        const Run insisted =
            admin({"passwd", path, "--kennwort-stdin", "--schwach-erlauben"}, (password + "\n").toUtf8());
        QVERIFY2(insisted.code == 0 && insisted.err.contains("Warnung"), qPrintable(insisted.err));
        QVERIFY(engine::keyOpens(path, password));
    }

    // Nobody changes the key or the format of a file that a colleague has open.
    void keyAndFormatChangeWaitForColleagues() {
        const QString path = makeFile("offen.db", 10);
        // The earlier format gives upgrade real work to refuse.
        writeInEarlierFormat(path, builtIn());
        const QString next = "Pferd Batterie Heft Klammer";
        {
            // Holding an engine connection for this scope makes this test process the colleague.
            const auto colleague = open(path);
            for (const QStringList& command :
                 {QStringList{"passwd", path, "--kennwort-stdin"}, QStringList{"upgrade", path}}) {
                const Run r = admin(command, (next + "\n").toUtf8());
                QCOMPARE(r.code, 1);
                QVERIFY2(r.err.contains("Die Datei '" + path + "' ist noch geöffnet"), qPrintable(r.err));
                // The colleague it can see is named: this test, holding the file.
                QVERIFY2(r.err.contains(QStringLiteral("Prozess %1)").arg(QCoreApplication::applicationPid())),
                         qPrintable(r.err));
            }
            // The colleague's data is untouched after both refusals.
            QCOMPARE(colleague->query("SELECT count(*) FROM Lieferanten").value(0).value(0).toInt(), 10);
        }
        // Once the scope has closed the connection, the file is still in the earlier format, so
        // upgrade and then passwd now succeed.
        QVERIFY(admin({"check", path}).out.contains("SQLCipher 3"));
        // The colleague has closed it.
        QCOMPARE(admin({"upgrade", path}).code, 0);
        QVERIFY(admin({"check", path}).out.contains("SQLCipher 4"));
        QCOMPARE(admin({"passwd", path, "--kennwort-stdin"}, (next + "\n").toUtf8()).code, 0);
        QVERIFY(engine::keyOpens(path, next));
    }

    // An earlier-format file opens and serves every command without being converted behind anyone's back.
    void anEarlierFormatFileWorksUnconverted() {
        const QString path = makeFile("alt.db", 40);
        writeInEarlierFormat(path, builtIn());
        {
            // A write through the engine must leave the file in the earlier format, as the later
            // checks confirm.
            auto db = open(path);
            db->execute("UPDATE Lieferanten SET KDNR = 'neu' WHERE ID = 1");
        }
        QVERIFY(admin({"check", path}).out.contains("SQLCipher 3 (früheres Format; lieferanten-admin upgrade"));
        QCOMPARE(admin({"backup", path, m_dir.filePath("alt-kopie.db")}).code, 0);
        QCOMPARE(count(m_dir.filePath("alt-kopie.db")), 40);
        QCOMPARE(admin({"verlauf", path}).code, 0);
        // The shell opens with cipher_compatibility 3, so reading the changed value shows the file
        // was written in the earlier format.
        QCOMPARE(sqlcipherShell(path, "PRAGMA key = 'wyvernquilt'; PRAGMA cipher_compatibility = 3;",
                                "SELECT KDNR FROM Lieferanten WHERE ID = 1;"),
                 QStringLiteral("neu"));
        QVERIFY(admin({"check", path}).out.contains("SQLCipher 3"));
        const Run upgraded = admin({"upgrade", path});
        QVERIFY2(upgraded.code == 0 && upgraded.out.contains("SQLCipher 4"), qPrintable(upgraded.err));
        QCOMPARE(count(path), 40);
        // A second upgrade has nothing to do and says the format is already current.
        QVERIFY(admin({"upgrade", path}).out.contains("schon das heutige Format"));
    }

    // Neither program leaves a core file that could hold a password.
    void noCoreDumps() {
        const QString path = makeFile("kern.db", 10);
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), {"passwd", path, "--kennwort-stdin"}); // waits for the new password
        QVERIFY(p.waitForStarted());
        // /proc/PID/limits shows the running tool's resource limits; QTRY_COMPARE polls until the
        // core size line reads zero for both the soft and the hard limit.
        const QString limits = QString("/proc/%1/limits").arg(p.processId());
        const auto coreLimit = [&] {
            QFile f(limits);
            f.open(QIODevice::ReadOnly);
            for (const QByteArray& line : f.readAll().split('\n'))
                if (line.startsWith("Max core file size"))
                    return line.simplified();
            return QByteArray();
        };
        QTRY_COMPARE(coreLimit(), QByteArray("Max core file size 0 0 bytes"));
        p.kill();
        p.waitForFinished();
        // A forked child calls keepSecretsInProcess and exits 0 only if the process is then no
        // longer dumpable, which checks the engine function in a process of this test.
        const pid_t child = ::fork();
        if (child == 0) {
            engine::keepSecretsInProcess();
            ::_exit(::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // New files are for owner and group only; others reading the file or its folder are warned about.
    void createdFilesAreForOwnerAndGroupOnly() {
        const QString folder = m_dir.filePath("team");
        QDir().mkpath(folder);
        // The team folder is 0770, so files that owner and group make in it draw no warning.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::WriteGroup | QFile::ExeGroup);
        const QString source = QStringLiteral(FIXTURES_DIR) + "/V2000_test.mdb";
        // Each command is paired with the file it makes; each one must end up with mode 0660 and
        // no warning.
        const QList<QPair<QStringList, QString>> commands = {
            {{"create", folder + "/leer.db"}, "leer.db"},
            {{"demo", folder + "/demo.db"}, "demo.db"},
            {{"generate", folder + "/viele.db", "10"}, "viele.db"},
            {{"import", source, folder + "/import.db", "--table", "Table1", "--column", "Firma=A",
              "--ohne-kennwoerter"},
             "import.db"},
            {{"backup", folder + "/demo.db", folder + "/kopie.db"}, "kopie.db"}};
        for (const auto& [command, made] : commands) {
            const Run r = admin(command);
            QVERIFY2(r.code == 0, qPrintable(command.join(' ') + ": " + r.err));
            QCOMPARE(mode(folder + "/" + made), 0660);
            QVERIFY2(!r.err.contains("Warnung"), qPrintable(r.err));
        }
        // A folder everyone may list exposes nothing while the file is the team's alone.
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ReadOther | QFile::ExeOther);
        // Adding read and search for others on the folder alone draws no warning, since the file
        // itself is still not readable by them.
        QVERIFY(!admin({"check", folder + "/demo.db"}).err.contains("Warnung"));
        // A file everyone can read, in a folder everyone may write: both named, with the remedy.
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::WriteOther);
        QFile::setPermissions(folder + "/demo.db", QFile::permissions(folder + "/demo.db") | QFile::ReadOther);
        // A folder anyone may write plus a file anyone may read draws both warnings, naming mode
        // 0664 and chmod 0660, while check still exits 0.
        const Run r = admin({"check", folder + "/demo.db"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains("Warnung: Die Datenbankdatei '" + folder +
                                "/demo.db' kann jeder Benutzer dieses "
                                "Rechners lesen (Modus 0664)") &&
                     r.err.contains("In den Ordner '" + folder + "' darf jeder Benutzer") &&
                     r.err.contains("chmod 0660"),
                 qPrintable(r.err));
    }

    void aNewFileGetsTheCompanyPasswordFromStandardInput() {
        const QString path = m_dir.filePath("firma.db");
        QFile::remove(path);
        // demo takes the company password from standard input, so the built-in key no longer opens
        // the file.
        QCOMPARE(admin({"demo", path, "--kennwort-stdin"}, "Blaues Fenster im Winter\n").code, 0);
        QVERIFY(!engine::keyOpens(path, builtIn()));
        QVERIFY(engine::keyOpens(path, "Blaues Fenster im Winter"));
        const QString copy = m_dir.filePath("firma-kopie.db");
        // backup needs the password too, and the copy opens with the same one.
        QCOMPARE(admin({"backup", path, copy, "--kennwort-stdin"}, "Blaues Fenster im Winter\n").code, 0);
        QVERIFY(engine::keyOpens(copy, "Blaues Fenster im Winter"));
    }

    void check_data() {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");
        // spoil picks the damage done to a 500-entry file; only the intact case exits 0.
        QTest::newRow("intact") << "" << 0 << "Einträge: 500\nErgebnis: in Ordnung";
        QTest::newRow("a page spoilt") << "page" << 1 << "BESCHÄDIGT";
        QTest::newRow("cut off") << "cut" << 1 << "nicht lesbar";
        QTest::newRow("not a database") << "text" << 1 << "nicht lesbar";
        QTest::newRow("no supplier table") << "empty" << 1 << "die Tabelle 'Lieferanten' fehlt";
    }

    void check() {
        QFETCH(QString, spoil);
        QFETCH(int, code);
        QFETCH(QString, says);
        const QString path = makeFile("pruefen.db", 500);
        // page zeroes 40 bytes just past the middle; cut shortens the file to a third of its size
        // plus 17 bytes; text replaces everything with 4096 bytes of x; empty makes a new database
        // that holds only another table.
        if (spoil == "page") {
            damage(path, QFileInfo(path).size() / 2 + 100, 40);
        } else if (spoil == "cut") {
            QFile(path).resize(QFileInfo(path).size() / 3 + 17);
        } else if (spoil == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QByteArray(4096, 'x'));
        } else if (spoil == "empty") {
            QFile::remove(path);
            engine::createDatabase(path, suppliers::builtInKey())->execute("CREATE TABLE Andere (x TEXT)");
        }
        const Run r = admin({"check", path});
        QCOMPARE(r.code, code);
        QVERIFY2(r.out.contains(says), qPrintable(r.out));
        // An intact file also reports its format and page size.
        if (code == 0)
            QVERIFY(r.out.contains("Format SQLCipher 4 (heutiges Format), Seitengröße 4096 Bytes"));
    }

    // verlauf lists what was kept, passwords masked unless asked for;
    // wiederherstellen brings a deleted entry back as a new one; --kuerzen removes old versions.
    void historyIsListedRestoredAndPruned() {
        // Five entries: after one is deleted four remain, and each restore adds the next ID, 6 and
        // then 7.
        const QString path = makeFile("verlauf.db", 5);
        Run r = admin({"verlauf", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Keine Versionen gespeichert.\n"));
        changeAndDelete(path);

        r = admin({"verlauf", path});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(QStringLiteral("Version ")), 2);
        QVERIFY(r.out.contains(QStringLiteral("geändert")) && r.out.contains(QStringLiteral("gelöscht")));
        // Without --kennwoerter the passwords are masked, so the generated Kennwort- prefix must
        // not appear.
        QVERIFY(r.out.contains(QStringLiteral("Kennwort: ********")));
        QVERIFY(!r.out.contains(QStringLiteral("Kennwort-")));
        r = admin({"verlauf", path, "--kennwoerter"});
        QVERIFY(r.out.contains(QStringLiteral("Kennwort: Kennwort-")));
        // The kept estimate (how weak the password was, and a digest of it) is never listed.
        QVERIFY2(!r.out.contains(QStringLiteral("Kennwortbewertung")), qPrintable(r.out));

        // --geloescht lists only the deleted entry; its version number and Firma are captured for
        // the restore.
        r = admin({"verlauf", path, "--geloescht"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.count(QStringLiteral("Version ")), 1);
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("Version (\\d+) .*Eintrag (\\d+)")).match(r.out);
        QVERIFY(m.hasMatch());
        const QString version = m.captured(1);
        const QString firma = QRegularExpression(QStringLiteral("Firma: ([^\\n]*)")).match(r.out).captured(1);
        QVERIFY(!firma.isEmpty());

        QCOMPARE(count(path), 4);
        // Restoring inserts a new row instead of reusing the deleted entry's ID.
        r = admin({"wiederherstellen", path, version});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("als neuer Eintrag 6")), qPrintable(r.out));
        QCOMPARE(count(path), 5);
        QCOMPARE(
            open(path)->connection().query("SELECT Firma FROM Lieferanten WHERE ID = 6").value(0).value(0).toString(),
            firma);
        // Back: no longer among the deleted ones.
        QCOMPARE(admin({"verlauf", path, "--geloescht"}).out,
                 QStringLiteral("Keine gelöschten Einträge gespeichert.\n"));
        // The same version once more: refused, naming the entry made the first time, unless insisted on.
        r = admin({"wiederherstellen", path, version});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains("als Eintrag 6 zurückgeholt") && r.err.contains("--nochmals"), qPrintable(r.err));
        QCOMPARE(count(path), 5);
        // --nochmals allows a second restore of the same version, which makes entry 7.
        r = admin({"wiederherstellen", path, version, "--nochmals"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.contains(QStringLiteral("als neuer Eintrag 7")), qPrintable(r.out));
        QCOMPARE(count(path), 6);
        // A version number that does not exist exits 1.
        QCOMPARE(admin({"wiederherstellen", path, "999"}).code, 1);

        // Nothing is older than a day yet; moved back in time, all of it is older than 30 days.
        r = admin({"verlauf", path, "--kuerzen", "1"});
        QCOMPARE(r.code, 0);
        QVERIFY(r.out.startsWith(QStringLiteral("0 Versionen")));
        open(path)->connection().execute("UPDATE LieferantenVerlauf SET Zeit = '2020-01-01T00:00:00Z'");
        r = admin({"verlauf", path, "--kuerzen", "30"});
        QVERIFY(r.out.startsWith(QStringLiteral("4 Versionen"))); // the change, the delete, the two restores
        // After pruning nothing is kept, just as at the start.
        QCOMPARE(admin({"verlauf", path}).out, QStringLiteral("Keine Versionen gespeichert.\n"));
    }

    // The passwords shown by verlauf, exported or brought back are recorded, and verlauf --zugriffe lists and
    // prunes the lines.
    void whoLookedIsRecordedAndListed() {
        const QString path = makeFile("zugriffe.db", 3);
        Run r = admin({"verlauf", path, "--zugriffe"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QStringLiteral("Keine Zugriffe festgehalten.\n"));
        changeAndDelete(path);
        QCOMPARE(admin({"verlauf", path}).code, 0); // masked: not recorded
        // An export without --kennwoerter is not recorded either.
        QCOMPARE(admin({"export", path, m_dir.filePath("ohne.csv")}).code, 0);
        QCOMPARE(admin({"verlauf", path, "--kennwoerter"}).code, 0);
        const QString csv = m_dir.filePath("mit.csv");
        QFile::remove(csv);
        QCOMPARE(admin({"export", path, csv, "--kennwoerter"}).code, 0);
        r = admin({"verlauf", path, "--zugriffe"});
        QCOMPARE(r.code, 0);
        // Only the two actions that revealed passwords are recorded, newest first: the export with
        // passwords, then the verlauf --kennwoerter listing.
        const QStringList lines = r.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY2(lines[0].endsWith(" · mit Kennwörtern exportiert (" + csv + ")"), qPrintable(lines[0]));
        QVERIFY2(lines[1].endsWith(" · Kennwörter des Verlaufs gezeigt"), qPrintable(lines[1]));
        QVERIFY2(lines[1].contains(" auf "), qPrintable(lines[1])); // the computer

        // Backdating only the oldest record leaves exactly one older than 30 days.
        open(path)->connection().execute("UPDATE LieferantenZugriffe SET Zeit = '2020-01-01T00:00:00Z' WHERE "
                                         "Nummer = (SELECT min(Nummer) FROM LieferantenZugriffe)");
        r = admin({"verlauf", path, "--zugriffe", "--kuerzen", "30"});
        QVERIFY2(r.code == 0 && r.out.startsWith("1 Zugriff älter als 30 Tage entfernt"), qPrintable(r.out));
        QCOMPARE(admin({"verlauf", path, "--zugriffe"}).out.count(u'\n'), 1);
        // --geloescht cannot be combined with --zugriffe: exit 2.
        QCOMPARE(admin({"verlauf", path, "--zugriffe", "--geloescht"}).code, 2);
    }

    void historyCommandsRefuseWrongArguments_data() {
        // F is never created; each of these calls must exit 2 as a wrong call.
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no file") << QStringList{"verlauf"};
        QTest::newRow("two modes") << QStringList{"verlauf", "F", "--geloescht", "--kuerzen", "3"};
        QTest::newRow("days not a number") << QStringList{"verlauf", "F", "--kuerzen", "drei"};
        // --kuerzen 0 would remove every version and is refused like a wrong call.
        QTest::newRow("every version") << QStringList{"verlauf", "F", "--kuerzen", "0"};
        QTest::newRow("no version") << QStringList{"wiederherstellen", "F"};
        QTest::newRow("version not a number") << QStringList{"wiederherstellen", "F", "x"};
    }

    void historyCommandsRefuseWrongArguments() {
        QFETCH(QStringList, args);
        QCOMPARE(admin(args).code, 2);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAdmin)
#include "tst_admin.moc"
