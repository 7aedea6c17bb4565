/*
 * Exports the supplier table of a source database into a new CSV file. exportCommand strips the
 * flags and rejects bad ones, refuses a target that exists, and opens the source. When passwords
 * are exported it writes the access record, and it reads every entry before closing the database.
 * writeCsv then writes the rows into a PendingFile, which is published only after all of it is
 * written, and warnAbout tells the administrator what the file leaves out or exposes. Secret
 * values are wiped from memory line by line and again when the command returns.
 */
#include "ExportCommand.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTextStream>

#include "Addresses.h"
#include "CsvTable.h"
#include "Passwords.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"
#include "files/PendingFile.h"
#include "suppliers/AccessLog.h"
#include "suppliers/Counted.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace {

// Writes the header and the entries into the pending file; secret fields only when asked for.
void writeCsv(engine::PendingFile& pending, const QString& target, const std::vector<suppliers::SupplierEntry>& entries,
              bool withPasswords, QChar separator) {
    // One flag per field, in supplierFieldNames(false) order, so the loop over an entry's values
    // skips the same columns as the header. For example, fields Firma, Kennwort (secret) and a
    // derived one without --kennwoerter give flags true, false, false and the header "ID,Firma".
    std::vector<bool> exported;
    QStringList header{QStringLiteral("ID")};
    for (const QString& name : suppliers::supplierFieldNames(false)) {
        const suppliers::SupplierField* field = suppliers::supplierField(name);
        exported.push_back(!field->derived && (withPasswords || !field->secret));
        if (exported.back())
            header << name;
    }
    QFile file;
    // The file works on the pending file's descriptor without owning it, so close() leaves the
    // descriptor to PendingFile.
    if (!file.open(pending.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        throw engine::EngineError(
            engine::ErrIo,
            QStringLiteral("Die Exportdatei '%1' lässt sich nicht schreiben: %2").arg(target, file.errorString()));
    bool written = file.write(csvRecord(header, separator)) >= 0;
    for (const suppliers::SupplierEntry& entry : entries) {
        QStringList record{QString::number(entry.id)};
        for (qsizetype i = 0; i < entry.values.size(); ++i)
            if (exported[size_t(i)])
                record << entry.values[i];
        QByteArray line = csvRecord(record, separator);
        // Because of the short-circuit, no line is written after the first failed write, but each
        // line is still built and wiped.
        written = written && file.write(line) == line.size();
        engine::wipeSecret(line);
    }
    // Closing before the check also catches failures that show up only when buffered data is
    // flushed.
    file.close();
    if (!written || file.error() != QFileDevice::NoError)
        throw engine::EngineError(
            engine::ErrIo,
            QStringLiteral("Die Exportdatei '%1' lässt sich nicht schreiben: %2").arg(target, file.errorString()));
}

// What the export leaves behind: every password in clear, or a file that is not enough to move the data.
void warnAbout(const QString& target, bool withPasswords) {
    QTextStream err(stderr);
    if (withPasswords)
        err << "Achtung: " << target
            << " enthält alle Kennwörter im Klartext. Nur Sie dürfen die Datei lesen (0600); löschen Sie sie, "
               "sobald sie nicht mehr gebraucht wird.\n";
    else
        err << "Die Kennwörter sind nicht in der Datei (mit --kennwoerter kämen sie dazu): um die Daten in eine "
               "andere Datenbank zu bringen, reicht sie deshalb nicht.\n";
}

} // namespace

int exportCommand(const QStringList& arguments, PasswordInput& input) {
    QStringList args = arguments;
    // removeAll both detects and strips the flag, so it may stand anywhere and more than once.
    const bool withPasswords = args.removeAll(QStringLiteral("--kennwoerter")) > 0;
    QTextStream err(stderr);
    QChar separator = u',';
    if (const qsizetype at = args.indexOf(QStringLiteral("--trenner")); at >= 0) {
        // value() yields an empty string when --trenner is the last argument, which then fails the
        // check and is reported as ''.
        const QString given = args.value(at + 1);
        if (given != QLatin1String(",") && given != QLatin1String(";")) {
            err << "--trenner ist ',' oder ';', nicht '" << given << "'.\n";
            return 2;
        }
        separator = given[0];
        args.remove(at, 2);
    }
    if (args.size() != 2) {
        err << "Aufruf: lieferanten-admin export QUELLE ZIEL.csv [--kennwoerter] [--trenner ';']\n";
        return 2;
    }
    const QString& source = args[0];
    const QString& target = args[1];
    if (engine::isServerAddress(target)) {
        err << "Das Ziel eines Exports ist eine CSV-Datei, keine Server-Adresse.\n";
        return 2;
    }
    // Never over an existing file: it may be another export the admin still needs, or not ours at all.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink()) {
        err << "Die Datei '" << target << "' gibt es schon; sie wird nicht überschrieben.\n";
        return 1;
    }
    // Who took the passwords out is recorded first: a record that cannot be written stops the export.
    std::unique_ptr<engine::Database> db = openSupplierSource(source, input, !withPasswords);
    if (!db->connection().hasTable(QStringLiteral("Lieferanten"))) {
        err << "In " << shownAddress(source) << " gibt es keine Tabelle 'Lieferanten'.\n";
        return 1;
    }
    if (withPasswords)
        suppliers::recordAccess(*db, 0, suppliers::access::exportedWithPasswords + QStringLiteral(" (%1)").arg(target));
    std::vector<suppliers::SupplierEntry> entries = suppliers::allSupplierEntries(*db);
    // The source is closed before the file is written, so the database is held only while reading.
    db.reset();
    const auto forget = qScopeGuard([&entries] {
        for (suppliers::SupplierEntry& entry : entries)
            for (QString& value : entry.values)
                engine::wipeSecret(value);
    });
    // Mode 0600 when passwords are in the file, and 0640 otherwise.
    engine::PendingFile pending(target, withPasswords ? 0600 : 0640, QStringLiteral("Die Exportdatei"));
    writeCsv(pending, target, entries, withPasswords, separator);
    pending.publish(engine::PendingFile::KeepExisting);
    QTextStream(stdout) << "Exportiert: " << suppliers::countedEntries(qint64(entries.size())) << " nach " << target
                        << "\n";
    warnAbout(target, withPasswords);
    return 0;
}
