/*
 * Carries out the `mitglied` subcommands of the admin tool against a server's supplier table in
 * which each colleague can hold a key of their own. memberCommand picks a handler by the
 * subcommand word and the argument count. Every handler first goes through openServer, which
 * refuses anything that is not a server address, and most then open the table with unlockServer
 * before changing it. Passwords read by a handler are wiped by a scope guard when it returns or
 * throws. Letting a colleague in depends on the fingerprint shown when they asked to join, given
 * on the command line or confirmed on the terminal by confirmedFingerprint.
 */
#include "MemberCommands.h"

#include <QScopeGuard>
#include <QTextStream>
#include <unistd.h>

#include "Addresses.h"
#include "Passwords.h"
#include "ServerPasswd.h"
#include "ToolFailure.h"
#include "crypto/MemberKeys.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "postgres/PgAddress.h"
#include "stores/MemberAccess.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierMembers.h"
#include "suppliers/SupplierSchema.h"

namespace {

using suppliers::supplierTable;

// A file path stops here with a German message through fail. The empty key leaves unlocking to
// unlockServer, in the handlers that call it.
std::unique_ptr<engine::Database> openServer(const QString& address) {
    if (!engine::isServerAddress(address))
        fail(QStringLiteral("Schlüssel für jeden Kollegen gibt es nur auf einem Server, nicht in einer Datei"));
    return engine::openDatabase(address, QString());
}

// Who has a key of their own, since when and let in by whom, and who waits; with each key's fingerprint.
int listMembers(const QString& address) {
    auto db = openServer(address);
    engine::Connection& c = db->connection();
    QTextStream out(stdout);
    // Without a members table there is nobody to list, so the empty list leads to the notice below
    // instead of a query on a missing table.
    const QList<engine::TeamMember> members = c.hasTable(engine::membersTableName(supplierTable))
                                                  ? engine::teamMembers(c, supplierTable)
                                                  : QList<engine::TeamMember>{};
    // Each line has three tab-separated fields: role, key fingerprint, and then either since when
    // and by whom the member was let in, or since when the request has waited.
    for (const engine::TeamMember& m : members)
        out << m.role << "\t" << engine::memberFingerprint(m.publicKey) << "\t"
            << (m.in() ? QStringLiteral("Mitglied seit %1, freigegeben von %2").arg(m.since, m.letInBy)
                       : QStringLiteral("wartet seit %1 auf Freigabe").arg(m.askedAt))
            << "\n";
    if (members.isEmpty())
        out << "Die Lieferanten-Tabelle hat noch keine Mitglieder mit eigenem Schlüssel.\n";
    return 0;
}

// The owner turns a table with a company password into one of members, as its first member.
int setUpMembers(const QString& address, PasswordInput& input) {
    auto db = openServer(address);
    // The table is opened with its current password, the company password, before the owner's new
    // personal password is read and the table converted.
    unlockServer(*db, input, address);
    QString personal = input.readNew(address);
    // Wiped when the function leaves, also when turnIntoMembersTable throws.
    const auto forget = qScopeGuard([&personal] { engine::wipeSecret(personal); });
    suppliers::turnIntoMembersTable(*db, personal);
    QTextStream(stdout) << "Die Lieferanten auf " << shownAddress(address)
                        << " haben jetzt für jeden Kollegen einen eigenen Schlüssel; Sie öffnen sie mit Ihrem eigenen "
                           "Kennwort. Kollegen bitten beim ersten Start um Zugang, Sie geben sie frei mit: "
                           "lieferanten-admin mitglied freigeben ADRESSE ROLLE [KENNUNG]\n";
    return 0;
}

int askToJoin(const QString& address, PasswordInput& input) {
    auto db = openServer(address);
    engine::Connection& c = db->connection();
    // Nothing is unlocked here, because a colleague asking to join has no password that opens the
    // table yet. Only the stored team key is read, to see that the table takes members.
    const std::optional<engine::StoredTeamKey> stored = engine::readTeamKey(c, supplierTable);
    if (!stored || !engine::sealedToMembers(*stored))
        fail(QStringLiteral("Die Lieferanten auf %1 haben keinen Schlüssel für jeden Kollegen; sie öffnen mit dem "
                            "Firmenkennwort oder ohne.")
                 .arg(shownAddress(address)));
    QString personal = input.readNew(address);
    const auto forget = qScopeGuard([&personal] { engine::wipeSecret(personal); });
    // The returned fingerprint is the one the approving colleague compares, either in
    // confirmedFingerprint or by passing it to `freigeben`.
    const QString fingerprint = engine::askToJoinWithPassword(c, supplierTable, personal);
    QTextStream(stdout) << "Ihr Schlüssel hat die Kennung " << fingerprint
                        << ". Ein Kollege, der schon Zugang hat, gibt Sie frei; lesen Sie ihm dabei diese Kennung "
                           "vor.\n";
    return 0;
}

// Without the fingerprint on the command line it is shown on the terminal, to be confirmed there.
QString confirmedFingerprint(engine::Connection& c, const QString& role) {
    QString shown;
    // Members already let in are skipped, so an empty result means there is no open request for
    // this role. If several waiting entries share the role, the last one listed is shown.
    for (const engine::TeamMember& m : engine::teamMembers(c, supplierTable))
        if (m.role == role && !m.in())
            shown = engine::memberFingerprint(m.publicKey);
    if (shown.isEmpty())
        fail(QStringLiteral("%1 hat nicht um Zugang gebeten, oder ist schon Mitglied").arg(role));
    // Confirmation needs a person at a terminal. A script must pass the fingerprint instead.
    if (!isatty(STDIN_FILENO))
        fail(QStringLiteral("Ohne Terminal die Kennung dazu angeben, die %1 auf dem eigenen Bildschirm sieht: "
                            "lieferanten-admin mitglied freigeben ADRESSE %1 KENNUNG")
                 .arg(role));
    QTextStream(stdout) << "Die Kennung des Schlüssels von " << role << " ist\n\n    " << shown << "\n\nSieht " << role
                        << " auf dem eigenen Bildschirm genau diese? (ja/nein) " << Qt::flush;
    // Only "ja" or "j" confirms, in any letter case and with surrounding spaces allowed. Anything
    // else, including an empty line, stops before letInMember.
    const QString answer = QTextStream(stdin).readLine().trimmed().toLower();
    if (answer != QLatin1String("ja") && answer != QLatin1String("j"))
        fail(QStringLiteral("Niemand freigegeben: stimmt die Kennung nicht, hat jemand den Schlüssel auf dem Server "
                            "ausgetauscht."));
    return shown;
}

int letIn(const QString& address, const QString& role, QString fingerprint, PasswordInput& input) {
    auto db = openServer(address);
    // The approver must open the table with their own password before any fingerprint is looked
    // up.
    unlockServer(*db, input, address);
    if (fingerprint.isEmpty())
        fingerprint = confirmedFingerprint(db->connection(), role);
    engine::letInMember(db->connection(), supplierTable, role, fingerprint);
    QTextStream(stdout) << role << " ist freigegeben und öffnet die Lieferanten jetzt mit dem eigenen Kennwort.\n";
    return 0;
}

int removeMember(const QString& address, const QString& role, PasswordInput& input) {
    auto db = openServer(address);
    unlockServer(*db, input, address);
    // encryptionProgress is passed for the re-encryption of all entries and versions under the new
    // key.
    suppliers::removeMember(*db, role, encryptionProgress());
    QTextStream(stdout) << role
                        << " ist entfernt. Alle Einträge und Versionen sind mit einem neuen Schlüssel verschlüsselt, "
                           "den nur die übrigen Mitglieder öffnen; ihre Kennwörter bleiben.\n";
    return 0;
}

int changeOwnPassword(const QString& address, PasswordInput& input) {
    auto db = openServer(address);
    engine::Connection& c = db->connection();
    QString old;
    unlockServer(*db, input, address, &old); // the old password, with its tries
    QString personal = input.readNew(address);
    const auto forget = qScopeGuard([&] {
        engine::wipeSecret(old);
        engine::wipeSecret(personal);
    });
    // The old password captured by unlockServer is passed again. A false result changes nothing
    // and ends with the message below.
    if (!engine::changeOwnPassword(c, supplierTable, old, personal))
        fail(QStringLiteral("Das bisherige Kennwort ist falsch; nichts geändert."));
    QTextStream(stdout) << "Sie öffnen die Lieferanten auf " << shownAddress(address)
                        << " jetzt mit Ihrem neuen Kennwort.\n";
    return 0;
}

int backToCompanyPassword(const QString& address, PasswordInput& input) {
    auto db = openServer(address);
    unlockServer(*db, input, address);
    QString company = input.readNew(address);
    const auto forget = qScopeGuard([&company] { engine::wipeSecret(company); });
    // The new company password replaces the members' keys. unlockServer above opened the table
    // with the caller's own password.
    suppliers::turnIntoCompanyPasswordTable(*db, company);
    QTextStream(stdout) << "Die Lieferanten auf " << shownAddress(address)
                        << " öffnen jetzt wieder mit einem Firmenkennwort für alle; die eigenen Schlüssel der "
                           "Kollegen sind gelöscht.\n";
    return 0;
}

int usage() {
    QTextStream(stderr) << "Aufruf: lieferanten-admin mitglied liste|einrichten|anfragen|kennwort|aufheben ADRESSE\n"
                           "       lieferanten-admin mitglied freigeben ADRESSE ROLLE [KENNUNG]\n"
                           "       lieferanten-admin mitglied entfernen ADRESSE ROLLE\n";
    // Exit code 2 marks a wrong call, as in the report command.
    return 2;
}

} // namespace

int memberCommand(const QStringList& args, PasswordInput& input) {
    const QString what = args.value(0);
    // Dispatch depends on the argument count as well as the word: these five subcommands match
    // only with exactly two arguments, and any other count falls through to usage.
    if (args.size() == 2) {
        if (what == QLatin1String("liste"))
            return listMembers(args[1]);
        if (what == QLatin1String("einrichten"))
            return setUpMembers(args[1], input);
        if (what == QLatin1String("anfragen"))
            return askToJoin(args[1], input);
        if (what == QLatin1String("kennwort"))
            return changeOwnPassword(args[1], input);
        if (what == QLatin1String("aufheben"))
            return backToCompanyPassword(args[1], input);
    }
    if ((args.size() == 3 || args.size() == 4) && what == QLatin1String("freigeben"))
        return letIn(args[1], args[2], args.value(3), input);
    if (args.size() == 3 && what == QLatin1String("entfernen"))
        return removeMember(args[1], args[2], input);
    return usage();
}
