/*
 * Wraps SQLite prepared statements and turns SQLite result codes into EngineError kinds with
 * German messages. A Statement owns one sqlite3_stmt and finalizes it on destruction or
 * move-assignment. Callers bind values by their $n number, step for rows, read columns and reset
 * to run it again. A failing prepare or step ends in throwSqlite, which picks the error from the
 * primary code and, for a few codes, from whether a handle was passed.
 */
#include "sqlite/SqliteStatement.h"

#include <cstdio>

#include "engine/EngineError.h"

namespace engine {

namespace {

QString journalRefused() {
    return QStringLiteral("Die Änderung kann nicht gespeichert werden: im Ordner der Datenbankdatei darf das Programm "
                          "nicht schreiben (für die Sicherungsdatei „…-journal“)");
}

} // namespace

QString keyChangedMessage() {
    return QStringLiteral("Das Kennwort der Datenbankdatei ist geändert worden, während das Programm lief (oder die "
                          "Datei wurde durch eine andere ersetzt). Was Sie eingegeben haben, bleibt erhalten; nach "
                          "Eingabe des neuen Kennworts können Sie es speichern");
}

// Only the low byte of rc decides the case, so extended codes fall into their primary case;
// `where` is added only to the file-not-found and the internal message.
void throwSqlite(sqlite3* db, int rc, const QString& context) {
    const QString where = context.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(context);
    switch (rc & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        throw EngineError(ErrLocked, QStringLiteral("Die Datenbank ist zurzeit von einem anderen Benutzer gesperrt. "
                                                    "Bitte versuchen Sie es in einigen Sekunden erneut"));
    case SQLITE_NOTADB:
        // On a connection that has read the file before, page 1 no longer opens with its key.
        if (db)
            throw EngineError(ErrKeyChanged, keyChangedMessage());
        throw EngineError(ErrNotADatabase, QStringLiteral("Die Datei ist keine gültige Datenbank, "
                                                          "oder das Datenbankkennwort ist falsch"));
    case SQLITE_CORRUPT:
        throw EngineError(ErrDamaged,
                          QStringLiteral("Die Datenbankdatei ist beschädigt und kann nicht gelesen werden"));
    case SQLITE_READONLY:
        // The directory case is found either in rc itself or in the handle's last extended code,
        // since a caller may pass only the primary code.
        if (rc == SQLITE_READONLY_DIRECTORY || (db && sqlite3_extended_errcode(db) == SQLITE_READONLY_DIRECTORY))
            throw EngineError(ErrReadOnly, journalRefused());
        throw EngineError(ErrReadOnly, QStringLiteral("Die Datenbankdatei ist schreibgeschützt; "
                                                      "Änderungen können nicht gespeichert werden"));
    case SQLITE_CANTOPEN:
        // On an open connection this is the journal beside the file that cannot be made.
        if (db)
            throw EngineError(ErrReadOnly, journalRefused());
        throw EngineError(ErrFileNotFound, QStringLiteral("Die Datenbankdatei kann nicht geöffnet werden") + where);
    case SQLITE_FULL:
        throw EngineError(ErrDiskFull,
                          QStringLiteral("Der Datenträger ist voll; die Änderung wurde nicht gespeichert"));
    case SQLITE_IOERR:
        throw EngineError(ErrIo, QStringLiteral("Lese- oder Schreibfehler beim Zugriff auf die Datenbankdatei"));
    case SQLITE_CONSTRAINT:
        throw EngineError(ErrConstraint, QStringLiteral("Die Änderung verletzt eine Regel der Datenbank"));
    default: throw EngineError(ErrInternal, QStringLiteral("Interner Fehler der Datenbank (Code %1)").arg(rc) + where);
    }
}

Statement::Statement(sqlite3* db, const char* sql) : m_db(db) {
    // Length -1 makes SQLite read sql up to its terminating NUL; only the first statement in it is
    // compiled.
    const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
    if (rc != SQLITE_OK) {
        // Finalizing a null statement does nothing, so this holds whether or not prepare left one
        // behind.
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        // Syntax errors and unknown names give SQLITE_ERROR; the handle's message names the cause.
        if ((rc & 0xff) == SQLITE_ERROR)
            throw EngineError(
                ErrInternal,
                QStringLiteral("Ungültige Datenbankabfrage: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
        throwSqlite(db, rc);
    }
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement::Statement(Statement&& other) noexcept : m_db(other.m_db), m_stmt(other.m_stmt) { other.m_stmt = nullptr; }

// The statement held so far is finalized before the other's is taken; the other's pointer is
// cleared so its destructor finalizes nothing.
Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = other.m_stmt;
        other.m_stmt = nullptr;
    }
    return *this;
}

// Example: in "… a = $2 AND b = $1" SQLite numbers $2 as slot 1 and $1 as slot 2, so slot(1)
// returns 2; with plain ? marks no name matches and slot(1) is 1.
int Statement::slot(int n) const {
    char name[16];
    std::snprintf(name, sizeof name, "$%d", n);
    const int named = sqlite3_bind_parameter_index(m_stmt, name);
    return named > 0 ? named : n;
}

void Statement::bind(int n, const QVariant& value) {
    const int index = slot(n);
    // A null QVariant binds NULL; only Int and LongLong bind as integers, and every other type,
    // bool and double included, binds as its toString text.
    if (value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
    } else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong) {
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
    } else {
        const QByteArray utf8 = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed
        // at the end of this block.
        sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
}

void Statement::bindInt(int n, qint64 value) { sqlite3_bind_int64(m_stmt, slot(n), value); }

void Statement::bindText(int n, const QByteArray& utf8) {
    sqlite3_bind_text(m_stmt, slot(n), utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The reset leaves the statement ready for another run before the error is thrown.
    sqlite3_reset(m_stmt);
    throwSqlite(m_db, rc);
}

void Statement::reset() {
    // Clearing the bindings too means a value left unbound on the next run is NULL, not the last
    // run's.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

qint64 Statement::columnInt(int col) const { return sqlite3_column_int64(m_stmt, col); }

bool Statement::columnIsNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

QVariant Statement::column(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
    case SQLITE_NULL: return {};
    case SQLITE_INTEGER: return QVariant::fromValue<qint64>(sqlite3_column_int64(m_stmt, col));
    // REAL and BLOB columns come back as text, through SQLite's own conversion.
    default: return columnText(col);
    }
}

QString Statement::columnText(int col) const {
    // sqlite3_column_text is called before sqlite3_column_bytes so that the count is of the UTF-8
    // form; a NULL column gives a null pointer and zero bytes, hence an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, col));
}

} // namespace engine
