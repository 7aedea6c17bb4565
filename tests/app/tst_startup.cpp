/*
 * Tests the supplier program's start-up at three levels: the helpers that derive the window title
 * and the error-box text, the start inside this process with a database engine that fails, and the
 * real executable run as a child process. For in-process tests, init installs an answerer that
 * records every box request in m_boxes and answers with the box's default button, so nothing waits
 * for a click. Process tests read the child's standard output for lines marked BOX, SHOWN and
 * LOADED instead of looking at a screen.
 */
#include <QtTest>

#include "app/ErrorBoxes.h"
#include "app/Startup.h"
#include "database/DbEngine.h"
#include "desktop/MessageBox.h"
#include "suppliers/SupplierSchema.h"

using namespace controls;

class TestStartup : public QObject {
    Q_OBJECT

    QList<BoxRequest> m_boxes;

    // Runs the real start-up executable, renamed, in its own folder with a settings file.
    struct Run {
        int exitCode = -1;
        QString output;
    };

    // Copies the executable under the name Lieferanten into a fresh temporary folder, so the title
    // and the settings file name come from that name. A null ini writes no settings file, while an
    // empty but non-null one writes an empty file. The folder is removed on return, after the
    // child has finished or the 60-second wait has run out.
    static Run runProgram(const QByteArray& ini, const QString& failingEngine = {}) {
        QTemporaryDir dir;
        const QString exe = dir.filePath("Lieferanten");
        QFile::copy(QStringLiteral(AUTOTEST_EXE), exe);
        if (!ini.isNull()) {
            QFile f(dir.filePath("Lieferanten.ini"));
            f.open(QIODevice::WriteOnly);
            f.write(ini);
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Only the settings file beside the program, whatever this machine has elsewhere.
        env.insert("XDG_CONFIG_HOME", dir.filePath("benutzer"));
        env.insert("XDG_CONFIG_DIRS", dir.filePath("system"));
        // The variable is set only when a failure is asked for, so an empty argument starts the
        // normal engine.
        if (!failingEngine.isEmpty())
            env.insert("LIEFERANTEN_AUTOTEST_ENGINE", failingEngine);
        p.setProcessEnvironment(env);
        p.start(exe, {});
        p.waitForFinished(60000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput())};
    }

private slots:
    void init() {
        m_boxes.clear();
        // Answers every box at once with its default button and keeps the request for the checks.
        MessageBoxes::setAnswerer([this](const BoxRequest& r) {
            m_boxes << r;
            return r.defaultButton;
        });
    }
    // Removes the answerer so that later code gets the normal boxes again.
    void cleanup() { MessageBoxes::setAnswerer({}); }

    // By these rows the folder and everything from the first dot are dropped, and the rest gets
    // one capital followed by lower case, so "/x/ABC.x.exe" gives "Abc"; the umlaut row checks
    // that case mapping is not limited to ASCII.
    void applicationTitle_data() {
        QTest::addColumn<QString>("exe");
        QTest::addColumn<QString>("title");
        QTest::newRow("Lieferanten.EXE") << "/x/Lieferanten.EXE"
                                         << "Lieferanten";
        QTest::newRow("ABC.x.exe") << "/x/ABC.x.exe"
                                   << "Abc";
        QTest::newRow("no extension") << "/x/Lieferanten"
                                      << "Lieferanten";
        QTest::newRow("umlaut") << "/x/ÜBERSICHT"
                                << "Übersicht";
    }

    void applicationTitle() {
        QFETCH(QString, exe);
        QFETCH(QString, title);
        QCOMPARE(applicationTitleFor(exe), title);
    }

