// Companion tool: creates supplier database files and fills them.
#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextStream>
#include <cstdio>
#include <string_view>
#include <unistd.h>

#include "Addresses.h"
#include "CsvTable.h"
#include "ExportCommand.h"
#include "FileCommands.h"
#include "HistoryCommands.h"
#include "IsolatedSource.h"
#include "MemberCommands.h"
#include "Passwords.h"
#include "ReportCommand.h"
#include "SupplierImport.h"
#include "Version.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordEstimates.h"
#include "engine/EngineError.h"
#include "suppliers/Counted.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"
#include "suppliers/SupplierWriter.h"

namespace {

// A single stderr stream serves every message. Its output is buffered, so text that must appear at
// once is flushed, as in usage and the progress lines.
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// The options every command takes where it needs a password.
const char* passwordOptionsHelp() {
    // usageText appends this text after the lines of all commands.
    return "  --kennwort-stdin  liest die Kennwörter zeilenweise von der Standardeingabe, in der Reihenfolge, in\n"
           "                    der sie gebraucht werden: erst das der Datei (falls sie ein Firmenkennwort hat),\n"
           "                    dann das neue (passwd; create, demo, generate und import in eine neue Datei).\n"
           "                    Ohne die Angabe fragt das Werkzeug auf dem Terminal nach den Kennwörtern, auch\n"
           "                    nach dem Firmenkennwort einer neuen Datei (leer lassen: keines). Ohne Terminal\n"
           "                    bekommt eine neue Datei keines.\n"
           "  --kennwort-datei DATEI\n"
           "                    liest die Kennwörter ebenso aus DATEI, etwa für eine Sicherung durch cron; nur ihr\n"
           "                    Eigentümer darf sie lesen (chmod 600), sonst wird sie abgelehnt.\n";
}

// This is declared here because usage needs it before the command table it is built from.
QString usageText();

// Exit code 2 marks a wrong call, the same code that the other argument checks in this file
// return.
int usage() {
    err() << usageText();
    err().flush();
    return 2;
}

// A new file, or the supplier table in an existing server database.
struct Supplier {
    const char* kdnr;
    const char* firma;
    const char* user;
    const char* password;
    const char* mail;
    const char* url;
    const char* remark;
    // Entries written with seven values get an empty secret, which supplierValues stores as null.
    const char* oneTimeSecret = ""; // as the portal showed it under its QR code
};

// Plainly fictitious suppliers: every address lies under example.com/.org/.net.
const Supplier demoSuppliers[] = {
    {"K-10023", "Alpha Bürobedarf GmbH", "einkauf", "Blau!Wal72", "einkauf@alpha.example.com", "www.alpha.example.com",
     "Rahmenvertrag bis Ende 2027",
     "otpauth://totp/Alpha%20B%C3%BCrobedarf:einkauf?secret=JBFHX9CSUMMI2IFV&issuer=Alpha%20B%C3%BCrobedarf"},
    {"4711", "Äpfelhof Obstversand", "obst-kunde", "Kern#Haus9", "bestellung@aepfelhof.example.org",
     "https://aepfelhof.example.org", ""},
    {"", "Beta Elektronik KG", "velmora", "Strom&Draht3", "service@beta.example.net", "beta.example.net/login",
     "Ansprechpartner: Frau Muster\nDurchwahl -214", "KRSX G5CT MVRX EZLU"},
    {"C-77", "Caesar Reinigungsdienst", "reinigung", "Besen_Stiel5", "", "http://caesar.example.com", ""},
    {"D 3000", "Delta Druckerei", "druck01", "Papier*Stapel", "auftrag@delta.example.com", "delta.example.com",
     "Druckaufträge nur per Portal"},
    {"E-1", "Echo Telekom Service", "tk-admin", "Funk.Turm88", "hotline@echo.example.net",
     "https://kundenportal.echo.example.net", ""},
    {"F-204", "Fuchs Werkzeughandel", "werkstatt", "Hammer+Zange", "", "fuchs.example.org", "Rabatt 5 % ab 500 Euro"},
    {"", "Gamma Software AG", "lizenzen", "Code;Zeile42", "lizenz@gamma.example.com",
     "https://portal.gamma.example.com", "Lizenzschlüssel im Portal unter \"Verträge\""},
    {"H-55", "Hotel Zur Linde (Firmenkonto)", "reisestelle", "Linde/Blatt7", "buchung@linde.example.org",
     "www.linde.example.org", ""},
    {"I-9", "Iota Verpackungen", "lager", "Karton%Band", "", "iota.example.net", ""},
    {"J-31", "Juliett Kaffeeservice", "kueche", "Bohne~Tasse", "kaffee@juliett.example.com", "juliett.example.com/shop",
     "Lieferung dienstags"},
    {"K-800", "Kilo Logistik", "versand", "Palette^3", "dispo@kilo.example.net", "https://kilo.example.net", ""},
    {"L-12", "Lima Möbelwerk", "einrichtung", "Stuhl|Tisch", "", "lima.example.org",
     "Ersatzteile über Kundennummer bestellen"},
    {"M-4", "Mike Sicherheitstechnik", "wache", "Schloss'Tor", "technik@mike.example.com", "www.mike.example.com", ""},
    {"N-66", "November Energie", "energie", "Watt=Volt", "abrechnung@november.example.net",
     "https://november.example.net/konto", "Zählerstand quartalsweise melden"},
    {"O-2", "O'Brien Fachübersetzungen", "sprachen", "Wort@Satz", "", "obrien.example.org", ""},
    {"P-90", "Papa Papierwaren", "papier", "Blatt!!Rand", "shop@papa.example.com", "papa.example.com", ""},
    {"Q-7", "Quebec Kühltechnik", "kaelte", "Eis-Zapfen1", "", "quebec.example.net", ""},
    {"R-5", "Romeo Reisebüro", "reisen", "Koffer,Pass", "info@romeo.example.org", "https://romeo.example.org",
     "Firmentarif \"Velmora\""},
    {"S-303", "Sierra Schutzkleidung", "arbeitsschutz", "Helm&Weste", "", "sierra.example.com", ""},
    {"T-1", "Tango Textilpflege", "waesche", "Bügel.Falte", "", "tango.example.net", ""},
    {"U-42", "Übersee Handelskontor", "import", "Anker#Hafen", "kontor@uebersee.example.com", "uebersee.example.com",
     "Zollpapiere beilegen"},
    {"V-8", "Victor Versicherungsmakler", "policen", "Schirm?Regen", "", "https://victor.example.org", ""},
    {"W-19", "Whiskey Getränkehandel", "getraenke", "Kiste*12", "bestellung@whiskey.example.net", "whiskey.example.net",
     ""},
    {"X-3", "X-Ray Medizintechnik", "medizin", "Strahl:Bild", "", "xray.example.com", ""},
    {"Y-60", "Yankee Fahrzeugteile", "fuhrpark", "Reifen(4)", "", "yankee.example.org", "Winterreifen eingelagert"},
    {"Z-99", "Zulu Zeitarbeit", "personal", "Stunde[8]", "disposition@zulu.example.net", "https://zulu.example.net",
     ""},
    {"A-2", "alpine Bergsport Versand", "ausflug", "Gipfel^Kreuz", "", "alpine.example.com", ""},
    {"B-17", "Baumarkt Mustermann", "haustechnik", "Schraube7", "", "baumarkt.example.org", ""},
    {"S-1", "Straßenbau Schmidt", "tiefbau", "Asphalt#1", "", "strassenbau.example.net", ""},
};

// The values named by field, in the order of the table's fields; a field not named stays empty.
QVariantList supplierValues(const QMap<QString, QVariant>& byField) {
    // An unknown field name is a mistake in this file's code, not in the user's input, so it
    // throws logic_error; main catches it as a std::exception.
    for (auto it = byField.begin(); it != byField.end(); ++it)
        if (!suppliers::supplierField(it.key()))
            throw std::logic_error("no supplier field " + it.key().toStdString());
    QVariantList params;
    // A field missing from byField gives an invalid QVariant whose text is empty, so it also
    // becomes null; e.g. a KDNR of "" is stored as null.
    for (const QString& field : suppliers::supplierFieldNames(false)) {
        const QVariant value = byField.value(field);
        params << (value.toString().isEmpty() ? QVariant() : value);
    }
    return params;
}

// Writes the entries with their passwords' estimates.
void insertSuppliers(suppliers::SupplierWriter& writer, std::vector<QVariantList>& entries) {
    // Estimates are filled in for the whole batch before any insert. The vector is emptied
    // afterwards so the caller can collect the next batch in it.
    keepPasswordEstimates(entries);
    for (const QVariantList& values : entries)
        writer.insert(values);
    entries.clear();
}

int demo(const QString& path, const QString& key) {
    // Creates the file, then writes all demo entries in one transaction and one batch. false tells
    // the writer, as in writeRows, that no IDs are supplied.
    auto db = suppliers::createSupplierDatabase(path, key);
    engine::WriteTransaction tx(db->connection());
    suppliers::SupplierWriter writer(*db, false);
    std::vector<QVariantList> entries;
    for (const Supplier& s : demoSuppliers)
        entries.push_back(supplierValues({{"KDNR", QString::fromUtf8(s.kdnr)},
                                          {"Firma", QString::fromUtf8(s.firma)},
                                          {"Benutzername", QString::fromUtf8(s.user)},
                                          {"Kennwort", QString::fromUtf8(s.password)},
                                          {"E-Mailadresse", QString::fromUtf8(s.mail)},
                                          {"URL", QString::fromUtf8(s.url)},
                                          {"Bemerkung", QString::fromUtf8(s.remark)},
                                          {"Einmalcode", QString::fromUtf8(s.oneTimeSecret)}}));
    insertSuppliers(writer, entries);
    tx.commit();
    QTextStream(stdout) << "Beispiel-Datenbank mit " << std::size(demoSuppliers)
                        << " Einträgen angelegt: " << shownAddress(path) << "\n";
    return 0;
}

int generate(const QString& path, qint64 count, const QString& key) {
    auto db = suppliers::createSupplierDatabase(path, key);
    static const char* syllables[] = {"al", "be", "ce", "do", "er", "fa", "gu", "ha", "in", "jo", "ka",
                                      "lu", "mo", "ne", "ob", "pa", "qu", "ri", "so", "tu", "ub", "ve",
                                      "wa", "xe", "yo", "ze", "ä",  "ö",  "ü",  "st", "ch"};
    QRandomGenerator rng(4711); // fixed seed: the same file every time
    engine::WriteTransaction tx(db->connection());
    suppliers::SupplierWriter writer(*db, false);
    std::vector<QVariantList> entries;
    for (qint64 i = 0; i < count; ++i) {
        QString name;
        // A name has 2 to 5 syllables. For example, "ka" and "be" give "Kabe", which becomes "Kabe
        // 0 GmbH" for entry 0; the appended number keeps every name distinct.
        const int parts = 2 + int(rng.bounded(4));
        for (int p = 0; p < parts; ++p)
            name += QString::fromUtf8(syllables[rng.bounded(int(std::size(syllables)))]);
        name[0] = name[0].toUpper();
        name += QStringLiteral(" %1 GmbH").arg(i);
        // The number is drawn after the name's draws. Moving this line would change every later
        // name and value in the file.
        const quint32 random = rng.generate(); // one a entry, after its name: the same file as ever
        QMap<QString, QVariant> entry;
        // Fields that name the entry get the generated name, and fields with a sample function get
        // a value built from the index and the random number. All other fields stay null.
        for (const suppliers::SupplierField& f : suppliers::supplierFields)
            if (f.namesEntry)
                entry.insert(f.fieldName(), name);
            else if (f.sample)
                entry.insert(f.fieldName(), f.sample(i, random));
        entries.push_back(supplierValues(entry));
        // Entries are written in batches of 10000, plus a last partial batch. With 25000 entries
        // the writes happen at 10000, 20000 and 25000; with a count of 0 nothing is written and
        // the empty transaction is committed.
        if ((i + 1) % 10000 == 0 || i + 1 == count)
            insertSuppliers(writer, entries);
        // The \r makes each progress message rewrite the same line; the newline below ends that
        // line only when it was printed at least once.
        if ((i + 1) % 100000 == 0)
            err() << "\r" << (i + 1) << " von " << count << " Einträgen" << Qt::flush;
    }
    tx.commit();
    if (count >= 100000)
        err() << "\n";
    QTextStream(stdout) << suppliers::countedEntries(count) << " angelegt: " << shownAddress(path) << "\n";
    return 0;
}

// The import's options after source and target; the exit code when they are wrong.
std::optional<int> readImportOptions(const QStringList& args, ImportOptions& options, SourceLimits& limits) {
    // args[0] and args[1] are the source and the target, so options start at index 2. A value
    // option that comes last, without its value, falls through to the unknown-option branch.
    for (int i = 2; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--truncate")) {
            options.truncate = true;
        } else if (a == QLatin1String("--append")) {
            options.append = true;
        } else if (a == QLatin1String("--replace")) {
            options.replace = true;
        } else if (a == QLatin1String("--ohne-kennwoerter")) {
            options.withoutPasswords = true;
        } else if ((a == QLatin1String("--max-speicher") || a == QLatin1String("--max-zeit") ||
                    a == QLatin1String("--max-zeilen")) &&
                   i + 1 < args.size()) {
            bool ok = false;
            // The value is consumed even when it is invalid, so the error message can show it.
            const int value = args[++i].toInt(&ok);
            if (!ok || value <= 0) {
                err() << a << " braucht eine positive ganze Zahl, nicht '" << args[i] << "'.\n";
                return 2;
            }
            if (a == QLatin1String("--max-zeit"))
                limits.seconds = value;
            else if (a == QLatin1String("--max-zeilen"))
                limits.rows = value;
            else
                limits.memoryBytes = qint64(value) << 20;
        } else if ((a == QLatin1String("--table") || a == QLatin1String("--column")) && i + 1 < args.size()) {
            const QString value = args[++i];
            if (a == QLatin1String("--table")) {
                options.table = value;
                continue;
            }
            // eq is -1 when there is no '=' and 0 when the text starts with one, and an '=' at the
            // end leaves the column empty. So "Name", "=Name" and "Firma=" are all refused.
            const int eq = int(value.indexOf(u'='));
            if (eq <= 0 || eq == value.size() - 1) {
                err() << "Die Zuordnung '" << value << "' hat nicht die Form FELD=SPALTE.\n";
                return 2;
            }
            // The split is at the first '=', so a column name may itself contain '='. A field
            // given twice keeps the later column.
            options.columns.insert(value.left(eq), value.mid(eq + 1));
        } else {
            err() << "Unbekannte Angabe '" << shownAddress(a) << "'.\n";
            return usage();
        }
    }
    // This is checked after the loop, so the order in which the two flags are given does not
    // matter.
    if (options.append && options.replace) {
        err() << "--append und --replace schließen einander aus.\n";
        return 2;
    }
    return std::nullopt;
}

