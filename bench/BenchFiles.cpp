/*
 * Builds the database files the benchmarks open, once, and keeps them in one folder named by
 * LIEFERANTEN_BENCH_DIR or else by BENCH_DATA_DIR. Each builder writes under a ".tmp" name and
 * renames only when the build succeeded, so a file under the final name is always complete and
 * later runs reuse it. The builders chain: benchHistoryFileWithoutLookup copies benchHistoryFile,
 * which copies benchFile and fills it through fillHistory. Asking for the last one therefore
 * builds any missing earlier file first.
 */
#include "BenchFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "stores/History.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"
#include "suppliers/SupplierSchemaSteps.h"

namespace {

// Creates the folder on every call, and an existing folder is no error, so callers can write into
// the returned path at once.
QString benchDir() {
    const QString dir = qEnvironmentVariableIsSet("LIEFERANTEN_BENCH_DIR")
                            ? qEnvironmentVariable("LIEFERANTEN_BENCH_DIR")
                            : QStringLiteral(BENCH_DATA_DIR);
    QDir().mkpath(dir);
    return dir;
}

} // namespace

QString benchFile(int entries) {
    // For example, 100000 entries gives ".../lieferanten-100000.db".
    const QString path = benchDir() + QStringLiteral("/lieferanten-%1.db").arg(entries);
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "Erzeuge %d Einträge in %s ...\n", entries, qPrintable(path));
        const int rc = QProcess::execute(QStringLiteral(ADMIN_TOOL),
                                         {QStringLiteral("generate"), path + ".tmp", QString::number(entries)});
        // A failed generation or rename ends the process, because no benchmark can run without its
        // file.
        if (rc != 0 || !QFile::rename(path + ".tmp", path)) {
            std::fprintf(stderr, "Erzeugen fehlgeschlagen\n");
            std::abort();
        }
    }
    // A file kept from an earlier build is sorted as the program sorts today, as its first start would.
    suppliers::upgradeSupplierSchema(
        *suppliers::openSupplierDatabase(path, QString::fromLatin1(suppliers::databasePassword), false));
    return path;
}

// The settings file is rewritten on every call and points at the path benchFile returns, which
// also builds the file if it is missing.
QString benchProgramFolder(int entries) {
    const QString folder = benchDir() + QStringLiteral("/program-%1").arg(entries);
    QDir().mkpath(folder);
    QFile ini(folder + QStringLiteral("/Lieferanten.ini"));
    // WriteOnly truncates, so an earlier settings file is replaced, not appended to.
    ini.open(QIODevice::WriteOnly);
    ini.write(QStringLiteral("[DB]\nmain=%1\n").arg(benchFile(entries)).toUtf8());
    return folder;
}

// All statements run in one write transaction. The history table is created from the live table's
// current columns before any row is copied into it.
void fillHistory(engine::Database& db, int entries, int versions) {
    const auto columns = db.connection().openTable(QStringLiteral("Lieferanten"))->columns();
    QStringList fields;
    for (const QString& name : suppliers::supplierFieldNames(false))
        fields << engine::quoteIdentifier(name);
    engine::WriteTransaction tx(db.connection());
    for (const QString& statement :
         engine::history::createStatements(db.connection(), QStringLiteral("Lieferanten"), columns))
        db.execute(statement);
    // Each pass copies every live row once, so 10 versions of 100000 entries add a million rows.
    // The %2 in the time becomes v as two digits, so 3 gives "03".
    for (int v = 1; v <= versions; ++v)
        db.execute(QStringLiteral("INSERT INTO \"LieferantenVerlauf\" (\"ID\", \"Aktion\", \"Zeit\", \"Benutzer\", "
                                  "\"Rechner\", %1) SELECT \"ID\", 'geändert', '2026-01-%2T08:00:00Z', 'bench', "
                                  "'bench', %1 FROM \"Lieferanten\"")
                       .arg(fields.join(QStringLiteral(", ")))
                       .arg(v, 2, 10, QChar(u'0')));
    // A thousand entries deleted since: their last version is the delete.
    db.execute(QStringLiteral("INSERT INTO \"LieferantenVerlauf\" (\"ID\", \"Aktion\", \"Zeit\", \"Benutzer\", "
                              "\"Rechner\", %1) SELECT \"ID\" + %2, 'gelöscht', '2026-02-01T08:00:00Z', 'bench', "
                              "'bench', %1 FROM \"Lieferanten\" WHERE \"ID\" <= 1000")
                   .arg(fields.join(QStringLiteral(", ")))
                   .arg(entries));
    tx.commit();
}

// Once the file exists it is returned unchanged, even if versions would now fill it differently.
QString benchHistoryFile(int entries, int versions) {
    const QString path = benchDir() + QStringLiteral("/lieferanten-%1-verlauf%2.db").arg(entries).arg(versions);
    if (QFile::exists(path))
        return path;
    std::fprintf(stderr, "Erzeuge %d Versionen je Eintrag in %s ...\n", versions, qPrintable(path));
    const QString tmp = path + ".tmp";
    // Removes a leftover from an interrupted run, since QFile::copy does not overwrite an existing
    // target.
    QFile::remove(tmp);
    if (!QFile::copy(benchFile(entries), tmp))
        std::abort();
    // The opened database is a temporary, so it is closed at the end of this statement, before the
    // rename below.
    fillHistory(*suppliers::openSupplierDatabase(tmp, QString::fromLatin1(suppliers::databasePassword), false), entries,
                versions);
    if (!QFile::rename(tmp, path))
        std::abort();
    return path;
}

// This copy is taken from the history file, so it holds the same rows and differs from it only by
// the dropped index.
QString benchHistoryFileWithoutLookup(int entries, int versions) {
    const QString path =
        benchDir() + QStringLiteral("/lieferanten-%1-verlauf%2-ohne-index.db").arg(entries).arg(versions);
    if (QFile::exists(path))
        return path;
    const QString tmp = path + ".tmp";
    QFile::remove(tmp);
    if (!QFile::copy(benchHistoryFile(entries, versions), tmp))
        std::abort();
    {
        auto db = suppliers::openSupplierDatabase(tmp, QString::fromLatin1(suppliers::databasePassword), false);
        db->execute(QStringLiteral("DROP INDEX %1")
                        .arg(engine::quoteIdentifier(engine::history::entryIndexName(QStringLiteral("Lieferanten")))));
    }
    if (!QFile::rename(tmp, path))
        std::abort();
    return path;
}

// Ties on the folded company name fall back to ID, so the order is total and repeatable.
QByteArray sortedKeysSql() {
    return QStringLiteral("SELECT ID FROM Lieferanten ORDER BY %1, ID").arg(engine::sortFoldSql("Firma")).toUtf8();
}
