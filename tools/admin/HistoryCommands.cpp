/*
 * Carries out the history commands: listing kept versions of supplier entries, listing or pruning
 * the access log, pruning old versions, and restoring a version as a new entry. historyCommand
 * takes the flags out of the arguments, allows at most one mode, opens the source and dispatches
 * to accessCommand, pruneCommand or a listing through print. Removals ask for confirmation only on
 * an interactive terminal. Showing passwords and restoring are written to the access log.
 * restoreCommand brings back a version a second time only with --nochmals.
 */
#include "HistoryCommands.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTextStream>
#include <iostream>
#include <string>
#include <unistd.h>

#include "Addresses.h"
#include "Passwords.h"
#include "crypto/Secrets.h"
#include "engine/EngineError.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

namespace {

// How many versions the plain listing shows, newest first.
constexpr int latestShown = 50;

// Values are matched to field names by position, and value(i) gives an empty string when a version
// holds fewer values than there are names.
void print(QTextStream& out, const suppliers::SupplierVersion& v, bool showPasswords) {
    // A version holds the values as they were until someone replaced or deleted them.
    out << "Version " << v.version << " · Eintrag " << v.id << " · " << v.action << " · ersetzt am " << v.shownTime()
        << " von " << v.shownAuthor() << "\n";
    const QStringList names = suppliers::versionFieldNames();
    for (int i = 0; i < names.size(); ++i) {
        if (suppliers::isDerivedField(names[i]))
            continue; // the kept estimate: how weak the password was, and a digest of it
        QString value = v.values.value(i);
        // An empty secret stays empty, so the listing still shows which versions had no password.
        if (suppliers::isSecretField(names[i]) && !showPasswords && !value.isEmpty())
            value = QStringLiteral("********");
        // Later lines of a value are indented under their field so that they are not read as a new
        // field.
        value.replace(u'\n', QLatin1String("\n    "));
        out << "  " << names[i] << ": " << value << "\n";
    }
}

// Picks the singular for exactly one, for example "1 Version" but "3 Versionen"; the two helpers
// below do the same.
QString countedVersions(qint64 n) {
    return n == 1 ? QStringLiteral("1 Version") : QStringLiteral("%1 Versionen").arg(n);
}

QString countedAccesses(qint64 n) {
    return n == 1 ? QStringLiteral("1 Zugriff") : QStringLiteral("%1 Zugriffe").arg(n);
}

QString countedDays(qint64 n) { return n == 1 ? QStringLiteral("1 Tag") : QStringLiteral("%1 Tage").arg(n); }

// Every repeat of the flag is removed, and the result tells whether there was any.
bool takeFlag(QStringList& args, const QString& flag) { return args.removeAll(flag) > 0; }

// The number after the flag, removed with it; -1 when the flag is missing, -2 when its number is not one.
qint64 takeNumber(QStringList& args, const QString& flag) {
    const qsizetype at = args.indexOf(flag);
    if (at < 0)
        return -1;
    bool ok = false;
    const qint64 n = at + 1 < args.size() ? args[at + 1].toLongLong(&ok) : 0;
    // min() keeps the removal inside the list when the flag is the last argument.
    args.remove(at, std::min<qsizetype>(2, args.size() - at));
    return ok && n >= 0 ? n : -2;
}

// On a terminal the admin is asked before something goes for good; a script
// (no terminal, or passwords from standard input) is not.
bool confirmed(const QString& question, const PasswordInput& input) {
    if (input.fromStdin() || !isatty(STDIN_FILENO))
        return true;
    QTextStream(stderr) << question << " [j/N] " << Qt::flush;
    std::string answer;
    std::getline(std::cin, answer);
    const QString a = QString::fromStdString(answer).trimmed().toLower();
    // Only "j" or "ja", in any case and with spaces trimmed, confirms; an empty answer means no.
    return a == QLatin1String("j") || a == QLatin1String("ja");
}

// The record of who looked: the newest lines, or an entry's, or pruned.
int accessCommand(engine::Database& db, QTextStream& out, qint64 entry, qint64 days, const PasswordInput& input) {
    if (!suppliers::hasAccessLog(db)) {
        out << "Diese Tabelle hält noch nicht fest, wer Kennwörter gezeigt oder kopiert hat; das beginnt, sobald ihr "
               "Eigentümer das Programm oder lieferanten-admin create startet.\n";
        return 1;
    }
    // A positive day count means pruning the log instead of listing it.
    if (days > 0) {
        // Clamped so it fits an int: 5000000000 days becomes 1000000. The messages still show the
        // number that was given.
        const int kept = int(std::min<qint64>(days, 1000000));
        const qint64 going = suppliers::accessRecordsOlderThan(db, kept);
        // The question is asked only when something would go; with nothing old enough, pruning
        // runs without asking.
        if (going > 0 &&
            !confirmed(
                QStringLiteral("%1 älter als %2 endgültig entfernen?").arg(countedAccesses(going), countedDays(days)),
                input)) {
            out << "Nichts entfernt.\n";
            return 1;
        }
        out << countedAccesses(suppliers::pruneAccessRecords(db, kept)) << " älter als " << countedDays(days)
            << " entfernt.\n";
        return 0;
    }
    // entry is -1 when --eintrag was not given and is passed on unchanged, with at most
    // latestShown records.
    const std::vector<suppliers::AccessRecord> records = suppliers::accessRecords(db, entry, latestShown);
    if (records.empty())
        out << "Keine Zugriffe festgehalten.\n";
    for (const suppliers::AccessRecord& r : records) {
        out << r.time << " · " << r.user << (r.computer.isEmpty() ? QString() : QStringLiteral(" auf ") + r.computer)
            << " · ";
        // Records written with entry 0, such as an export, carry no entry part.
        if (r.entry > 0)
            out << "Eintrag " << r.entry << (r.firma.isEmpty() ? QString() : QStringLiteral(" („%1“)").arg(r.firma))
                << " · ";
        out << r.what << "\n";
    }
    return 0;
}

// Removes the versions older than `days` days, after the admin agreed.
int pruneCommand(engine::Database& db, QTextStream& out, qint64 days, const PasswordInput& input) {
    // The same clamp as for the access log, so huge day counts still fit an int.
    const int kept = int(std::min<qint64>(days, 1000000));
    const qint64 going = suppliers::versionsOlderThan(db, kept);
    if (going > 0 && !confirmed(QStringLiteral("%1 älter als %2 %3 endgültig entfernt. Fortfahren?")
                                    .arg(countedVersions(going), countedDays(days),
                                         going == 1 ? QStringLiteral("wird") : QStringLiteral("werden")),
                                input)) {
        out << "Nichts entfernt.\n";
        return 1;
    }
    // A long history is pruned step by step; the admin sees it move.
    QElapsedTimer shown;
    shown.start();
    // The callback prints progress at most once every two seconds; shorter runs print nothing.
    const qint64 removed = suppliers::pruneHistory(db, kept, [&shown](qint64 soFar) {
        if (shown.elapsed() < 2000)
            return;
        QTextStream(stderr) << "… " << soFar << " Versionen entfernt\n";
        shown.restart();
    });
    out << countedVersions(removed) << " älter als " << countedDays(days) << " entfernt.\n";
    return 0;
}

} // namespace