// The source's table: a CSV file, or an Access file read by a process of its own.
SourceTable readSource(const QString& path, const ImportOptions& options, const SourceLimits& limits) {
    // Progress only where someone watches it; a log file gets the summary.
    const bool terminal = isatty(STDERR_FILENO);
    // Only a .csv ending selects the CSV reader, which is given the column mapped to ID, or "ID"
    // itself. Every other path is read as an Access file in a process of its own, under the given
    // limits.
    const SourceTable source =
        path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)
            ? readCsvTable(path, options.columns.value(QStringLiteral("ID"), QStringLiteral("ID")))
            : readAccessTableIsolated(path, options.table, limits, [terminal](qint64 done, qint64 total) {
                  // The callback runs on every report but writes only when stderr is a terminal.
                  if (terminal)
                      err() << "\r" << done << " von " << total << " Zeilen gelesen" << Qt::flush;
              });
    // Ends the progress line that \r keeps rewriting.
    if (terminal && source.rows.size() >= 1000)
        err() << "\n";
    // Notes from the reader are written after all rows have been read.
    for (const QString& note : source.notes)
        err() << "Hinweis: " << note << "\n";
    return source;
}

void tellImported(const ImportReport& report, const QString& target) {
    // Cut texts go to stderr and the summary goes to stdout, so the summary can be captured on its
    // own.
    for (const QString& cut : report.cuts)
        err() << "Gekürzt: " << cut << "\n";
    QTextStream out(stdout);
    out << "Gelesen: " << suppliers::countedLines(report.read)
        << ", geschrieben: " << suppliers::countedEntries(report.written) << " in " << shownAddress(target) << "\n";
    if (report.keptAsDeleted > 0)
        out << "Ersetzt: " << suppliers::countedEntries(report.keptAsDeleted)
            << ", im Verlauf als gelöscht aufgehoben (lieferanten-admin verlauf … --geloescht)\n";
    if (report.idsKept)
        out << "IDs: aus der Quelle übernommen\n";
    else
        out << "IDs: neu vergeben (" << report.idNote << ")\n";
}