    // By these rows a full stop follows a letter, a question mark or a backslash ("Wirklich?"
    // becomes "Wirklich?."), but not an exclamation mark, a full stop or a blank, and an empty
    // message stays empty.
    void errorBoxAppendsAFullStopAfterCharactersAboveIt_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "Fehler"
                                << "Fehler.";
        QTest::newRow("question mark") << "Wirklich?"
                                       << "Wirklich?.";
        QTest::newRow("exclamation mark") << "Not defined!"
                                          << "Not defined!";
        QTest::newRow("full stop") << "Ende."
                                   << "Ende.";
        QTest::newRow("backslash") << "C:\\"
                                   << "C:\\.";
        QTest::newRow("blank") << "a "
                               << "a ";
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorBoxAppendsAFullStopAfterCharactersAboveIt() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
        // The same text must also reach a real box, with the error type, the application title and
        // a single Ok button.
        showErrorBox(message);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].type, BoxType::Error);
        QCOMPARE(m_boxes[0].title, controls::applicationTitle());
        QCOMPARE(m_boxes[0].buttons, QList<BoxButton>{BoxButton::Ok});
        QCOMPARE(m_boxes[0].text, shown);
    }

    void failingEngineEndsWithTheLastChanceBox_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("library missing") << int(engine::EngineUnavailable::LibraryMissing)
                                         << "Cannot find DAO on your system!.";
        QTest::newRow("unusable") << int(engine::EngineUnavailable::Unusable)
                                  << "You does not have Microsoft DAO installed ot it is an OLD Version!.";
        QTest::newRow("platform") << int(engine::EngineUnavailable::PlatformInit) << "Unable to init OLE objects!.";
    }

    // The engine factory throws at once, so the start never gets a database. The run must end with
    // code 1 and one box whose text is a header with an eight-digit hexadecimal address, a CRLF,
    // the kind's message and a closing CRLF; the capture isolates the message. No top-level widget
    // may be visible afterwards, so the window never showed.
    void failingEngineEndsWithTheLastChanceBox() {
        QFETCH(int, kind);
        QFETCH(QString, message);
        const int code = runLieferanten([kind]() -> std::unique_ptr<engine::DbEngine> {
            throw engine::EngineUnavailable(engine::EngineUnavailable::Kind(kind), "test");
        });
        QCOMPARE(code, 1);
        QCOMPARE(m_boxes.size(), 1);
        QCOMPARE(m_boxes[0].title, QStringLiteral("Anwendungsfehler"));
        QCOMPARE(m_boxes[0].type, BoxType::Error);
        const QRegularExpression format(
            "^Exception EDatabaseError in Modul tst_startup bei [0-9A-F]{8}\\.\r\n(.*)\r\n$",
            QRegularExpression::DotMatchesEverythingOption);
        const auto match = format.match(m_boxes[0].text);
        QVERIFY2(match.hasMatch(), qPrintable(m_boxes[0].text));
        QCOMPARE(match.captured(1), message);
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    }

    // Creates a real database file with the supplier table, then runs the executable with it and
    // in situations without a usable file, settings or engine.
    void realExecutableExitCodes() {
        QTemporaryDir data;
        {
            // The inner block closes the database before any child process opens the file.
            auto db = engine::createDatabase(data.filePath("l.db"), suppliers::builtInKey());
            suppliers::createSupplierTable(*db);
        }
        const Run ok = runProgram("[DB]\nmain=" + data.filePath("l.db").toUtf8() + "\n");
        QCOMPARE(ok.exitCode, 0);
        QVERIFY2(!ok.output.contains("BOX"), qPrintable(ok.output));
        QVERIFY2(ok.output.contains("SHOWN Lieferanten Velmora"), qPrintable(ok.output));
        // A start on a file loads only what its first screen needs: not the server's client library, the strength
        // estimator, libsodium, the library that types log-ins, nor Qt's SVG library (for the window's icon).
        for (const char* late : {"libpq.so", "libzxcvbn.so", "libsodium.so", "libXtst.so", "libQt6Svg.so"})
            QVERIFY2(!ok.output.contains(QLatin1String("LOADED ") + QLatin1String(late)), late);
        // The library for the encrypted file, by contrast, must be loaded.
        QVERIFY2(ok.output.contains("LOADED libsqlcipher.so"), qPrintable(ok.output));
        // A file that every user can read is warned about once, after the window shows.
        QFile::setPermissions(data.filePath("l.db"), QFile::permissions(data.filePath("l.db")) | QFile::ReadOther);
        const Run exposed = runProgram("[DB]\nmain=" + data.filePath("l.db").toUtf8() + "\n");
        QCOMPARE(exposed.output.count("BOX Warnung: Die Datenbankdatei '" + data.filePath("l.db") + "' kann jeder"), 1);
        QVERIFY(exposed.output.indexOf("SHOWN") < exposed.output.indexOf("BOX Warnung"));
        // Takes the read right for others away again, so the file is as it was created.
        QFile::setPermissions(data.filePath("l.db"), QFile::permissions(data.filePath("l.db")) & ~QFile::ReadOther);

        // A missing database is reported in a box before the window shows, and the program still
        // ends with code 0.
        const Run missing = runProgram("[DB]\nmain=" + data.filePath("fehlt.db").toUtf8() + "\n");
        QCOMPARE(missing.exitCode, 0);
        QVERIFY2(missing.output.contains("BOX Lieferanten: Cannot find Database:\r\n"), qPrintable(missing.output));
        QVERIFY(missing.output.indexOf("BOX") < missing.output.indexOf("SHOWN"));

        // QByteArray() is null, so runProgram writes no settings file at all.
        const Run noSettings = runProgram(QByteArray());
        QCOMPARE(noSettings.exitCode, 0);
        QVERIFY2(
            noSettings.output.contains("BOX Lieferanten: Keine Einstellungsdatei gefunden. Gesucht wurde hier:\r\n"),
            qPrintable(noSettings.output));
        const Run noDatabase = runProgram("[DB]\n");
        QVERIFY(noDatabase.output.contains(
            "BOX Lieferanten: TKADaoDatabase.F_Set_Active: Database property is not defined!\n"));

        // With no settings and a failing engine the last-chance box names the module Lieferanten,
        // after the renamed executable, and the window never shows.
        const Run failing = runProgram(QByteArray(), "missing");
        QCOMPARE(failing.exitCode, 1);
        QVERIFY2(failing.output.contains("BOX Anwendungsfehler: Exception EDatabaseError in Modul Lieferanten bei "),
                 qPrintable(failing.output));
        QVERIFY(!failing.output.contains("SHOWN"));
    }

    // The program's options need no display and start no window.
    void optionsAnswerWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Aufruf: Lieferanten";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "Lieferanten 1.1.0.9";
        QTest::newRow("unknown option") << QStringList{"--gibtsnicht"} << 2 << "unbekannte Angabe „--gibtsnicht“";
        QTest::newRow("admin help") << QStringList{"admin", "--help"} << 0 << "lieferanten-admin create DATEI";
        QTest::newRow("admin version") << QStringList{"admin", "--version"} << 0 << "lieferanten-admin 1.1.0.9";
        QTest::newRow("admin unknown command")
            << QStringList{"admin", "--gibtsnicht"} << 2 << "Unbekannter Befehl „--gibtsnicht“";
    }

    // Removes every variable that names a display or a Qt platform, so a program that tried to
    // open a window could not. Rows that begin with "admin" start the admin executable with the
    // remaining arguments. Standard output and standard error are joined because the text may be
    // on either.
    void optionsAnswerWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        p.setProcessEnvironment(env);
        const bool admin = args.first() == "admin";
        p.start(admin ? QStringLiteral(ADMIN_EXE) : QStringLiteral(PROGRAM_EXE), admin ? args.mid(1) : args);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), exitCode);
        const QString out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(out.contains(printed), qPrintable(out));
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