int historyCommand(const QStringList& given, PasswordInput& input) {
    QStringList args = given;
    const bool deleted = takeFlag(args, QStringLiteral("--geloescht"));
    const bool showPasswords = takeFlag(args, QStringLiteral("--kennwoerter"));
    const bool accesses = takeFlag(args, QStringLiteral("--zugriffe"));
    const qint64 days = takeNumber(args, QStringLiteral("--kuerzen"));
    const qint64 entry = takeNumber(args, QStringLiteral("--eintrag"));
    // -2 also counts as given, so a bad number is not hidden by another mode. With --zugriffe,
    // --eintrag and --kuerzen pick its listing or its pruning.
    const int modes = int(deleted) + int(days != -1) + int(entry != -1);
    // Zero is refused on its own, before the usage check, because it would remove every version.
    if (days == 0) {
        QTextStream(stderr) << "--kuerzen 0 entfernte jede gespeicherte Version; nichts geändert. Die Zahl der Tage, "
                               "die bleiben, ist mindestens 1.\n";
        return 2;
    }
    // After the flags are taken out, only the file may remain, and --zugriffe cannot be combined
    // with --geloescht or --kennwoerter.
    if (args.size() != 1 || modes > 1 || days == -2 || entry == -2 || (accesses && (deleted || showPasswords))) {
        QTextStream(stderr) << "Aufruf: lieferanten-admin verlauf DATEI [--geloescht | --eintrag ID | --kuerzen TAGE] "
                               "[--kennwoerter]\n"
                               "       lieferanten-admin verlauf DATEI --zugriffe [--eintrag ID | --kuerzen TAGE]\n";
        return 2;
    }
    QTextStream out(stdout);
    // Showing the passwords is recorded, so that connection writes.
    auto db = openSupplierSource(args[0], input, days < 0 && !showPasswords);
    if (accesses)
        return accessCommand(*db, out, entry, days, input);
    // The access is recorded before anything else runs, even when the command goes on to pruning;
    // entry 0 stands for no single entry.
    if (showPasswords)
        suppliers::recordAccess(*db, entry > 0 ? entry : 0, suppliers::access::historyPasswordsShown);
    if (days > 0)
        return pruneCommand(*db, out, days, input);
    std::vector<suppliers::SupplierVersion> versions;
    // --geloescht wins; otherwise a given entry, which may be 0, lists that entry's versions, and
    // otherwise the newest latestShown versions are listed.
    if (deleted)
        versions = suppliers::deletedEntries(*db);
    else if (entry >= 0)
        versions = suppliers::entryVersions(*db, entry);
    else
        versions = suppliers::latestVersions(*db, latestShown);
    if (versions.empty())
        out << (deleted ? "Keine gelöschten Einträge gespeichert.\n" : "Keine Versionen gespeichert.\n");
    else
        out << "Angezeigt sind die Werte, wie sie galten, bis der Genannte sie ersetzte oder löschte.\n";
    for (const suppliers::SupplierVersion& v : versions)
        print(out, v, showPasswords);
    if (deleted && !versions.empty())
        out << "Zurückholen: lieferanten-admin wiederherstellen " << shownAddress(args[0]) << " VERSION\n";
    return 0;
}