int import(const QStringList& args, PasswordInput& input) {
    if (args.size() < 2)
        return usage();
    ImportOptions options;
    SourceLimits limits;
    // The lambda captures by reference, which holds because importSuppliers finishes before import
    // returns.
    options.unlock = [&input, &args](engine::Database& db) { unlockServer(db, input, args[1]); };
    // A file target's key is settled before the options are parsed. An existing file asks for its
    // password and a new file for a new one, so these prompts come before any option error is
    // shown. A server target keeps the default key and is unlocked through the hook.
    if (!engine::isServerAddress(args[1]))
        options.key = QFileInfo::exists(args[1]) ? keyOpening(args[1], input) : input.newFileKey(args[1]);
    if (const std::optional<int> wrong = readImportOptions(args, options, limits))
        return *wrong;
    const SourceTable source = readSource(args[0], options, limits);
    const ImportReport report = importSuppliers(source, args[1], options);
    // The key is wiped only after the import has finished using it.
    engine::wipeSecret(options.key);
    if (!engine::isServerAddress(args[1]))
        warnIfExposed(args[1]);
    tellImported(report, args[1]);
    return 0;
}

struct CommandContext {
    PasswordInput& input;
    bool toBuiltIn;  // passwd --standard
    bool newTeamKey; // passwd --neuer-schluessel
};

