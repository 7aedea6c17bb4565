/*
 * Copies a source table into the supplier table of a database file or server. importSuppliers runs
 * the steps in a fixed order. resolveColumns maps fields to source columns, and
 * refuseMissingPasswords and fittedRows refuse bad input before the target is touched.
 * pendingTarget then decides whether a new file is written under a temporary name. Last, makeRoom,
 * keepIds and writeRows run inside one write transaction, which is committed only after the last
 * row. A refusal at any step throws through fail(), and a new file is then never published under
 * its name.
 */
#include "SupplierImport.h"
#include "ToolFailure.h"
#include "suppliers/Counted.h"

#include <QFileInfo>
#include <QSet>
#include <optional>
#include <stdexcept>

#include "database/DbEngine.h"
#include "datamodule/PasswordEstimates.h"
#include "engine/EngineError.h"
#include "engine/TextLength.h"
#include "files/PendingFile.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierWriter.h"

namespace {

// Characters a field holds; 0 for the key and the memo, which take any length.
int sizeOf(const QString& field) {
    // Only Text fields report a size. A name that supplierField does not know, or any field of
    // another kind, gives 0, which fittedRows takes as no limit.
    const suppliers::SupplierField* f = suppliers::supplierField(field);
    return f && f->kind == suppliers::SupplierField::Text ? f->size : 0;
}

std::unique_ptr<engine::Database> openTarget(const QString& target, bool create, const ImportOptions& options) {
    // A new file gets its schema from createSupplierDatabase, so the table check below is needed
    // only for an existing target.
    if (create)
        return suppliers::createSupplierDatabase(target, options.key);
    auto db = suppliers::openSupplierDatabase(target, options.key);
    // The unlock hook runs before the table check, so an encrypted server table is opened before
    // it is inspected.
    if (options.unlock)
        options.unlock(*db);
    // A server address is not repeated in the message; it says only "auf dem Server".
    if (!db->connection().hasTable(QStringLiteral("Lieferanten")))
        fail(QStringLiteral("Die Zieldatenbank '%1' enthält keine Tabelle 'Lieferanten'.")
                 .arg(engine::isServerAddress(target) ? QStringLiteral("auf dem Server") : target));
    return db;
}

bool isKey(const QString& field) {
    const suppliers::SupplierField* f = suppliers::supplierField(field);
    return f && f->kind == suppliers::SupplierField::Key;
}

// A move of the data that would arrive without its passwords is never silent.
void refuseMissingPasswords(const SourceTable& source, const QMap<QString, int>& map, const ImportOptions& options) {
    // The check is skipped when the user allowed it, and for a source without rows, where no
    // passwords can be lost.
    if (options.withoutPasswords || source.rows.empty())
        return;
    const QString hint = QStringLiteral("nichts wurde importiert. Ist das gewollt (etwa nach einem Export ohne "
                                        "--kennwoerter), sagt --ohne-kennwoerter es");
    const QString secret = suppliers::fieldWithRole(suppliers::SupplierField::Password).fieldName();
    // The value is -1 when no source column is mapped to the password field.
    const int at = map.value(secret, -1);
    if (at < 0)
        fail(QStringLiteral("Die Quelle '%1' hat keine Spalte '%2': die Einträge kämen ohne ihre Kennwörter an; "
                            "%3.")
                 .arg(source.name, secret, hint));
    // A single row with a non-empty password is enough to accept the source.
    for (const auto& row : source.rows)
        if (!row[size_t(at)].isNull() && !row[size_t(at)].toString().isEmpty())
            return;
    fail(QStringLiteral("Die Spalte '%1' der Quelle '%2' ist in jeder Zeile leer: die Einträge kämen ohne ihre "
                        "Kennwörter an; %3.")
             .arg(source.columns[size_t(at)].name, source.name, hint));
}

} // namespace

const QStringList& supplierFields() {
    // The list is built once, on the first call. Its order sets the order of the values in every
    // row that fittedRows builds.
    static const QStringList fields = suppliers::supplierFieldNames();
    return fields;
}