int restoreCommand(const QStringList& given, PasswordInput& input) {
    QStringList args = given;
    const bool again = takeFlag(args, QStringLiteral("--nochmals"));
    bool ok = false;
    // value(1) is empty when the version is missing, which leaves ok false.
    const qint64 version = args.value(1).toLongLong(&ok);
    if (args.size() != 2 || !ok || version <= 0) {
        QTextStream(stderr) << "Aufruf: lieferanten-admin wiederherstellen DATEI VERSION [--nochmals]\n";
        return 2;
    }
    // Opened writable because the restore and its access record are written.
    auto db = openSupplierSource(args[0], input, false);
    // The same version twice makes two entries: only when the admin insists.
    if (const auto earlier = suppliers::earlierRestore(*db, version); earlier && !again) {
        QTextStream(stderr) << "Version " << version << " wurde schon am " << earlier->when.shownTime() << " von "
                            << earlier->when.shownAuthor() << " als Eintrag " << earlier->newId
                            << " zurückgeholt; nichts geändert. Mit --nochmals wird sie ein weiteres Mal als neuer "
                               "Eintrag zurückgeholt.\n";
        return 1;
    }
    // The restored entry gets a new id, and the access is recorded under that id.
    const qint64 id = suppliers::restoreAsNewEntry(*db, version);
    suppliers::recordAccess(*db, id, suppliers::access::restored);
    QTextStream(stdout) << "Version " << version << " als neuer Eintrag " << id << " zurückgeholt.\n";
    return 0;
}