int createCommand(const QStringList& args, CommandContext& c) {
    const QString& target = args[0];
    // A server table from an earlier version gets what the program has since added here: its users may not.
    if (engine::isServerAddress(target)) {
        // The table is opened with the built-in key. upgradeSupplierSchema returns one text for
        // each step it applied.
        const auto existing = suppliers::openSupplierDatabase(target, suppliers::builtInKey());
        const QStringList done = suppliers::upgradeSupplierSchema(*existing, suppliers::supplierSchemaSteps(), true);
        for (const QString& step : done)
            QTextStream(stdout) << "Die Tabelle 'Lieferanten' gab es schon; " << step << ": " << shownAddress(target)
                                << "\n";
        // Only when no step was needed does the command go on to createSupplierDatabase, and this
        // holds for a server as well.
        if (!done.isEmpty())
            return 0;
    }
    suppliers::createSupplierDatabase(target, c.input.newFileKey(target));
    QTextStream(stdout) << "Leere Lieferanten-Datenbank angelegt: " << shownAddress(target) << "\n";
    if (!engine::isServerAddress(target))
        warnIfExposed(target);
    return 0;
}

int demoCommand(const QStringList& args, CommandContext& c) {
    // demo creates the file with the key asked for here. warnIfExposed runs only after demo
    // succeeds, because an exception leaves this function first.
    const int code = demo(args[0], c.input.newFileKey(args[0]));
    warnIfExposed(args[0]);
    return code;
}

