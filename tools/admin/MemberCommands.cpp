#include "MemberCommands.h"

#include <QTextStream>

#include "ToolFailure.h"
#include "crypto/MemberKeys.h"
#include "database/DbEngine.h"
#include "postgres/PgAddress.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierSchema.h"

namespace {

// Who has a key of their own, since when and let in by whom, and who waits; with each key's fingerprint.
int listMembers(const QString& address) {
    if (!engine::isServerAddress(address))
        fail(QStringLiteral("Schlüssel für jeden Kollegen gibt es nur auf einem Server, nicht in einer Datei"));
    auto db = engine::openDatabase(address, QString());
    engine::Connection& c = db->connection();
    QTextStream out(stdout);
    if (!c.hasTable(engine::membersTableName(suppliers::supplierTable))) {
        out << "Die Lieferanten-Tabelle hat noch keine Mitglieder mit eigenem Schlüssel.\n";
        return 0;
    }
    const QList<engine::TeamMember> members = engine::teamMembers(c, suppliers::supplierTable);
    for (const engine::TeamMember& m : members)
        out << m.role << "\t" << engine::memberFingerprint(m.publicKey) << "\t"
            << (m.in() ? QStringLiteral("Mitglied seit %1, freigegeben von %2").arg(m.since, m.letInBy)
                       : QStringLiteral("wartet seit %1 auf Freigabe").arg(m.askedAt))
            << "\n";
    if (members.isEmpty())
        out << "Die Lieferanten-Tabelle hat noch keine Mitglieder mit eigenem Schlüssel.\n";
    return 0;
}

} // namespace

int memberCommand(const QStringList& args) {
    if (args.size() == 2 && args[0] == QLatin1String("liste"))
        return listMembers(args[1]);
    QTextStream(stderr) << "Aufruf: lieferanten-admin mitglied liste ADRESSE\n";
    return 2;
}