QMap<QString, int> resolveColumns(const SourceTable& source, const ImportOptions& options) {
    // The match ignores case, and the first matching column wins; e.g. the field "Firma" matches a
    // source column "firma".
    const auto find = [&](const QString& name) {
        for (int i = 0; i < int(source.columns.size()); ++i)
            if (source.columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    QStringList mapped = supplierFields();
    mapped.removeIf(suppliers::isDerivedField); // worked out by the program: no column of a source maps to it
    // Field names given with --column are compared exactly, so they must be spelled as the
    // supplier table spells them.
    for (auto it = options.columns.begin(); it != options.columns.end(); ++it)
        if (!mapped.contains(it.key()))
            fail(QStringLiteral("Das Feld '%1' gibt es in der Lieferanten-Tabelle nicht. Felder: %2.")
                     .arg(it.key(), mapped.join(QLatin1String(", "))));
    QMap<QString, int> map;
    for (const QString& field : std::as_const(mapped)) {
        int col = -1;
        // An explicit mapping must name an existing column. Without one, a column with the field's
        // own name is used if there is one; a field with neither stays out of the map.
        if (options.columns.contains(field)) {
            col = find(options.columns.value(field));
            if (col < 0)
                fail(QStringLiteral("Die Spalte '%1' gibt es in der Tabelle '%2' nicht.")
                         .arg(options.columns.value(field), source.name));
        } else {
            col = find(field);
        }
        if (col < 0)
            continue;
        const SourceColumn& c = source.columns[col];
        // The key takes only a whole-number column. Every other field takes text, memo or whole
        // numbers.
        const bool suitable = isKey(field) ? c.kind == SourceColumn::WholeNumber : c.kind != SourceColumn::Other;
        if (!suitable)
            fail(QStringLiteral("Die Spalte '%1' (%2) passt nicht zum Feld '%3'.").arg(c.name, c.typeName, field));
        map.insert(field, col);
    }
    // A map that holds only the ID would import rows without any data, so it counts as no match at
    // all.
    if (map.isEmpty() || (map.size() == 1 && map.contains(QStringLiteral("ID"))))
        fail(QStringLiteral("Keine Spalte der Tabelle '%1' passt zu einem Feld der Lieferanten-Tabelle; "
                            "ordnen Sie Spalten mit --column FELD=SPALTE zu.")
                 .arg(source.name));
    return map;
}

namespace {

using Rows = std::vector<std::vector<QVariant>>;

// Texts that do not fit are never cut silently: refuse before writing, or cut and say so.
Rows fittedRows(const SourceTable& source, const QMap<QString, int>& map, const ImportOptions& options,
                ImportReport& report) {
    Rows rows;
    rows.reserve(source.rows.size());
    QStringList tooLong;
    // importSuppliers sets report.read to the source's row count before this call. Each output row
    // holds every field of supplierFields() in that order, with null where a field is unmapped;
    // keepIds and writeRows read index 0 as the ID.
    for (qint64 r = 0; r < report.read; ++r) {
        std::vector<QVariant> values;
        for (const QString& field : supplierFields()) {
            QVariant v = map.contains(field) ? source.rows[r][map.value(field)] : QVariant();
            const int size = sizeOf(field);
            const int chars = v.isNull() ? 0 : engine::charCount(v.toString());
            // chars > 0 means v is non-null, so its field is mapped and map.value(field) names a
            // real column for the message. Example: a field of size 50 holding 53 characters is
            // cut to 50 and listed in report.cuts with --truncate; without it, the text is listed
            // as too long.
            if (size > 0 && chars > size) {
                const QString where = QStringLiteral("Zeile %1, Feld '%2' (Spalte '%3'): %4 Zeichen, erlaubt sind %5")
                                          .arg(r + 1)
                                          .arg(field, source.columns[map.value(field)].name)
                                          .arg(chars)
                                          .arg(size);
                if (options.truncate) {
                    report.cuts << where;
                    v = engine::leftChars(v.toString(), size);
                } else {
                    tooLong << where;
                }
            }
            // An empty text becomes null in every field except the key.
            if (!v.isNull() && !isKey(field) && v.toString().isEmpty())
                v = QVariant();
            values.push_back(v);
        }
        rows.push_back(std::move(values));
    }
    if (!tooLong.isEmpty()) {
        // At most 20 offending texts are listed; with 25 of them the message ends with "... und 5
        // weitere".
        const int shown = std::min(int(tooLong.size()), 20);
        fail(QStringLiteral(
                 "Zu lange Texte, nichts wurde importiert (mit --truncate werden sie gekürzt übernommen):\n  %1%2")
                 .arg(tooLong.mid(0, shown).join(QLatin1String("\n  ")),
                      tooLong.size() > shown ? QStringLiteral("\n  ... und %1 weitere").arg(tooLong.size() - shown)
                                             : QString()));
    }
    return rows;
}

// A new file is written under a temporary name beside the target and
// appears under its own name only when it is complete; none for a server or an existing file.
std::optional<engine::PendingFile> pendingTarget(const QString& target) {
    // A folder is refused before the existence test, which would otherwise treat it as an existing
    // target.
    const bool server = engine::isServerAddress(target);
    if (!server && QFileInfo(target).isDir())
        fail(QStringLiteral("Das Ziel '%1' ist ein Ordner, keine Datenbankdatei.").arg(target));
    // A server and an existing file are written in place.
    if (server || QFileInfo::exists(target))
        return std::nullopt;
    const QString folder = QFileInfo(target).absolutePath();
    if (!QFileInfo(folder).isDir())
        fail(QStringLiteral("Den Ordner '%1' für die Zieldatei gibt es nicht.").arg(folder));
    if (!QFileInfo(folder).isWritable())
        fail(QStringLiteral(
                 "Im Ordner '%1' darf nicht geschrieben werden; die Zieldatei kann dort nicht angelegt werden.")
                 .arg(folder));
    // The pending file is given the mode 0660 and the name its own messages use for it.
    return std::optional<engine::PendingFile>(std::in_place, target, 0660, QStringLiteral("Die Zieldatei"));
}

// Entries already there stay (--append), go into the history as deleted (--replace), or refuse the import.
void makeRoom(engine::Database& db, const ImportOptions& options, ImportReport& report) {
    const qint64 present =
        db.query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong();
    // This refusal applies only when entries are present and neither --append nor --replace was
    // given; with --append nothing is removed.
    if (present > 0 && !options.append && !options.replace)
        fail(QStringLiteral("Die Zieltabelle enthält schon %1; nichts wurde importiert. Mit --append kommen die "
                            "importierten dazu, mit --replace ersetzen sie die vorhandenen.")
                 .arg(suppliers::countedEntries(present)));
    if (present > 0 && options.replace) {
        // The replaced entries stay in the history, as any deleted entry does.
        report.keptAsDeleted = suppliers::keepAllAsDeleted(db);
        // The DELETE runs only after keepAllAsDeleted has kept the entries, inside the transaction
        // that importSuppliers commits at the end.
        db.execute(QStringLiteral("DELETE FROM \"Lieferanten\""));
    }
}

// IDs stay where the target is empty and the source's IDs can serve as keys; else why not.
bool keepIds(engine::Database& db, const Rows& rows, bool idMapped, QString& note) {
    // makeRoom has already run, so after --replace the target counts as empty here.
    const bool targetEmpty =
        db.query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong() == 0;
    // Numbers the history knows stay with their versions, not with imported entries.
    const bool historyUsed = suppliers::historyHasVersions(db);
    // The checks run in this order, and the first one that fails sets note.
    if (!idMapped) {
        note = QStringLiteral("die Quelle hat keine ID-Spalte");
        return false;
    }
    if (!targetEmpty) {
        note = QStringLiteral("die Zieltabelle enthält schon Einträge");
        return false;
    }
    if (historyUsed) {
        note = QStringLiteral("der Verlauf der Zieltabelle führt frühere Einträge unter ihren Nummern");
        return false;
    }
    QSet<qint64> seen;
    for (const auto& row : rows) {
        // A null ID becomes 0 and fails the test. IDs must lie within 1..2147483647 and be
        // distinct; e.g. 1, 2, 2 is refused at the second 2.
        const qint64 id = row[0].isNull() ? 0 : row[0].toLongLong();
        if (id <= 0 || id > 2147483647 || seen.contains(id)) {
            note = QStringLiteral("die IDs der Quelle sind nicht alle eindeutig und positiv");
            return false;
        }
        seen.insert(id);
    }
    return true;
}

void writeRows(engine::Database& db, const Rows& rows, bool keep, ImportReport& report) {
    // keep tells the writer whether each parameter list starts with the ID.
    suppliers::SupplierWriter writer(db, keep);
    // The fields after the key, as texts, with their passwords' estimates.
    std::vector<QVariantList> entries;
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        QVariantList values;
        // Values are taken from index 1 onward, so the key is left out. Every other value is
        // passed as text, and nulls stay null.
        for (size_t f = 1; f < row.size(); ++f)
            values << (row[f].isNull() ? row[f] : QVariant(row[f].toString()));
        entries.push_back(std::move(values));
    }
    // Estimates are filled in for all entries at once, before the first insert.
    keepPasswordEstimates(entries);
    for (qint64 r = 0; r < qint64(rows.size()); ++r) {
        // The entry is copied, so the ID can be put in front without changing entries.
        QVariantList params = entries[size_t(r)];
        if (keep)
            params.prepend(rows[r][0]);
        try {
            writer.insert(params);
        } catch (const engine::EngineError& e) {
            // The row number counts from 1 and matches the source's row, since fittedRows keeps
            // the source's order.
            fail(QStringLiteral("Zeile %1: %2").arg(r + 1).arg(e.description()));
        }
        ++report.written;
    }
    // When the source's IDs were kept, entries added later continue after the highest one.
    if (keep)
        writer.continueKeysAfterHighest();
}

} // namespace

ImportReport importSuppliers(const SourceTable& source, const QString& target, const ImportOptions& options) {
    // Every check that needs only the source runs before the target is opened.
    const QMap<QString, int> map = resolveColumns(source, options);
    refuseMissingPasswords(source, map, options);
    ImportReport report;
    report.read = qint64(source.rows.size());
    const Rows rows = fittedRows(source, map, options, report);
    // This is called before opening, so a folder or permission problem is reported before anything
    // is created.
    std::optional<engine::PendingFile> pending = pendingTarget(target);
    std::unique_ptr<engine::Database> db;
    try {
        // A new file is created at the temporary path; an existing file or a server is opened at
        // target itself.
        db = openTarget(pending ? pending->path() : target, pending.has_value(), options);
        engine::WriteTransaction tx(db->connection());
        makeRoom(*db, options, report);
        report.idsKept = keepIds(*db, rows, map.contains(QStringLiteral("ID")), report.idNote);
        writeRows(*db, rows, report.idsKept, report);
        tx.commit();
        // The database is closed before the finished file is published under its own name.
        db.reset();
        if (pending)
            pending->publish(engine::PendingFile::KeepExisting);
    } catch (...) {
        db.reset(); // before the pending file removes itself
        throw;
    }
    return report;
}
