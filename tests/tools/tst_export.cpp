/*
 * Tests the admin tool's CSV export and import end to end. Helpers build supplier databases inside
 * one temporary directory, always with the built-in database password. They run the tool with a
 * list of arguments, reading back its exit code and standard output and error, and then read the
 * entries back with the password estimate removed. Each test either writes a CSV file itself or
 * exports one, then imports it and compares entries, exit codes, messages and file modes. All
 * tests share `m_dir`, so a file name used by a data-driven test is truncated or removed before
 * each of its rows.
 */
#include <QtTest>

#include <sys/stat.h>

#include "AdminTool.h"
#include "CsvTable.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordEstimates.h"
#include "passwords/PasswordEstimate.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierWriter.h"

// Taking the entries out as CSV and bringing a CSV file in.
class TestExport : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    using Run = AdminRun;

    // Runs the admin tool with the given arguments; the result's `code`, `out` and `err` hold the
    // exit code and the two output streams.
    static Run admin(const QStringList& args) { return runAdminTool(args); }

    // The database password every database here is created and opened with, so the tool and the
    // tests read the same files.
    static QString builtIn() { return QString::fromLatin1(suppliers::databasePassword); }

    // Returns only the permission bits of a file, with the type bits masked off: a regular file
    // with mode 0100600 gives 0600. If `stat` fails, `st` stays zero-initialised and the result is
    // 0.
    static int mode(const QString& path) {
        struct stat st {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return int(st.st_mode & 0777);
    }

    // A file with entries of the values given (KDNR, Firma, Benutzername, Kennwort, E-Mailadresse, URL, Bemerkung,
    // Einmalcode; the last ones may be left out).
    QString fileWith(const QString& name, const QList<QStringList>& entries) {
        // Every database lives in the temporary directory, so tests never touch files outside it.
        const QString path = m_dir.filePath(name);
        auto db = suppliers::createSupplierDatabase(path, builtIn());
        suppliers::SupplierWriter writer(*db, false);
        for (const QStringList& entry : entries) {
            QVariantList values;
            // Empty strings are stored as null values rather than empty text, so an empty field in
            // a row stands for a field left unset.
            for (const QString& v : entry)
                values << (v.isEmpty() ? QVariant() : QVariant(v));
            writer.insert(values);
        }
        return path;
    }

    // The entries with their fields as typed: without the password's estimate the program keeps itself.
    static std::vector<suppliers::SupplierEntry> entriesOf(const QString& path) {
        // Comparing source and target entries only makes sense on values a user typed, so the
        // estimate column is located by its field name and dropped from every entry.
        auto entries = suppliers::allSupplierEntries(*suppliers::openSupplierDatabase(path, builtIn(), true));
        const qsizetype estimate = suppliers::supplierFieldNames(false).indexOf(
            suppliers::fieldWithRole(suppliers::SupplierField::PasswordEstimate).fieldName());
        for (suppliers::SupplierEntry& entry : entries)
            entry.values.removeAt(estimate);
        return entries;
    }

    static QString fileText(const QString& path) {
        QFile f(path);
        // A file that cannot be opened reads as empty text, so checks on its content fail instead
        // of aborting the test.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Rows meant to break a CSV writer: embedded quotes and commas, leading and trailing spaces,
    // LF and CRLF inside a field, a lone tab or CR, long fields of quotes, commas or newlines, and
    // an empty KDNR. Each row fills all eight fields.
    static const QList<QStringList>& hostile() {
        static const QList<QStringList> rows = {
            {"K-1", "Zulu \"Anführung\" GmbH", "a,b", "\"=SUMME(A1)\"", "", "https://x.example.com/?a=1,2", "",
             "otpauth://totp/Zulu:a%2Cb?secret=JBFHX9CSUMMI2IFV&issuer=Zulu%20GmbH"},
            {"", "Äpfelhof", " führend", "nach ", "ä@ö.example", "", "Zeile 1\nZeile 2\r\nZeile 3\n", ""},
            {QString(50, u'7'), QString(255, u'ß'), QString(255, u'"'), QString(255, u','), QString(255, u'\n'),
             QString(255, u'ü'), QString(5000, u'x'), QString(255, u'Q')},
            {"0815", "alpha", "\t", ",", "\"", "\r", "\"\"\n,", "JBSW Y3DP EHPK 3PXP"},
        };
        return rows;
    }

private slots:
    // Every hostile value comes back unchanged through one CSV record.
    void aRecordReadsBackAsWritten_data() {
        QTest::addColumn<QStringList>("fields");
        for (const QStringList& row : hostile())
            QTest::newRow(qPrintable(row[1].left(10))) << row;
        // Three empty fields check that an all-empty record is neither dropped nor merged into the
        // next one.
        QTest::newRow("empty fields") << QStringList{"", "", ""};
    }

    void aRecordReadsBackAsWritten() {
        QFETCH(QStringList, fields);
        QStringList header;
        // Header columns are just S0, S1, … so the header never clashes with the values under
        // test.
        for (int i = 0; i < fields.size(); ++i)
            header << QStringLiteral("S%1").arg(i);
        const QString path = m_dir.filePath("record.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The record is written twice so the reader must end the first record exactly where it
        // ends; a field that swallowed a line break would shift or merge the second record.
        f.write(csvRecord(header) + csvRecord(fields) + csvRecord(fields));
        f.close();
        const SourceTable table = readCsvTable(path);
        // The header is not counted, so two data records give two rows.
        QCOMPARE(table.rows.size(), size_t(2));
        for (const auto& row : table.rows)
            for (int i = 0; i < fields.size(); ++i)
                QCOMPARE(row[size_t(i)].toString(), fields[i]);
    }

    // Export with the passwords, import into a new file: the same entries,
    // IDs included, in the window's order (umlauts with their base letters).
    void anExportImportsIntoEqualEntries() {
        const QString source = fileWith("quelle.db", hostile());
        const QString csv = m_dir.filePath("alle.csv");
        // `--kennwoerter` puts passwords in the file; the tool must warn about plain text on
        // stderr and restrict the file to its owner (0600).
        const Run out = admin({"export", source, csv, "--kennwoerter"});
        QCOMPARE(out.code, 0);
        QVERIFY2(out.out.contains("Exportiert: 4 Einträge"), qPrintable(out.out));
        QVERIFY2(out.err.contains("Klartext"), qPrintable(out.err));
        QCOMPARE(mode(csv), 0600);
        QVERIFY(
            fileText(csv).startsWith("ID,KDNR,Firma,Benutzername,Kennwort,E-Mailadresse,URL,Bemerkung,Einmalcode\r\n"));

        const QString target = m_dir.filePath("ziel.db");
        const Run in = admin({"import", csv, target});
        QVERIFY2(in.code == 0, qPrintable(in.err));
        // The CSV carries an ID column, so the import keeps the source's IDs.
        QVERIFY2(in.out.contains("IDs: aus der Quelle übernommen"), qPrintable(in.out));
        const auto before = entriesOf(source);
        const auto after = entriesOf(target);
        QCOMPARE(after.size(), before.size());
        QStringList order;
        for (size_t i = 0; i < before.size(); ++i) {
            // Entries are compared position by position, so the target must list them in the same
            // order as the source.
            QCOMPARE(after[i].id, before[i].id);
            QCOMPARE(after[i].values, before[i].values);
            order << before[i].values[1].left(5);
        }
        // The sorting folds umlauts and ß: "alpha", "Äpfel" (as A), "ßßßßß" (as ss…), then "Zulu",
        // case being ignored.
        QCOMPARE(order, (QStringList{"alpha", "Äpfel", QString(5, u'ß'), "Zulu "})); // ß as ss
        // Each imported entry keeps its password's estimate for the report.
        for (const auto& entry :
             suppliers::allSupplierEntries(*suppliers::openSupplierDatabase(target, builtIn(), true))) {
            // `keptScore` having a value shows the import stored an estimate for the entry's
            // password.
            const passwords::LoginToCheck login = loginOf(entry.values);
            QVERIFY2(passwords::keptScore(login.kept, login).has_value(), qPrintable(login.name));
        }
    }

    // Without --kennwoerter the passwords stay out, and the file is no
    // secret of its owner only; an existing file is never overwritten.
    void withoutThePasswordsTheyStayOut() {
        // Only seven values are given, so Einmalcode is left out.
        const QString source = fileWith("ohne.db", {{"K-9", "Beta", "nutzer", "geheim-123", "", "", ""}});
        const QString csv = m_dir.filePath("ohne.csv");
        const Run out = admin({"export", source, csv});
        QCOMPARE(out.code, 0);
        // Without passwords the Kennwort and Einmalcode columns are gone entirely, empty fields
        // stay as bare separators, and the first entry got ID 1.
        QCOMPARE(fileText(csv), QStringLiteral("ID,KDNR,Firma,Benutzername,E-Mailadresse,URL,Bemerkung\r\n"
                                               "1,K-9,Beta,nutzer,,,\r\n"));
        // A file without passwords may be group-readable (0640), unlike the 0600 of a file with
        // them.
        QCOMPARE(mode(csv), 0640);
        // Exporting onto an existing file fails with code 1 even with passwords requested; the old
        // file keeps its content, with no password in it.
        const Run again = admin({"export", source, csv, "--kennwoerter"});
        QCOMPARE(again.code, 1);
        QVERIFY2(again.err.contains("nicht überschrieben"), qPrintable(again.err));
        QVERIFY(!fileText(csv).contains("geheim"));
        // No hidden temporary file named after the target may be left behind by the refused
        // export.
        QVERIFY(QDir(m_dir.path()).entryList({".ohne.csv*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    // A move through an export without the passwords would lose them: the
    // export says so, and the import refuses unless told it is wanted.
    void aMoveWithoutThePasswordsIsNeverSilent() {
        const QString source = fileWith("umzug.db", {{"K-1", "Alpha", "anna", "geheim-1", "", "", ""}});
        const QString csv = m_dir.filePath("umzug.csv");
        const Run out = admin({"export", source, csv});
        QCOMPARE(out.code, 0);
        // The export itself warns that this file is not enough for a move.
        QVERIFY2(out.err.contains("reicht sie deshalb nicht"), qPrintable(out.err));
        const QString target = m_dir.filePath("umzug-ziel.db");
        // Importing a file that has no Kennwort column is refused with code 1 and creates no
        // target; the message names `--ohne-kennwoerter`.
        const Run refused = admin({"import", csv, target});
        QCOMPARE(refused.code, 1);
        QVERIFY2(refused.err.contains("ohne ihre Kennwörter") && refused.err.contains("--ohne-kennwoerter"),
                 qPrintable(refused.err));
        QVERIFY(!QFile::exists(target));
        // With `--ohne-kennwoerter` the same file imports its single entry.
        const Run wanted = admin({"import", csv, target, "--ohne-kennwoerter"});
        QVERIFY2(wanted.code == 0, qPrintable(wanted.err));
        QCOMPARE(entriesOf(target).size(), size_t(1));
    }

    // What German spreadsheet programs save: semicolons or tabs, Windows-1252
    // or UTF-8 with a byte order mark; read as they are, an encoding guessed said so.
    void germanSpreadsheetsAreRead_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("encoding");
        // Nine rows: each of three separators with each of three encodings; a tab is named "Tab"
        // in the row name.
        for (const char* separator : {",", ";", "\t"})
            for (const char* encoding : {"UTF-8", "UTF-8 mit BOM", "Windows-1252"})
                QTest::addRow("%s %s", separator[0] == '\t' ? "Tab" : separator, encoding) << separator << encoding;
    }

    void germanSpreadsheetsAreRead() {
        QFETCH(QString, separator);
        QFETCH(QString, encoding);
        const QStringList header{"Firma", "Kennwort", "Bemerkung"};
        const QList<QStringList> rows{{"Müller „Söhne“", "geh;ei,m€", "Straße – 5"}, {"Öko", "x", ""}};
        QString text = header.join(separator) + "\r\n";
        for (QStringList row : rows) {
            // Only fields that contain the separator are quoted, as spreadsheet programs do:
            // "geh;ei,m€" is quoted for ',' and ';' but stays bare with tabs.
            for (QString& field : row)
                if (field.contains(separator))
                    field = '"' + field + '"';
            text += row.join(separator) + "\r\n";
        }
        QByteArray bytes;
        if (encoding == "Windows-1252") {
            // Latin-1 characters such as ü, ß and Ö have the same byte in Windows-1252; the four
            // characters outside Latin-1 („ “ € –) are mapped to their Windows-1252 bytes by hand.
            for (const QChar c : text)
                bytes += c == QChar(0x201E)   ? '\x84'
                         : c == QChar(0x201C) ? '\x93'
                         : c == QChar(0x20AC) ? '\x80'
                         : c == QChar(0x2013) ? '\x96'
                                              : char(c.unicode());
        } else {
            // The "UTF-8 mit BOM" row prefixes the UTF-8 byte order mark EF BB BF.
            bytes = (encoding == "UTF-8" ? QByteArray() : QByteArray("\xEF\xBB\xBF")) + text.toUtf8();
        }
        const QString csv = m_dir.filePath("tabelle.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const QString target = m_dir.filePath("tabelle.db");
        // All rows import into the same path, so the previous row's database is removed first.
        QFile::remove(target);
        const Run r = admin({"import", csv, target});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // The notice about reading as Windows-1252 appears exactly when that encoding was written,
        // and never for UTF-8 with or without a BOM.
        QCOMPARE(r.err.contains("als Windows-1252 gelesen"), encoding == "Windows-1252");
        const auto entries = entriesOf(target);
        QCOMPARE(entries.size(), size_t(2));
        // Values follow the table's field order (KDNR, Firma, Benutzername, Kennwort,
        // E-Mailadresse, URL, Bemerkung, Einmalcode); columns missing from the file come back
        // empty. Müller sorts before Öko, so it is entry 0.
        QCOMPARE(entries[0].values, (QStringList{"", "Müller „Söhne“", "", "geh;ei,m€", "", "", "Straße – 5", ""}));
    }

    // --trenner ';' writes what a German spreadsheet opens, and it reads back the same.
    void semicolonsGoOutAndComeBack() {
        const QString source = fileWith("trenner.db", hostile());
        const QString csv = m_dir.filePath("trenner.csv");
        const Run out = admin({"export", source, csv, "--kennwoerter", "--trenner", ";"});
        QVERIFY2(out.code == 0, qPrintable(out.err));
        // The header and every record use ';', with CRLF line ends.
        QVERIFY(
            fileText(csv).startsWith("ID;KDNR;Firma;Benutzername;Kennwort;E-Mailadresse;URL;Bemerkung;Einmalcode\r\n"));
        const QString target = m_dir.filePath("trenner-ziel.db");
        const Run in = admin({"import", csv, target});
        QVERIFY2(in.code == 0, qPrintable(in.err));
        const auto before = entriesOf(source);
        const auto after = entriesOf(target);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i)
            QCOMPARE(after[i].values, before[i].values);
        // An unsupported separator is a usage error with exit code 2, not the code 1 of a refused
        // file.
        QCOMPARE(admin({"export", source, m_dir.filePath("x.csv"), "--trenner", "|"}).code, 2);
    }

    // A CSV file from elsewhere: its columns named through --column.
    void otherColumnNamesAreMapped() {
        const QString csv = m_dir.filePath("fremd.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file starts with a BOM, ends lines in LF only, and has a quoted field holding a
        // comma and another holding a line break.
        f.write("\xEF\xBB\xBFLieferant,Passwort,Notiz,Nummer\n"
                "Gamma,\"ge,heim\",\"zwei\nZeilen\",7\n"
                "Delta,,,x\n");
        f.close();
        const QString target = m_dir.filePath("fremd.db");
        const Run r = admin({"import", csv, target, "--column", "Firma=Lieferant", "--column", "Kennwort=Passwort",
                             "--column", "Bemerkung=Notiz", "--column", "ID=Nummer"});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        // Delta's Nummer "x" is not an ID, so IDs are newly assigned for the whole file rather
        // than taken from the column.
        QVERIFY2(r.out.contains("IDs: neu vergeben"), qPrintable(r.out)); // "x" is no ID
        const auto entries = entriesOf(target);
        QCOMPARE(entries.size(), size_t(2));
        // Delta sorts before Gamma, so Gamma is entry 1; its quoted comma and line break survive.
        QCOMPARE(entries[1].values, (QStringList{"", "Gamma", "", "ge,heim", "", "", "zwei\nZeilen", ""}));
    }

    // The password's estimate is the program's own: a source's column of that name is not read, nor can one be
    // mapped to it; the import works it out.
    void theEstimateIsNeverTakenFromASource() {
        const QString csv = m_dir.filePath("bewertet.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The source carries its own estimate column with a made-up value.
        f.write("Firma,Kennwort,Kennwortbewertung\nEpsilon,passwort1,4:erfunden\n");
        f.close();
        const QString target = m_dir.filePath("bewertet.db");
        // Mapping a source column to the estimate field is refused with code 1, as for a field
        // that does not exist.
        const Run mapped = admin({"import", csv, target, "--column", "Kennwortbewertung=Kennwortbewertung"});
        QCOMPARE(mapped.code, 1);
        // The error must not list the estimate among the fields that can be mapped.
        QVERIFY2(mapped.err.contains("Das Feld 'Kennwortbewertung' gibt es in der Lieferanten-Tabelle nicht") &&
                     !mapped.err.contains("Einmalcode, Kennwortbewertung"),
                 qPrintable(mapped.err));
        QVERIFY(!QFile::exists(target));
        // Without a mapping the estimate column is ignored and the file imports.
        const Run r = admin({"import", csv, target});
        QVERIFY2(r.code == 0, qPrintable(r.err));
        const auto entries = suppliers::allSupplierEntries(*suppliers::openSupplierDatabase(target, builtIn(), true));
        QCOMPARE(entries.size(), size_t(1));
        const passwords::LoginToCheck login = loginOf(entries[0].values);
        // The stored estimate is the tool's own (0 for "passwort1"), not the 4 from the file.
        QCOMPARE(passwords::keptScore(login.kept, login), std::optional<int>(0));
    }

    // A fault anywhere refuses the whole file, names its line, and makes no target.
    void aFaultyFileImportsNothing_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("named");
        QTest::newRow("quote never closed") << QByteArray("Firma,URL\nA,x\n\"B,y\n") << "Zeile 3";
        QTest::newRow("fields missing") << QByteArray("Firma,URL\nA,x\nB\n") << "Zeile 3: 1 Felder";
        QTest::newRow("text after a quote") << QByteArray("Firma,URL\n\"A\"b,x\n") << "Zeile 2";
        QTest::newRow("quote inside") << QByteArray("Firma,URL\nA\"b,x\n") << "Zeile 2";
        QTest::newRow("empty") << QByteArray() << "leer";
        // A Firma of 256 characters is refused, and the message gives that length.
        QTest::newRow("too long") << ("Firma,Kennwort\n" + QByteArray(256, 'a') + ",x\n") << "256 Zeichen";
        QTest::newRow("no passwords") << QByteArray("Firma,URL\nA,x\n") << "keine Spalte 'Kennwort'";
        // This row uses semicolons; a Kennwort column that is empty on every line is refused like
        // a missing one.
        QTest::newRow("only empty passwords") << QByteArray("Firma;Kennwort\nA;\nB;\n") << "in jeder Zeile leer";
        // A file sharing no column name with the table is refused with a hint to `--column`.
        QTest::newRow("no field of ours") << QByteArray("Name\nA\n") << "--column";
    }

    void aFaultyFileImportsNothing() {
        QFETCH(QByteArray, content);
        QFETCH(QString, named);
        const QString csv = m_dir.filePath("kaputt.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        const QString target = m_dir.filePath("kaputt.db");
        const Run r = admin({"import", csv, target});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(named), qPrintable(r.err));
        // Any refusal leaves no target database behind.
        QVERIFY(!QFile::exists(target));
    }
};

// Runs the tests without a GUI application object, and the moc output is included because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestExport)
#include "tst_export.moc"
