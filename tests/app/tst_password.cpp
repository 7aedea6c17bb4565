#include <QLineEdit>
#include <QtTest>
#include <sys/stat.h>

#include "Boxes.h"
#include "TestDb.h"
#include "app/DatabasePassword.h"
#include "app/ErrorBoxes.h"
#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "dataset/DatabaseError.h"
#include "engine/EngineError.h"
#include "sqlite/FileMaintenance.h"
#include "suppliers/SupplierSchema.h"

using namespace controls;

// Opening a file that has a company password, and the warnings of the start.
class TestPassword : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Start {
        QStringList errors;
        std::unique_ptr<TData> data;
    };

    QString program() const { return m_dir.filePath("Lieferanten"); }

    void writeSettings(const QByteArray& content) const {
        QFile f(program() + ".ini");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

    Start start() const {
        Start s;
        // As the program starts: the file is tried with the built-in key ahead, which fails for a company password.
        s.data = std::make_unique<TData>([&s](const std::exception& e) { s.errors << QString::fromUtf8(e.what()); },
                                         dataset::defaultEngineFactory(), program(), askDatabasePassword,
                                         suppliers::StepProgress{}, TData::openAhead(program()));
        return s;
    }

    QString makeFile(const QString& name, const QString& password) const {
        const QString path = m_dir.filePath(name);
        QFile::remove(path);
        {
            auto db = engine::createDatabase(path, suppliers::builtInKey());
            suppliers::createSupplierTable(*db);
            db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Alpha')");
        }
        if (!password.isEmpty())
            engine::changeDatabaseKey(path, QString::fromLatin1(suppliers::databasePassword), password);
        writeSettings("[DB]\nmain=" + path.toUtf8() + "\n");
        return path;
    }

private slots:
    void initTestCase() {
        qputenv("XDG_CONFIG_HOME", m_dir.filePath("benutzer").toUtf8());
        qputenv("XDG_CONFIG_DIRS", m_dir.filePath("system").toUtf8());
    }

    void theCompanyPasswordIsAskedFor_data() {
        QTest::addColumn<QList<int>>("buttons");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("error");
        const int ok = int(BoxButton::Ok), cancel = int(BoxButton::Cancel);
        QTest::newRow("right") << QList<int>{ok} << QStringList{"Firma;geheim"} << true << "";
        QTest::newRow("wrong, then right") << QList<int>{ok, ok} << QStringList{"falsch", "Firma;geheim"} << true << "";
        QTest::newRow("three wrong") << QList<int>{ok, ok, ok} << QStringList{"a", "b", ""} << false
                                     << "das Kennwort war dreimal falsch";
        QTest::newRow("Abbrechen") << QList<int>{cancel} << QStringList{"nicht gesendet"} << false << "";
        QTest::newRow("Abbrechen after a wrong one")
            << QList<int>{ok, cancel} << QStringList{"falsch", ""} << false << "";
    }

    void theCompanyPasswordIsAskedFor() {
        QFETCH(QList<int>, buttons);
        QFETCH(QStringList, typed);
        QFETCH(bool, opens);
        QFETCH(QString, error);
        const QString path = makeFile("firma.db", "Firma;geheim");
        Boxes boxes;
        for (int i = 0; i < buttons.size(); ++i)
            boxes.answerNext(BoxButton(buttons[i]), typed[i]);
        Start s = start();
        QCOMPARE(boxes.shown.size(), buttons.size());
        for (int i = 0; i < boxes.shown.size(); ++i) {
            const BoxRequest& box = boxes.shown[i];
            QVERIFY(box.asksPassword);
            QCOMPARE(box.title, applicationTitle()); // the program's name, as on every box of the start
            QCOMPARE(box.buttons, (QList<BoxButton>{BoxButton::Ok, BoxButton::Cancel}));
            QCOMPARE(box.escapeButton, BoxButton::Cancel);
            const QString ask = "Kennwort für die Datenbank " + path;
            QCOMPARE(box.text, i == 0 ? ask
                                      : QString("Das Kennwort ist falsch. Noch %1 %2.\n\n%3")
                                            .arg(3 - i)
                                            .arg(i == 2 ? "Versuch" : "Versuche", ask));
        }
        QCOMPARE(s.data->Lieferanten->active(), opens);
        QCOMPARE(s.data->Database->connected(), opens);
        if (opens)
            QCOMPARE(s.data->LieferantenFirma->asString(), QStringLiteral("Alpha"));
        if (error.isEmpty()) {
            QVERIFY2(s.errors.isEmpty(), qPrintable(s.errors.join('|')));
        } else {
            QCOMPARE(s.errors.size(), 1);
            QVERIFY2(s.errors[0].contains(path) && s.errors[0].contains(error), qPrintable(s.errors[0]));
        }
        // The password is not kept where the program could show or write it.
        QCOMPARE(s.data->Database->databasePassword, QString::fromLatin1(suppliers::databasePassword));
    }

    // The box on screen: masked entry, Enter answers OK with the text, Esc cancels.
    void theRealBoxMasksWhatIsTyped() {
        for (const bool accept : {true, false}) {
            QTimer::singleShot(0, [accept] {
                QWidget* box = QApplication::activeModalWidget();
                QVERIFY(box);
                auto* entry = box->findChild<QLineEdit*>("passwordEntry");
                QVERIFY(entry);
                const auto leave =
                    qScopeGuard([box] { QMetaObject::invokeMethod(box, "reject", Qt::QueuedConnection); });
                QTRY_VERIFY(entry->hasFocus());
                QCOMPARE(entry->echoMode(), QLineEdit::Password);
                QTest::keyClicks(entry, "Geheim;1");
                QTest::keyClick(entry, accept ? Qt::Key_Return : Qt::Key_Escape);
            });
            const std::optional<QString> typed = askDatabasePassword("/srv/lieferanten.db", 1);
            QCOMPARE(typed.has_value(), accept);
            if (accept)
                QCOMPARE(*typed, QStringLiteral("Geheim;1"));
        }
    }

    void filesWithTheBuiltInKeyOrNotOursAskNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("built-in key") << QByteArray();
        QTest::newRow("an Access file") << QByteArray("\x00\x01\x00\x00Standard Jet DB", 19) + QByteArray(4000, '\0');
        QTest::newRow("empty") << QByteArray("");
    }

    void filesWithTheBuiltInKeyOrNotOursAskNothing() {
        QFETCH(QByteArray, content);
        const QString path = makeFile("eigen.db", {});
        if (!content.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(content);
        }
        Boxes boxes;
        Start s = start();
        QVERIFY(boxes.shown.isEmpty());
        QCOMPARE(s.data->Lieferanten->active(), content.isNull());
    }

    // Another computer (that knows nothing of the use lock) changes the key of the file this program has open,
    // in place or by writing the file anew: the save says so, what was typed stays, and after the new password
    // is given (a wrong one first) the same save goes through.
    void aKeyChangedUnderTheProgramIsAskedForAndTheTypedValuesStay_data() {
        QTest::addColumn<bool>("writtenAnew");
        QTest::newRow("changed in place") << false;
        QTest::newRow("file written anew") << true;
    }

    void aKeyChangedUnderTheProgramIsAskedForAndTheTypedValuesStay() {
        QFETCH(bool, writtenAnew);
        const QString path = makeFile("geaendert.db", "Firma;geheim");
        const QString next = "Neues Kennwort 2027";
        Boxes boxes;
        boxes.answerNext(BoxButton::Ok, "Firma;geheim");
        Start s = start();
        QVERIFY(s.data->Lieferanten->active());
        s.data->Lieferanten->edit();
        s.data->LieferantenKDNR->setAsString("getippt");
        if (writtenAnew) {
            sqlcipherShell(path, "PRAGMA key = 'Firma;geheim';",
                           "ATTACH DATABASE '" + path + ".neu' AS neu KEY '" + next +
                               "'; SELECT sqlcipher_export('neu'); DETACH DATABASE neu;");
            QCOMPARE(::rename(QFile::encodeName(path + ".neu").constData(), QFile::encodeName(path).constData()), 0);
        } else {
            sqlcipherShell(path, "PRAGMA key = 'Firma;geheim';", "PRAGMA rekey = '" + next + "';");
        }
        try {
            s.data->Lieferanten->post();
            QFAIL("the save went through on a file whose key had changed");
        } catch (const engine::EngineError& e) {
            QCOMPARE(e.number(), int(engine::ErrKeyChanged));
            QVERIFY2(e.description().contains("Kennwort der Datenbankdatei ist geändert worden") &&
                         e.description().contains("bleibt erhalten"),
                     qPrintable(e.description()));
        }
        QCOMPARE(s.data->LieferantenKDNR->asString(), QStringLiteral("getippt"));
        boxes.answerNext(BoxButton::Ok, "Firma;geheim"); // the old one no longer opens it
        boxes.answerNext(BoxButton::Ok, next);
        QVERIFY(s.data->reopenWithNewPassword());
        QCOMPARE(boxes.shown.size(), 3);
        QVERIFY(boxes.shown[1].asksPassword && boxes.shown[2].text.startsWith("Das Kennwort ist falsch"));
        s.data->Lieferanten->post();
        s.data.reset();
        QCOMPARE(sqlcipherShell(path, "PRAGMA key = '" + next + "';", "SELECT KDNR FROM Lieferanten;"),
                 QStringLiteral("getippt"));
    }

    // Who else can read the passwords, or replace the file, is said once at start, with the remedy; a folder
    // that others may merely list exposes nothing.
    void startWarnings_data() {
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<QStringList>("says");
        QTest::newRow("owner and group only") << 0660 << 02770 << QStringList{};
        QTest::newRow("file readable by all") << 0664 << 02770 << QStringList{"Die Datenbankdatei", "(Modus 0664)"};
        QTest::newRow("folder listable by all") << 0660 << 0755 << QStringList{};
        QTest::newRow("folder writable by all") << 0660 << 0777 << QStringList{"In den Ordner", "chmod 2770"};
        QTest::newRow("folder writable by all, sticky") << 0660 << 01777 << QStringList{};
    }

    void startWarnings() {
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(QStringList, says);
        QTemporaryDir folder;
        const QString path = folder.filePath("team.db");
        QVERIFY(QFile::rename(makeFile("team.db", {}), path));
        writeSettings("[DB]\nmain=" + path.toUtf8() + "\n");
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder.path()).constData(), mode_t(folderMode)), 0);
        Start s = start();
        QVERIFY(s.data->Lieferanten->active());
        QCOMPARE(s.data->startWarnings().size(), says.isEmpty() ? 0 : 1);
        for (const QString& part : says)
            QVERIFY2(s.data->startWarnings()[0].contains(part), qPrintable(s.data->startWarnings()[0]));
    }

    void aPasswordInAReadableSettingsFileIsWarnedAbout_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<bool>("readableByAll");
        QTest::addColumn<bool>("warned");
        const QByteArray withPassword = "postgresql://anna:geheim@127.0.0.1:1/lieferanten?connect_timeout=2";
        QTest::newRow("password, readable by all") << withPassword << true << true;
        QTest::newRow("password, owner only") << withPassword << false << false;
        QTest::newRow("no password") << QByteArray("postgresql://anna@127.0.0.1:1/lieferanten?connect_timeout=2")
                                     << true << false;
    }

    void aPasswordInAReadableSettingsFileIsWarnedAbout() {
        QFETCH(QByteArray, address);
        QFETCH(bool, readableByAll);
        QFETCH(bool, warned);
        writeSettings("[DB]\nmain=" + address + "\n");
        QFile::setPermissions(program() + ".ini",
                              QFile::ReadOwner | QFile::WriteOwner |
                                  (readableByAll ? QFile::ReadGroup | QFile::ReadOther : QFile::Permissions()));
        Start s = start();
        QCOMPARE(s.errors.size(), 1); // nobody listens there; the warning stands nonetheless
        QVERIFY2(!s.errors[0].contains("geheim"), qPrintable(s.errors[0]));
        QCOMPARE(s.data->startWarnings().size(), warned ? 1 : 0);
        if (warned) {
            QVERIFY(s.data->startWarnings()[0].contains("~/.pgpass"));
            QVERIFY(!s.data->startWarnings()[0].contains("geheim"));
        }
    }

    // A colleague's new own password: typed twice and not easy to guess; what was wrong is said above the next
    // question, until it is given or the colleague cancels.
    void aNewOwnPasswordIsTypedTwiceAndNotGuessable_data() {
        QTest::addColumn<QStringList>("typed"); // one answer per box; "-" cancels
        QTest::addColumn<QString>("chosen");    // empty: none
        QTest::addColumn<QString>("saidOnce");  // above a later question
        QTest::newRow("right away") << QStringList{"Gießkanne-Morgen-Fjord-17", "Gießkanne-Morgen-Fjord-17"}
                                    << "Gießkanne-Morgen-Fjord-17" << QString();
        QTest::newRow("easy to guess first")
            << QStringList{"lieferanten1", "Gießkanne-Morgen-Fjord-17", "Gießkanne-Morgen-Fjord-17"}
            << "Gießkanne-Morgen-Fjord-17" << QString();
        QTest::newRow("typed differently") << QStringList{"Gießkanne-Morgen-Fjord-17", "Gießkanne-Morgen-Fjord-71",
                                                          "Gießkanne-Morgen-Fjord-17", "Gießkanne-Morgen-Fjord-17"}
                                           << "Gießkanne-Morgen-Fjord-17"
                                           << "Die beiden Eingaben sind verschieden.";
        QTest::newRow("empty") << QStringList{"", "-"} << QString() << "Ein leeres Kennwort schützt nichts.";
        QTest::newRow("cancelled at the repeat")
            << QStringList{"Gießkanne-Morgen-Fjord-17", "-"} << QString() << QString();
    }

    void aNewOwnPasswordIsTypedTwiceAndNotGuessable() {
        QFETCH(QStringList, typed);
        QFETCH(QString, chosen);
        QFETCH(QString, saidOnce);
        Boxes boxes;
        for (const QString& t : typed)
            boxes.answerNext(t == "-" ? BoxButton::Cancel : BoxButton::Ok, t == "-" ? QString() : t);
        const std::optional<QString> got = askDatabasePassword("auf dem Server db1", 1, PasswordKind::NewOwn);
        QCOMPARE(got.value_or(QString()), chosen);
        QCOMPARE(boxes.shown.size(), typed.size());
        for (const controls::BoxRequest& r : boxes.shown)
            QVERIFY(r.asksPassword);
        QVERIFY2(boxes.shown[0].text.contains("auf dem Server db1") && boxes.shown[0].text.contains("eigenes Kennwort"),
                 qPrintable(boxes.shown[0].text));
        if (typed[0] == "lieferanten1")
            QVERIFY2(boxes.shown[1].text.contains("erraten") || boxes.shown[1].text.contains("schwach") ||
                         boxes.shown[1].text.contains("leicht"),
                     qPrintable(boxes.shown[1].text));
        if (!saidOnce.isEmpty())
            QCOMPARE(boxes.texts().join('|').count(saidOnce), 1);
    }

    // Waiting to be let in is said as information; a failure as an error.
    void waitingForAccessIsNoError() {
        Boxes boxes;
        showException(dataset::WaitingForAccess("Ihr Schlüssel hat die Kennung 4C6D-C38D-D49A-E676-9009"));
        showException(dataset::DatabaseError("Die Datei fehlt"));
        QCOMPARE(boxes.shown.size(), 2);
        QCOMPARE(boxes.shown[0].type, BoxType::Information);
        QVERIFY(boxes.shown[0].text.contains("4C6D-C38D-D49A-E676-9009"));
        QCOMPARE(boxes.shown[1].type, BoxType::Error);
    }
};

QTEST_MAIN(TestPassword)
#include "tst_password.moc"
