/*
 * Prints the supplier entries that the password report flags, for a file or a server opened
 * read-only. It exits with 1 when any entry is flagged and 0 when none is, so scripts can test the
 * result.
 */
#include "ReportCommand.h"

#include <QTextStream>

#include "Passwords.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordReport.h"

int reportCommand(const QStringList& given, PasswordInput& input) {
    QStringList args = given;
    passwords::HealthOptions options;
    // --monate may stand anywhere and is removed together with its value. For example, [datei.db,
    // --monate, 6] gives months 6 and leaves [datei.db]. A missing value gives 0 with ok false and
    // is refused.
    if (const qsizetype at = args.indexOf(QStringLiteral("--monate")); at >= 0) {
        bool ok = false;
        options.months = at + 1 < args.size() ? args[at + 1].toInt(&ok) : 0;
        if (!ok || options.months < 1 || options.months > 1200) {
            QTextStream(stderr) << "--monate braucht eine Zahl von 1 bis 1200.\n";
            return 2;
        }
        args.remove(at, 2);
    }
    if (args.size() != 1) {
        QTextStream(stderr) << "Aufruf: lieferanten-admin bericht DATEI|ADRESSE [--monate N]\n";
        return 2;
    }
    auto db = openSupplierSource(args[0], input, true);
    const auto found = passwordReport(*db, options);
    QTextStream out(stdout);
    // One line an entry; the passwords themselves are never printed.
    for (const passwords::HealthFinding& f : found)
        out << f.id << "\t" << (f.name.isEmpty() ? QStringLiteral("(ohne Firma)") : f.name) << ": "
            << f.reasons.join(QStringLiteral("; ")) << "\n";
    out << (found.empty() ? QStringLiteral("Kein Eintrag fällt auf.\n")
                          : QStringLiteral("%1 %2 fallen auf.\n")
                                .arg(found.size())
                                .arg(found.size() == 1 ? QStringLiteral("Eintrag") : QStringLiteral("Einträge")));
    return found.empty() ? 0 : 1;
}
