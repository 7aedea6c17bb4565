#include <QtTest>
#include <csignal>

#include "ImportSource.h"
#include "SupplierImport.h"
#include "TestModule.h"
#include "database/DbEngine.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

// Bringing the suppliers of an Access file over.
class TestImport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    static QString fixture(const QString& name) { return QStringLiteral(FIXTURES_DIR) + "/" + name; }

    // mdb-export's CSV: fields separated by commas, texts in double quotes (doubled inside), line breaks kept.
    static QList<QStringList> mdbExport(const QString& file, const QString& table) {
        QProcess p;
        p.start("mdb-export", {file, table});
        p.waitForFinished();
        const QString csv = QString::fromUtf8(p.readAllStandardOutput());
        QList<QStringList> rows;
        QStringList row;
        QString field;
        bool quoted = false;
        for (int i = 0; i < csv.size(); ++i) {
            const QChar c = csv[i];
            if (quoted) {
                if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else if (c == '"') {
                    quoted = false;
                } else {
                    field += c;
                }
            } else if (c == '"') {
                quoted = true;
            } else if (c == ',') {
                row << field;
                field.clear();
            } else if (c == '\n') {
                row << field;
                rows << row;
                row.clear();
                field.clear();
            } else {
                field += c;
            }
        }
        return rows.mid(1); // without the header
    }

    static QList<QStringList> targetRows(const QString& target, const QString& columns) {
        auto db = engine::openDatabase(target, suppliers::builtInKey());
        QList<QStringList> rows;
        for (const QVariantList& row :
             db->query(QStringLiteral("SELECT %1 FROM Lieferanten ORDER BY ID").arg(columns))) {
            QStringList r;
            for (const QVariant& v : row)
                r << (v.isNull() ? QString() : v.toString());
            rows << r;
        }
        return rows;
    }

    static QByteArray bytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    static QString errorOf(const std::function<void()>& f) {
        try {
            f();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }

    QString existingTarget() {
        const QString path = m_dir.filePath(QStringLiteral("ziel-%1.db").arg(QRandomGenerator::global()->generate()));
        auto db = engine::createDatabase(path, suppliers::builtInKey());
        suppliers::createSupplierTable(*db);
        db->execute("INSERT INTO Lieferanten (Firma) VALUES ('Schon da')");
        return path;
    }

private slots:
    void fixturesArriveAsMdbExportPrintsThem_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("mapping");      // FIELD=COLUMN
        QTest::addColumn<QList<int>>("exportColumns"); // the mdb-export columns, in the order of `fields`
        QTest::addColumn<QString>("fields");
        // Written by Access with a database password, and with Jet's page encoding on top.
        for (const char* f : {"V2000_with-password.mdb", "V2003_with-password.mdb", "V2000_rc4-pages.mdb"})
            QTest::newRow(f) << f << "Table1" << QStringList{"Firma=Data"} << QList<int>{0, 1} << "ID, Firma";
        QTest::newRow("V2000_test numbers as text") << "V2000_test.mdb"
                                                    << "Table1" << QStringList{"KDNR=A", "Firma=B", "Benutzername=E"}
                                                    << QList<int>{0, 1, 4} << "KDNR, Firma, Benutzername";
    }

    void fixturesArriveAsMdbExportPrintsThem() {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QStringList, mapping);
        QFETCH(QList<int>, exportColumns);
        QFETCH(QString, fields);
        ImportOptions options;
        options.withoutPasswords = true; // the sample files hold no passwords
        options.table = table;
        for (const QString& m : mapping)
            options.columns.insert(m.section('=', 0, 0), m.section('=', 1));
        const QString target = m_dir.filePath(file + ".db");
        const SourceTable source = readAccessTable(fixture(file), table);
        const ImportReport report = importSuppliers(source, target, options);
        const QList<QStringList> expected = mdbExport(fixture(file), table);
        QCOMPARE(report.read, qint64(expected.size()));
        QCOMPARE(report.written, report.read);
        QCOMPARE(report.idsKept, fields.startsWith("ID"));
        QList<QStringList> want;
        for (const QStringList& row : expected) {
            QStringList r;
            for (int c : exportColumns)
                r << row.value(c);
            want << r;
        }
        QCOMPARE(targetRows(target, fields), want);
    }

    void memoLineBreaksArriveWhole() {
        SourceTable s;
        s.name = "Alt";
        s.columns = {{"Firma", SourceColumn::Text, "Text"}, {"Notiz", SourceColumn::Memo, "Memo"}};
        s.rows = {{QString("Eins"), QString("New line\r\nin field")},
                  {QString("Zwei"), QString("Escaped new line \\r\\n in field")},
                  {QString("Drei"), QString("nur\nLF\r\n\r\n")}};
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.columns = {{"Bemerkung", "Notiz"}};
        const QString target = m_dir.filePath("memo.db");
        importSuppliers(s, target, o);
        QCOMPARE(
            targetRows(target, "Bemerkung"),
            (QList<QStringList>{{"New line\r\nin field"}, {"Escaped new line \\r\\n in field"}, {"nur\nLF\r\n\r\n"}}));
    }

    // A target with entries is never added to by mistake: it takes --append or --replace.
    void aFilledTargetTakesAppendOrReplace() {
        const QString target = existingTarget();
        const QByteArray before = bytes(target);
        const SourceTable source = readAccessTable(fixture("V2000_with-password.mdb"), "Table1");
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = "Table1";
        o.columns = {{"Firma", "Data"}};
        const QString error = errorOf([&] { importSuppliers(source, target, o); });
        QVERIFY2(error.contains("schon 1 Eintrag;") && error.contains("--append") && error.contains("--replace"),
                 qPrintable(error));
        QCOMPARE(bytes(target), before);

        o.append = true;
        const ImportReport r = importSuppliers(source, target, o);
        QVERIFY(!r.idsKept);
        QVERIFY(!r.idNote.isEmpty());
        QCOMPARE(targetRows(target, "ID, Firma"),
                 (QList<QStringList>{{"1", "Schon da"}, {"2", "One"}, {"3", "Two"}, {"4", "Three"}}));

        o.append = false;
        o.replace = true;
        const ImportReport replaced = importSuppliers(source, target, o);
        QCOMPARE(targetRows(target, "Firma"), (QList<QStringList>{{"One"}, {"Two"}, {"Three"}}));
        // The replaced entries stay in the history as deleted ones, and the
        // imported entries do not take their numbers (the source's IDs 1-3).
        QCOMPARE(replaced.keptAsDeleted, 4);
        QVERIFY(!replaced.idsKept);
        QVERIFY2(replaced.idNote.contains("Verlauf"), qPrintable(replaced.idNote));
        QCOMPARE(targetRows(target, "min(ID)"), (QList<QStringList>{{"5"}}));
        auto db = suppliers::openSupplierDatabase(target, QString::fromLatin1(suppliers::databasePassword));
        QStringList deleted;
        for (const suppliers::SupplierVersion& v : suppliers::deletedEntries(*db))
            deleted << v.values.value(suppliers::versionFieldNames().indexOf("Firma"));
        deleted.sort();
        QCOMPARE(deleted, (QStringList{"One", "Schon da", "Three", "Two"}));
    }

    // mdbtools reads a cut-off file without a word; the table's definition tells.
    void aTruncatedSourceIsRefused() {
        const QString cut = m_dir.filePath("abgeschnitten.mdb");
        QFile::remove(cut);
        QVERIFY(QFile::copy(fixture("V2000_with-password.mdb"), cut));
        QFile::setPermissions(cut, QFile::ReadOwner | QFile::WriteOwner);
        QFile f(cut);
        QVERIFY(f.resize(60 * 4096)); // the catalog is still there, two of the table's three rows are not
        const QString error = errorOf([&] { readAccessTable(cut, "Table1"); });
        QVERIFY2(error.contains("unvollständig oder beschädigt") && error.contains(cut), qPrintable(error));
    }

    void aNewTargetAppearsOnlyWhenComplete() {
        const QString target = m_dir.filePath("neu/ziel.db");
        QDir().mkpath(m_dir.filePath("neu"));
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = "Table1";
        o.columns = {{"Firma", "Data"}};
        importSuppliers(readAccessTable(fixture("V2000_with-password.mdb"), "Table1"), target, o);
        QCOMPARE(QDir(m_dir.filePath("neu")).entryList(QDir::Files | QDir::Hidden), QStringList{"ziel.db"});

        // Killed while it writes: no target, whole or not at all. The kill must come while the copy is being
        // written; where the import was quicker, it is tried again.
        const QString killed = m_dir.filePath("neu/abgebrochen.db");
        bool landed = false;
        for (int attempt = 0; attempt < 50 && !landed; ++attempt) {
            QFile::remove(killed);
            QProcess p;
            p.start(QStringLiteral(ADMIN_TOOL), {"import", fixture("V2000_test.mdb"), killed, "--table", "Table1",
                                                 "--column", "Firma=A", "--ohne-kennwoerter"});
            QVERIFY(p.waitForStarted());
            const auto writing = [&] {
                return !QDir(m_dir.filePath("neu"))
                            .entryList({".abgebrochen.db.*"}, QDir::Files | QDir::Hidden)
                            .isEmpty();
            };
            while (!writing() && !p.waitForFinished(0)) {
            }
            landed = p.state() == QProcess::Running && writing() && ::kill(pid_t(p.processId()), SIGKILL) == 0;
            p.waitForFinished();
            landed = landed && p.exitStatus() == QProcess::CrashExit;
            if (QFile::exists(killed))
                QCOMPARE(targetRows(killed, "count(*)").value(0).value(0).toInt(),
                         readAccessTable(fixture("V2000_test.mdb"), "Table1").rows.size());
        }
        QVERIFY2(landed, "the import always finished before the kill came");
        for (const QString& name : QDir(m_dir.filePath("neu")).entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(name == "ziel.db" || name == "abgebrochen.db" || name.endsWith(".db-lock") ||
                         name.startsWith(".abgebrochen.db."),
                     qPrintable(name));
    }

    // A full disk in the middle: the existing target as it was, no journal left.
    void aFullDiskLeavesTheTargetAsItWas() {
        const QString disk = m_dir.filePath("klein");
        QDir().mkpath(disk);
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=320k", "tmpfs", disk}) != 0)
            QSKIP("a small file system needs mount (root)");
        const auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
        const QString target = disk + "/ziel.db";
        QVERIFY(QFile::copy(existingTarget(), target));
        SourceTable s;
        s.name = "Viel";
        s.columns = {{"Firma", SourceColumn::Text, "Text"}, {"Notiz", SourceColumn::Memo, "Memo"}};
        for (int i = 0; i < 2000; ++i)
            s.rows.push_back({QString("Firma %1").arg(i), QString(400, QChar(u'a' + i % 26))});
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.columns = {{"Bemerkung", "Notiz"}};
        o.append = true;
        const QString error = errorOf([&] { importSuppliers(s, target, o); });
        QVERIFY2(error.contains("voll"), qPrintable(error));
        // Rolled back page by page (each page is encrypted anew, so compare what it holds).
        QCOMPARE(targetRows(target, "ID, Firma"), (QList<QStringList>{{"1", "Schon da"}}));
        auto db = engine::openDatabase(target, suppliers::builtInKey(), {.readOnly = true});
        QCOMPARE(db->query("PRAGMA integrity_check").value(0).value(0).toString(), QStringLiteral("ok"));
        db.reset();
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), (QStringList{"ziel.db", "ziel.db-lock"}));
    }

    void sourceAndTargetFoldersAreNamed() {
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = "Table1";
        QVERIFY(errorOf([&] { readAccessTable(m_dir.path(), "Table1"); }).contains("ist ein Ordner"));
        const SourceTable source = readAccessTable(fixture("V2000_with-password.mdb"), "Table1");
        o.columns = {{"Firma", "Data"}};
        const QString missing = m_dir.filePath("gibtsnicht/ziel.db");
        QVERIFY2(errorOf([&] {
                     importSuppliers(source, missing, o);
                 }).contains("Den Ordner '" + m_dir.filePath("gibtsnicht") + "'"),
                 qPrintable(errorOf([&] { importSuppliers(source, missing, o); })));
        QVERIFY(errorOf([&] { importSuppliers(source, m_dir.path(), o); }).contains("ist ein Ordner"));
    }

    void badInputWritesNothing_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("mapping");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing file") << "fehlt.mdb"
                                      << "Table1" << QStringList{} << "gibt es nicht";
        QTest::newRow("not an Access file") << "@text"
                                            << "Table1" << QStringList{} << "keine lesbare Access-Datenbank";
        QTest::newRow("unreadable accdb") << "@accdb"
                                          << "Table1" << QStringList{} << ".accdb-Format";
        QTest::newRow("missing table") << "V2000_test.mdb"
                                       << "Lieferanten" << QStringList{}
                                       << "Vorhandene Tabellen: Table1, Table2, Table3, Table4";
        QTest::newRow("missing mapped column") << "V2000_test.mdb"
                                               << "Table1" << QStringList{"Firma=Z"} << "Die Spalte 'Z' gibt es";
        QTest::newRow("unsuitable type") << "V2000_test.mdb"
                                         << "Table1" << QStringList{"Firma=G"}
                                         << "(Datum/Uhrzeit) passt nicht zum Feld 'Firma'";
        QTest::newRow("unsuitable id") << "V2000_test.mdb"
                                       << "Table1" << QStringList{"Firma=A", "ID=F"} << "passt nicht zum Feld 'ID'";
        QTest::newRow("unknown field") << "V2000_test.mdb"
                                       << "Table1" << QStringList{"Name=A"} << "Das Feld 'Name' gibt es";
        QTest::newRow("nothing matches") << "V2000_test.mdb"
                                         << "Table1" << QStringList{} << "Keine Spalte";
    }

    void badInputWritesNothing() {
        QFETCH(QString, source);
        QFETCH(QString, table);
        QFETCH(QStringList, mapping);
        QFETCH(QString, message);
        QString path = fixture(source);
        if (source == "@text") {
            path = m_dir.filePath("text.mdb");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray("Lieferanten\n").repeated(500));
        } else if (source == "@accdb") {
            path = m_dir.filePath("verschluesselt.accdb");
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            QByteArray page(16384, '\x5a');
            page.replace(0, 20, QByteArray("\x00\x01\x00\x00Standard ACE DB\x00", 20));
            page[0x14] = 3;
            f.write(page);
        }
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = table;
        for (const QString& m : mapping)
            o.columns.insert(m.section('=', 0, 0), m.section('=', 1));
        const QString existing = existingTarget();
        const QByteArray before = bytes(existing);
        const QString fresh = m_dir.filePath("neu.db");
        for (const QString& target : {existing, fresh}) {
            const QString error = errorOf([&] { importSuppliers(readAccessTable(path, table), target, o); });
            QVERIFY2(error.contains(message), qPrintable(error));
        }
        QCOMPARE(bytes(existing), before);
        QVERIFY(!QFile::exists(fresh));
    }

    void targetWithoutTheSupplierTable() {
        const QString target = m_dir.filePath("fremd.db");
        { engine::createDatabase(target, suppliers::builtInKey())->execute("CREATE TABLE x (a)"); }
        const QByteArray before = bytes(target);
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = "Table1";
        o.columns = {{"Firma", "Data"}};
        const QString error =
            errorOf([&] { importSuppliers(readAccessTable(fixture("V2000_with-password.mdb"), "Table1"), target, o); });
        QVERIFY2(error.contains("keine Tabelle 'Lieferanten'"), qPrintable(error));
        QCOMPARE(bytes(target), before);
    }

    void tooLongTextsAreNeverCutSilently() {
        const QString emoji = QStringLiteral("\U0001F600");
        SourceTable s;
        s.name = "Alt";
        s.columns = {{"Firma", SourceColumn::Text, "Text"},
                     {"KDNR", SourceColumn::Text, "Text"},
                     {"Notiz", SourceColumn::Memo, "Memo"}};
        s.rows = {{QString("Kurz"), QString("K1"), QString(70000, u'm')},
                  {QString(300, u'f'), QString(51, u'7'), QVariant()},
                  {QString(""), QVariant(), QString("")},
                  // Characters outside the BMP count once and are never cut in half.
                  {QString(254, u'e') + emoji, QVariant(), QVariant()},
                  {QString(254, u'a') + emoji + "b", QVariant(), QVariant()}};
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.columns = {{"Bemerkung", "Notiz"}};
        const QString target = m_dir.filePath("lang.db");
        const QString error = errorOf([&] { importSuppliers(s, target, o); });
        QVERIFY2(error.contains("Zeile 2, Feld 'Firma' (Spalte 'Firma'): 300 Zeichen, erlaubt sind 255"),
                 qPrintable(error));
        QVERIFY(error.contains("Zeile 2, Feld 'KDNR' (Spalte 'KDNR'): 51 Zeichen, erlaubt sind 50"));
        QVERIFY2(!error.contains("Zeile 4"), qPrintable(error));
        QVERIFY(error.contains("Zeile 5, Feld 'Firma' (Spalte 'Firma'): 256 Zeichen, erlaubt sind 255"));
        QVERIFY(!QFile::exists(target));

        o.truncate = true;
        const ImportReport r = importSuppliers(s, target, o);
        QCOMPARE(r.cuts.size(), 3);
        QCOMPARE(targetRows(target, "length(Firma), length(KDNR), length(Bemerkung)"),
                 (QList<QStringList>{
                     {"4", "2", "70000"}, {"255", "50", ""}, {"", "", ""}, {"255", "", ""}, {"255", "", ""}}));
        QCOMPARE(targetRows(target, "Firma").last().first(), QString(254, u'a') + emoji);
        // Empty and NULL are one value.
        QCOMPARE(targetRows(target, "quote(Firma), quote(Bemerkung)")[2], (QStringList{"NULL", "NULL"}));
    }

    void importedEntriesShowInTheProgram() {
        const QString folder = m_dir.filePath("programm");
        QDir().mkpath(folder);
        ImportOptions o;
        o.withoutPasswords = true; // the sample files hold no passwords
        o.table = "Table1";
        o.columns = {{"ID", "ID"}, {"Firma", "Data"}};
        importSuppliers(readAccessTable(fixture("V2000_with-password.mdb"), "Table1"), folder + "/lieferanten.db", o);
        QFile ini(folder + "/Lieferanten.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write("[DB]\nmain=" + QString(folder + "/lieferanten.db").toUtf8() + "\n");
        ini.close();
        QStringList errors;
        TData data([&](const std::exception& e) { errors << e.what(); }, dataset::defaultEngineFactory(),
                   folder + "/Lieferanten");
        QVERIFY(errors.isEmpty());
        QCOMPARE(data.Lieferanten->recordCount(), 3);
        QCOMPARE(data.LieferantenFirma->asString(), QStringLiteral("One"));
        QVERIFY(data.Lieferanten->locate("Firma", "thr", true, true));
        QCOMPARE(data.LieferantenID->asString(), QStringLiteral("3"));
    }

    // A damaged or hostile Access file ends in one German message, a non-zero exit and nothing written, never
    // in an import that grows, runs for ever, crashes, or leaves rows out while reporting success. The damaged
    // copies are made from an MIT-licensed file kept in the repository.
    void aHostileAccessFileEndsInOneMessage_data() {
        QTest::addColumn<qint64>("offset"); // the byte changed, or -1
        QTest::addColumn<char>("value");
        QTest::addColumn<qint64>("cutTo"); // the length the file is cut to, or -1
        QTest::addColumn<QStringList>("limits");
        QTest::addColumn<QString>("says");
        QTest::newRow("reading runs for ever")
            << qint64(71582) << char(0xff) << qint64(-1) << QStringList{"--max-zeit", "3"} << "länger als 3 Sekunden";
        // A little below what the reading process needs for the undamaged file.
        QTest::newRow("reading wants more memory")
            << qint64(-1) << char(0) << qint64(-1) << QStringList{"--max-speicher", "60"} << "mehr als 60 MB Speicher";
        QTest::newRow("more rows than the tool takes")
            << qint64(-1) << char(0) << qint64(-1) << QStringList{"--max-zeilen", "2"} << "mehr als 2 Zeilen";
        QTest::newRow("cut short") << qint64(-1) << char(0) << qint64(200000) << QStringList{}
                                   << "keine lesbare Access-Datenbank";
    }

    void aHostileAccessFileEndsInOneMessage() {
        QFETCH(qint64, offset);
        QFETCH(char, value);
        QFETCH(qint64, cutTo);
        QFETCH(QStringList, limits);
        QFETCH(QString, says);
#ifdef __SANITIZE_ADDRESS__
        // mdbtools' endless loop on that byte depends on what lies in memory it should not read, which the
        // sanitizer lays out otherwise; and its shadow memory does not fit in any memory limit.
        if (!limits.isEmpty())
            QSKIP("a damaged file's effect on mdbtools differs under AddressSanitizer");
#endif
        QFile original(QStringLiteral(FIXTURES_DIR) + "/V2000_with-password.mdb");
        QVERIFY(original.open(QIODevice::ReadOnly));
        QByteArray bytes = original.readAll();
        if (offset >= 0)
            bytes[offset] = value;
        if (cutTo >= 0)
            bytes.truncate(cutTo);
        const QString folder = m_dir.filePath("feindlich");
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile damaged(folder + "/beschaedigt.mdb");
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(bytes);
        damaged.close();
        QProcess p;
        p.start(QStringLiteral(ADMIN_TOOL), QStringList{"import", damaged.fileName(), folder + "/ziel.db", "--table",
                                                        "Table1", "--column", "Firma=Data", "--ohne-kennwoerter"} +
                                                limits);
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.startsWith("Fehler: ") && err.count('\n') == 1 && err.contains(says) &&
                     err.contains(damaged.fileName()),
                 qPrintable(err));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"beschaedigt.mdb"});
        // The undamaged file is read whole.
        QProcess whole;
        whole.start(QStringLiteral(ADMIN_TOOL), {"import", original.fileName(), folder + "/ziel.db", "--table",
                                                 "Table1", "--column", "Firma=Data", "--ohne-kennwoerter"});
        QVERIFY(whole.waitForFinished(60000));
        QVERIFY2(whole.exitCode() == 0, whole.readAllStandardError().constData());
    }

    void commandLine() {
        const auto run = [](const QStringList& args) {
            QProcess p;
            p.start(QStringLiteral(ADMIN_TOOL), args);
            p.waitForFinished(60000);
            return std::make_pair(p.exitCode(),
                                  QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
        };
        const QString target = m_dir.filePath("cli.db");
        auto [code, out] = run({"import", fixture("V2000_test.mdb"), target, "--table", "Table1", "--column", "Firma=A",
                                "--ohne-kennwoerter"});
        QCOMPARE(code, 0);
        QVERIFY2(out.contains("Gelesen: 2 Zeilen, geschrieben: 2"), qPrintable(out));
        QVERIFY(out.contains("IDs: neu vergeben"));
        std::tie(code, out) = run({"import", fixture("V2000_test.mdb"), target, "--column", "Firma"});
        QVERIFY(code != 0);
        QVERIFY2(out.contains("FELD=SPALTE"), qPrintable(out));
        std::tie(code, out) = run({"import", fixture("fehlt.mdb"), target});
        QVERIFY(code != 0);
        QVERIFY(out.contains("gibt es nicht"));
        std::tie(code, out) = run({"create"});
        QVERIFY(code != 0);
        QVERIFY(out.contains("Aufruf"));
        std::tie(code, out) = run({"create", target});
        QVERIFY(code != 0);
        QVERIFY(out.contains("gibt es bereits"));
    }
};

QTEST_GUILESS_MAIN(TestImport)
#include "tst_import.moc"