int generateCommand(const QStringList& args, CommandContext& c) {
    bool ok = false;
    const qint64 n = args[1].toLongLong(&ok);
    // The count must be a plain integer from 0 to 100000000; inputs such as "1e6" or "-5" are
    // refused with exit code 2.
    if (!ok || n < 0 || n > 100000000) {
        err() << "Die Anzahl '" << args[1] << "' ist keine gültige Zahl von Einträgen.\n";
        return 2;
    }
    const int code = generate(args[0], n, c.input.newFileKey(args[0]));
    warnIfExposed(args[0]);
    return code;
}

// One entry a command: its name, its arguments, its help and what runs it.
struct Command {
    const char* name;
    const char* synopsis; // after the command's name
    const char* help;     // its description, line by line
    // minArgs counts the arguments after the command's name, once main has removed the global
    // options.
    int minArgs;
    int maxArgs; // -1: any number (the command checks its options itself)
    std::function<int(const QStringList&, CommandContext&)> run;
};

// The table is built once. Its order is the order of the help text and of the manual synopsis.
// export and wiederherstellen have a minimum of 0 and check their own arguments.
const std::vector<Command>& commands() {
    static const std::vector<Command> all{
        {"create", "DATEI",
         "legt eine neue, leere Lieferanten-Datenbank an; einer\nServer-Tabelle von vor dem Verlauf legt es ihn dazu "
         "an",
         1, 1, createCommand},
        {"demo", "DATEI", "legt eine Datenbank mit Beispiel-Lieferanten an", 1, 1, demoCommand},
        {"generate", "DATEI N", "legt eine Datenbank mit N erfundenen Einträgen an", 2, 2, generateCommand},
        {"import",
         "QUELLE.mdb|QUELLE.csv ZIEL [--table NAME] [--column FELD=SPALTE]...\n"
         "[--truncate] [--append | --replace] [--max-speicher MB] [--max-zeit SEKUNDEN]\n"
         "[--max-zeilen N] [--ohne-kennwoerter]",
         "übernimmt die Lieferanten einer Access-Datenbank oder einer\n"
         "CSV-Datei (Komma, Semikolon oder Tabulator; UTF-8 oder\n"
         "Windows-1252; eine Kopfzeile mit den Spaltennamen, wie export\n"
         "sie schreibt); ZIEL wird angelegt, wenn es die Datei noch nicht\n"
         "gibt. Eine Quelle ohne Kennwörter wird abgelehnt, außer mit\n"
         "--ohne-kennwoerter. Hat ZIEL schon Einträge: --append fügt\n"
         "dazu, --replace ersetzt sie. --truncate kürzt zu lange Texte,\n"
         "statt abzulehnen. Die Access-Datei wird mit höchstens 1024 MB\n"
         "Speicher, 60 s und 1 000 000 Zeilen gelesen (--max-speicher,\n"
         "--max-zeit, --max-zeilen)",
         2, -1, [](const QStringList& args, CommandContext& c) { return import(args, c.input); }},
        {"export", "QUELLE ZIEL.csv [--kennwoerter] [--trenner ';']",
         "schreibt alle Einträge in eine CSV-Datei (UTF-8, RFC 4180,\n"
         "eine Kopfzeile mit den Feldnamen), geordnet wie im Fenster;\n"
         "die Kennwörter nur mit --kennwoerter, dann darf nur der\n"
         "Eigentümer die Datei lesen. --trenner ';' schreibt Semikolons,\n"
         "wie deutsche Tabellenprogramme sie lesen. ZIEL wird nie\n"
         "überschrieben",
         0, -1, [](const QStringList& args, CommandContext& c) { return exportCommand(args, c.input); }},
        {"bericht", "DATEI|ADRESSE [--monate N]",
         "nennt die Einträge, deren Kennwort schwach ist, auch bei einem\n"
         "anderen Eintrag steht, seit mehr als N Monaten (12) unverändert\n"
         "ist oder fehlt, oder deren Adresse mit http:// beginnt, je\n"
         "Eintrag eine Zeile mit dem Grund; die Kennwörter selbst nie.\n"
         "Rückgabewert 1, wenn ein Eintrag auffällt",
         1, 3, [](const QStringList& args, CommandContext& c) { return reportCommand(args, c.input); }},
        {"mitglied",
         "liste|einrichten|anfragen|kennwort|aufheben ADRESSE\n"
         "| freigeben ADRESSE ROLLE [KENNUNG] | entfernen ADRESSE ROLLE",
         "ein eigener Schlüssel für jeden Kollegen auf einem Server:\n"
         "liste nennt, wer einen hat, seit wann, von wem freigegeben,\n"
         "und wer wartet, mit der Kennung jedes Schlüssels; einrichten\n"
         "macht aus dem Firmenkennwort Schlüssel für jeden (der Eigentümer\n"
         "zuerst), aufheben wieder ein Firmenkennwort; anfragen bittet\n"
         "um Zugang und zeigt die Kennung des neuen Schlüssels;\n"
         "freigeben lässt ROLLE herein, wenn KENNUNG (ohne: auf dem\n"
         "Terminal bestätigt) die ist, die ROLLE sieht; entfernen gibt\n"
         "einen neuen Schlüssel, den ROLLE nicht hat; kennwort ändert\n"
         "das eigene Kennwort",
         2, 4, [](const QStringList& args, CommandContext& c) { return memberCommand(args, c.input); }},
        {"backup", "QUELLE ZIEL",
         "sichert eine Datenbankdatei, auch während andere darin\n"
         "arbeiten; ZIEL erscheint erst, wenn die Kopie vollständig ist",
         2, 2, [](const QStringList& args, CommandContext& c) { return backupCommand(args, c.input); }},
        {"check", "DATEI",
         "prüft eine Datenbankdatei Seite für Seite; Rückgabewert 1,\n"
         "wenn sie beschädigt ist. Auf einem Server: TLS, Schema, wer\n"
         "dort anlegen darf, Verschlüsselung und Verlauf; Rückgabewert 1,\n"
         "wenn der Administrator etwas zu tun hat",
         1, 1, [](const QStringList& args, CommandContext& c) { return checkCommand(args, c.input); }},
        {"passwd", "DATEI [--standard] | ADRESSE [--neuer-schluessel]",
         "gibt der Datei ein Firmenkennwort (zweimal verdeckt einzugeben)\n"
         "oder ein anderes; --standard: zurück zum eingebauten Schlüssel.\n"
         "Nur, wenn niemand sonst mit der Datei arbeitet. Auf einem Server\n"
         "verschlüsselt es alle Felder außer ID und Firma mit einem\n"
         "Firmenkennwort, oder gibt ein neues; --neuer-schluessel\n"
         "verschlüsselt alles neu, wenn jemand geht, der es kannte.\n"
         "Ein Kennwort, das leicht zu erraten ist, wird abgelehnt;\n"
         "--schwach-erlauben setzt es trotzdem.",
         1, 1,
         [](const QStringList& args, CommandContext& c) {
             // passwd receives the two flags that main removed from the arguments.
             return passwdCommand(args[0], c.toBuiltIn, c.newTeamKey, c.input);
         }},
        {"upgrade", "DATEI",
         "schreibt eine Datei im früheren Format (SQLCipher 3) im\n"
         "heutigen neu; Kennwort und Rechte bleiben. Nur, wenn niemand\n"
         "sonst mit der Datei arbeitet.",
         1, 1, [](const QStringList& args, CommandContext& c) { return upgradeCommand(args[0], c.input); }},
        {"verlauf", "DATEI [--geloescht | --eintrag ID | --kuerzen TAGE] [--kennwoerter | --zugriffe]",
         "zeigt die gespeicherten früheren Versionen der Einträge (die\n"
         "neuesten 50, die eines Eintrags, oder die gelöschten Einträge);\n"
         "Kennwörter nur mit --kennwoerter lesbar. --kuerzen entfernt\n"
         "Versionen, die älter als TAGE sind. --zugriffe zeigt statt\n"
         "dessen, wer wann welches Kennwort gezeigt oder kopiert hat\n"
         "(mit --kuerzen: entfernt die älteren Zeilen)",
         1, -1, [](const QStringList& args, CommandContext& c) { return historyCommand(args, c.input); }},
        {"wiederherstellen", "DATEI VERSION [--nochmals]",
         "holt eine gespeicherte Version als neuen Eintrag zurück; eine\n"
         "schon zurückgeholte nur mit --nochmals ein weiteres Mal",
         0, -1, [](const QStringList& args, CommandContext& c) { return restoreCommand(args, c.input); }},
    };
    return all;
}

