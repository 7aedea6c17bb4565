// glib must come before mdbtools in C++.
#include <glib.h>
#include <mdbtools.h>

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

#include "ImportSource.h"
#include "ToolFailure.h"

namespace {

// Memo texts arrive whole up to this many bytes; a longer one is refused, never cut.
constexpr size_t bindSize = 4 * 1024 * 1024;

// True when bytes 4 to 18 of the file's first 20 bytes read "Standard ACE DB"; a file that cannot
// be opened or is shorter than that gives false.
bool isAceFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) && f.read(20).mid(4, 15) == "Standard ACE DB";
}

// Never returns. The message is chosen by whether the file looks like the newer format, either by
// its header or by its .accdb ending, so either sign alone is enough for the longer hint.
[[noreturn]] void unreadable(const QString& path) {
    if (isAceFile(path) || path.endsWith(QLatin1String(".accdb"), Qt::CaseInsensitive))
        fail(QStringLiteral("Die Datei '%1' ist eine Access-Datenbank im .accdb-Format, die nicht gelesen werden kann "
                            "(mit Kennwort verschlüsselt oder beschädigt). Bitte in Access als .mdb im Format "
                            "Access 2000 speichern und diese Datei importieren.")
                 .arg(path));
    fail(QStringLiteral("Die Datei '%1' ist keine lesbare Access-Datenbank.").arg(path));
}

// Maps an mdbtools column type to what the import checks. The three integer types count as whole
// numbers, and every type not listed here, such as Ja/Nein or Datum/Uhrzeit, becomes Other, which
// resolveColumns refuses for every field.
SourceColumn::Kind kindOf(int type) {
    switch (type) {
    case MDB_TEXT: return SourceColumn::Text;
    case MDB_MEMO: return SourceColumn::Memo;
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT: return SourceColumn::WholeNumber;
    default: return SourceColumn::Other;
    }
}

// A German type name for error messages; a type not listed shows its number instead, e.g. "Typ
// 99".
QString typeNameOf(int type) {
    switch (type) {
    case MDB_BOOL: return QStringLiteral("Ja/Nein");
    case MDB_BYTE: return QStringLiteral("Byte");
    case MDB_INT: return QStringLiteral("Integer");
    case MDB_LONGINT: return QStringLiteral("Long Integer");
    case MDB_MONEY: return QStringLiteral("Währung");
    case MDB_FLOAT: return QStringLiteral("Single");
    case MDB_DOUBLE: return QStringLiteral("Double");
    case MDB_DATETIME: return QStringLiteral("Datum/Uhrzeit");
    case MDB_BINARY: return QStringLiteral("Binär");
    case MDB_TEXT: return QStringLiteral("Text");
    case MDB_OLE: return QStringLiteral("OLE-Objekt");
    case MDB_MEMO: return QStringLiteral("Memo");
    case MDB_REPID: return QStringLiteral("Replikations-ID");
    case MDB_NUMERIC: return QStringLiteral("Dezimal");
    default: return QStringLiteral("Typ %1").arg(type);
    }
}

// Owns what the mdbtools calls hand out. The destructor frees the table definition before it
// closes the handle the definition was read from, so every fail() after mdb_open still releases
// both.
struct Handle {
    MdbHandle* mdb = nullptr;
    MdbTableDef* table = nullptr;
    ~Handle() {
        if (table)
            mdb_free_tabledef(table);
        if (mdb)
            mdb_close(mdb);
    }
};

// The file's table called `tableName` (in any case) opened with its columns; a failure names what the user can do.
MdbCatalogEntry* openAccessTable(const QString& path, const QString& tableName, Handle& h) {
    const QFileInfo info(path);
    if (info.isDir())
        fail(QStringLiteral("'%1' ist ein Ordner, keine Access-Datei.").arg(path));
    if (!info.exists())
        fail(QStringLiteral("Die Datei '%1' gibt es nicht.").arg(path));
    // The probe closes when the if statement ends. It tells a missing read permission apart from a
    // file that mdbtools cannot parse.
    if (QFile probe(path); !probe.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Die Datei '%1' kann nicht gelesen werden (keine Berechtigung).").arg(path));
    // mdb_open takes a path in the file system's 8-bit encoding, so a path with umlauts must be
    // converted first.
    const QByteArray file = QFile::encodeName(path);
    h.mdb = mdb_open(file.constData(), MDB_NOFLAGS);
    if (!h.mdb)
        unreadable(path);
    // Without the table catalog no table can be found, so a failure here is reported like any
    // unreadable file.
    if (!mdb_read_catalog(h.mdb, MDB_TABLE))
        unreadable(path);
    // This must come before readAccessTable binds its columns, because each column gets a buffer
    // of exactly bindSize bytes.
    mdb_set_bind_size(h.mdb, bindSize);

    QStringList tables;
    MdbCatalogEntry* entry = nullptr;
    // User tables are collected only for the error message. If two names differ only in case, the
    // one that comes later in the catalog is chosen.
    for (unsigned i = 0; i < h.mdb->num_catalog; ++i) {
        auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(h.mdb->catalog, i));
        if (e->object_type != MDB_TABLE || mdb_is_system_table(e))
            continue;
        const QString name = QString::fromUtf8(e->object_name);
        tables << name;
        if (name.compare(tableName, Qt::CaseInsensitive) == 0)
            entry = e;
    }
    if (!entry)
        fail(QStringLiteral("Die Tabelle '%1' gibt es in '%2' nicht. Vorhandene Tabellen: %3.")
                 .arg(tableName, path, tables.isEmpty() ? QStringLiteral("keine") : tables.join(QLatin1String(", "))));
    // The definition is stored in h so that it is freed even when reading its columns fails.
    h.table = mdb_read_table(entry);
    if (!h.table || !mdb_read_columns(h.table))
        unreadable(path);
    return entry;
}