// The name must match exactly, including case; an unknown name gives nullptr.
const Command* findCommand(const QString& name) {
    for (const Command& c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QStringList commandNames() {
    QStringList names;
    for (const Command& c : commands())
        names << QString::fromUtf8(c.name);
    return names;
}

// A command's lines of the help: its synopsis, and its description from column 40,
// beside the synopsis where that is short enough.
QString commandUsage(const Command& c) {
    // Index 39, counted from 0, is the 40th column. For example, "  lieferanten-admin demo DATEI"
    // is 30 characters long, so the description goes beside it. The import synopsis has three
    // lines, so its first line stands alone, its other lines are indented by 26 spaces and its
    // description by 39.
    const qsizetype column = 39;
    QStringList synopsis = QString::fromUtf8(c.synopsis).split(u'\n');
    QStringList help = QString::fromUtf8(c.help).split(u'\n');
    QString first = QStringLiteral("  lieferanten-admin %1 %2").arg(QString::fromUtf8(c.name), synopsis.takeFirst());
    QString text;
    // The description goes beside the synopsis only when the synopsis is a single line shorter
    // than 38 characters, which leaves at least one space before the description. takeFirst uses
    // up the first help line here.
    if (synopsis.isEmpty() && first.size() < column - 1)
        text = first.leftJustified(column) + help.takeFirst() + u'\n';
    else
        text = first + u'\n';
    for (const QString& more : synopsis)
        text += QString(26, u' ') + more + u'\n';
    for (const QString& line : help)
        text += QString(column, u' ') + line + u'\n';
    return text;
}

QString usageText() {
    QString text = QStringLiteral("Aufruf:\n  lieferanten-admin --help | --version\n");
    for (const Command& c : commands())
        text += commandUsage(c);
    return text + u'\n' + QString::fromUtf8(passwordOptionsHelp());
}

// The synopsis of the manual page, from the same table: one line a command, in roff.
QString manualSynopsis() {
    // Backslashes are escaped first. Replacing hyphens first would produce "\-", and its backslash
    // would then become "\e".
    const auto roff = [](QString text) {
        return text.replace(u'\\', QLatin1String("\\e")).replace(u'-', QLatin1String("\\-"));
    };
    QString text;
    for (const Command& c : commands())
        text += QStringLiteral(".br\n\\fBlieferanten\\-admin %1\\fR %2\n")
                    .arg(roff(QString::fromUtf8(c.name)), roff(QString::fromUtf8(c.synopsis).simplified()));
    return text;
}

// --help, --version and the manual page's synopsis; false for a command.
bool answeredAboutTool(const QString& command) {
    QTextStream out(stdout);
    if (command == QLatin1String("--help") || command == QLatin1String("-h"))
        out << usageText();
    else if (command == QLatin1String("--man-uebersicht")) // for the build of the manual page
        out << manualSynopsis();
    else if (command == QLatin1String("--version"))
        out << "lieferanten-admin " << LIEFERANTEN_VERSION << "\n";
    else
        return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // This runs first, before any argument or password is read.
    engine::keepSecretsInProcess();
    // A call with exactly three arguments, the first being childArgument, serves one Access table
    // and returns. It never builds QCoreApplication or parses a command.
    if (argc == 4 && std::string_view(argv[1]) == childArgument)
        return serveAccessTable(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args[0];
    // --help, --version and the manual synopsis need no command and exit with code 0.
    if (answeredAboutTool(command))
        return 0;
    // The warnings run before the command is looked up, so an unknown command still gets them.
    warnAboutAddresses(args.mid(1));
    const Command* chosen = findCommand(command);
    if (!chosen) {
        err() << "Unbekannter Befehl „" << command << "“. Die Befehle: " << commandNames().join(QLatin1String(", "))
              << "; lieferanten-admin --help beschreibt sie.\n";
        return 2;
    }
    // Global options are removed wherever they stand after the command, so no command sees them
    // and they do not count toward its arguments.
    const bool fromStdin = args.removeAll(QStringLiteral("--kennwort-stdin")) > 0;
    PasswordInput input(fromStdin, args.removeAll(QStringLiteral("--schwach-erlauben")) > 0);
    // at > 0 because index 0 is the command. The file name is taken before the option is removed,
    // so at + 1 still points at it. --kennwort-datei given together with --kennwort-stdin, or
    // without a file name, is a wrong call.
    if (const qsizetype at = args.indexOf(QStringLiteral("--kennwort-datei")); at > 0) {
        if (fromStdin || at + 1 >= args.size())
            return usage();
        const QString file = args.takeAt(at + 1);
        args.removeAt(at);
        try {
            input.readFromFile(file);
        } catch (const std::exception& e) {
            // A password file that cannot be used ends the run with exit code 1 before any command
            // runs.
            err() << "Fehler: " << e.what() << "\n";
            return 1;
        }
    }
    const bool toBuiltIn = args.removeAll(QStringLiteral("--standard")) > 0;
    const bool newTeamKey = args.removeAll(QStringLiteral("--neuer-schluessel")) > 0;
    // These two flags belong to passwd alone; any other command prints the usage.
    if ((toBuiltIn || newTeamKey) && command != QLatin1String("passwd"))
        return usage();
    const QStringList given = args.mid(1);
    // A maxArgs of -1 skips the upper bound.
    if (given.size() < chosen->minArgs || (chosen->maxArgs >= 0 && given.size() > chosen->maxArgs)) {
        err() << "Falscher Aufruf von „" << command << "“. Aufruf:\n" << commandUsage(*chosen);
        return 2;
    }
    CommandContext context{input, toBuiltIn, newTeamKey};
    try {
        // std::bad_alloc is caught before std::exception, from which it derives, so it gets its
        // own message. Both cases end with exit code 1.
        return chosen->run(given, context);
    } catch (const std::bad_alloc&) {
        // The library's words are English; the administrator gets ours.
        err() << "Fehler: Der Arbeitsspeicher reicht nicht aus; es wurde nichts geändert.\n";
        return 1;
    } catch (const std::exception& e) {
        // shownAddress is applied to the exception's message as well.
        err() << "Fehler: " << shownAddress(QString::fromUtf8(e.what())) << "\n";
        return 1;
    }
}