// Every row of the open table into `out`, whose columns are bound to `buffers`; a memo too long is refused.
void readAccessRows(Handle& h, SourceTable& out, std::vector<QByteArray>& buffers, std::vector<int>& lengths,
                    const std::function<void(qint64, qint64)>& progress) {
    // count equals the number of columns that readAccessTable bound, so buffers and lengths hold
    // one slot per column.
    const size_t count = out.columns.size();
    mdb_rewind_table(h.table);
    while (mdb_fetch_row(h.table)) {
        std::vector<QVariant> row(count);
        for (size_t i = 0; i < count; ++i) {
            if (lengths[i] == 0) {
                row[i] = QVariant(); // NULL and empty are one value
                continue;
            }
            // A length that reaches bindSize - 1 (4194303 bytes) is taken as a text the buffer may
            // have cut, so the whole read stops. The row number counts from 1.
            if (size_t(lengths[i]) >= bindSize - 1)
                fail(QStringLiteral(
                         "Zeile %1, Spalte '%2': der Text ist länger als %3 Bytes und wird nicht gekürzt übernommen.")
                         .arg(out.rows.size() + 1)
                         .arg(out.columns[i].name)
                         .arg(bindSize - 1));
            // The text is decoded as UTF-8 using the reported length, not read up to a terminating
            // zero.
            const QString text = QString::fromUtf8(buffers[i].constData(), lengths[i]);
            // A whole-number column is parsed from its text; a text that does not parse gives 0.
            if (out.columns[i].kind == SourceColumn::WholeNumber)
                row[i] = text.toLongLong();
            else
                row[i] = text;
        }
        out.rows.push_back(std::move(row));
        // Progress is reported every 1000 rows, against the row count that the table definition
        // states.
        if (progress && out.rows.size() % 1000 == 0)
            progress(qint64(out.rows.size()), qint64(h.table->num_rows));
    }
}

} // namespace

SourceTable readAccessTable(const QString& path, const QString& tableName,
                            const std::function<void(qint64, qint64)>& progress) {
    Handle h;
    const MdbCatalogEntry* entry = openAccessTable(path, tableName, h);
    SourceTable out;
    out.name = QString::fromUtf8(entry->object_name);
    // Each column gets its own 4 MiB buffer, so a table of 10 columns binds 40 MiB. buffers and
    // lengths must not be resized after binding, because mdbtools is handed pointers into them.
    const unsigned count = h.table->num_cols;
    std::vector<QByteArray> buffers(count);
    std::vector<int> lengths(count, 0);
    for (unsigned i = 0; i < count; ++i) {
        auto* col = static_cast<MdbColumn*>(g_ptr_array_index(h.table->columns, i));
        out.columns.push_back({QString::fromUtf8(col->name), kindOf(col->col_type), typeNameOf(col->col_type)});
        buffers[i] = QByteArray(int(bindSize), '\0');
        // mdbtools numbers the bound columns from 1, so column i is bound as i + 1.
        mdb_bind_column(h.table, int(i + 1), buffers[i].data(), &lengths[i]);
    }
    readAccessRows(h, out, buffers, lengths, progress);
    // mdbtools stops quietly where a file ends early: the definition tells.
    if (out.rows.size() != size_t(h.table->num_rows))
        fail(QStringLiteral("Die Datei '%1' ist unvollständig oder beschädigt: die Tabelle '%2' hat %3 Zeilen, "
                            "gelesen werden konnten %4. Es wurde nichts importiert.")
                 .arg(path, out.name)
                 .arg(h.table->num_rows)
                 .arg(out.rows.size()));
    return out;
}
