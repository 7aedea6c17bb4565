// SQLCipher, opened when the program first reads a file: the start loads
// it (and OpenSSL with it) on the core that opens the file ahead, not on the
// one that builds the window. These are SQLite's own functions, each handing
// on to the library's; the program is not linked against it.
#include <sqlite3.h>

#include "engine/EngineError.h"
#include "libraries/LateLibrary.h"
#include "sqlite/LibSqlcipher.h"

namespace {

// Function-local static: the library is opened by the first call from any thread, and C++
// guarantees a single construction even when threads race; later calls return the same object.
// Should the constructor throw, the static stays unconstructed and the next call tries again.
const libraries::LateLibrary& libsqlcipher() {
    // Failures reach the program through the handler given here, which throws each message as an
    // EngineError numbered ErrInternal; going by their texts, the first message is for an absent
    // library, the second for one lacking a named function.
    static const libraries::LateLibrary library(
        "libsqlcipher.so.1",
        QStringLiteral("Für die Datenbankdatei fehlt die Bibliothek SQLCipher (Paket libsqlcipher1): %1"),
        QStringLiteral("Die Bibliothek SQLCipher ist zu alt: ihr fehlt %1"),
        [](const QString& message) { throw engine::EngineError(engine::ErrInternal, message); },
        libraries::LateLibrary::Lookup::OwnFirst);
    return library;
}

} // namespace

namespace engine {

// Called only for the side effect of constructing the library object, so the loading happens when
// the caller chooses rather than inside the first database call.
void loadSqlcipher() { libsqlcipher(); }

} // namespace engine

// Each looks its function up once.
#define SQLCIPHER(name) static auto* const real = libsqlcipher().function<decltype(::name)>(#name)

extern "C" {

// Through SQLCIPHER each wrapper keeps its own static pointer, looked up by the function's name on
// its first call and typed by decltype from sqlite3.h's declaration; any wrapper called before
// loadSqlcipher opens the library itself.
int sqlite3_backup_finish(sqlite3_backup* p) {
    SQLCIPHER(sqlite3_backup_finish);
    return real(p);
}

sqlite3_backup* sqlite3_backup_init(sqlite3* pDest, const char* zDestName, sqlite3* pSource, const char* zSourceName) {
    SQLCIPHER(sqlite3_backup_init);
    return real(pDest, zDestName, pSource, zSourceName);
}

int sqlite3_backup_step(sqlite3_backup* p, int nPage) {
    SQLCIPHER(sqlite3_backup_step);
    return real(p, nPage);
}

int sqlite3_bind_int64(sqlite3_stmt* st, int i, sqlite3_int64 value) {
    SQLCIPHER(sqlite3_bind_int64);
    return real(st, i, value);
}

int sqlite3_bind_null(sqlite3_stmt* st, int i) {
    SQLCIPHER(sqlite3_bind_null);
    return real(st, i);
}

int sqlite3_bind_parameter_index(sqlite3_stmt* st, const char* zName) {
    SQLCIPHER(sqlite3_bind_parameter_index);
    return real(st, zName);
}

// The destructor argument is passed on unchanged, so what happens to the text buffer is decided by
// the library exactly as for a direct call.
int sqlite3_bind_text(sqlite3_stmt* st, int i, const char* text, int n, void (*destructor)(void*)) {
    SQLCIPHER(sqlite3_bind_text);
    return real(st, i, text, n, destructor);
}

int sqlite3_busy_handler(sqlite3* db, int (*handler)(void*, int), void* arg) {
    SQLCIPHER(sqlite3_busy_handler);
    return real(db, handler, arg);
}

int sqlite3_changes(sqlite3* db) {
    SQLCIPHER(sqlite3_changes);
    return real(db);
}

int sqlite3_clear_bindings(sqlite3_stmt* st) {
    SQLCIPHER(sqlite3_clear_bindings);
    return real(st);
}

// Both close calls are forwarded: tryOpen uses sqlite3_close after a failed open, everything else
// sqlite3_close_v2, which defers the close until the statements prepared on the handle are
// finalized.
int sqlite3_close(sqlite3* db) {
    SQLCIPHER(sqlite3_close);
    return real(db);
}

int sqlite3_close_v2(sqlite3* db) {
    SQLCIPHER(sqlite3_close_v2);
    return real(db);
}

int sqlite3_column_bytes(sqlite3_stmt* st, int iCol) {
    SQLCIPHER(sqlite3_column_bytes);
    return real(st, iCol);
}

int sqlite3_column_count(sqlite3_stmt* st) {
    SQLCIPHER(sqlite3_column_count);
    return real(st);
}

sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* st, int iCol) {
    SQLCIPHER(sqlite3_column_int64);
    return real(st, iCol);
}

const unsigned char* sqlite3_column_text(sqlite3_stmt* st, int iCol) {
    SQLCIPHER(sqlite3_column_text);
    return real(st, iCol);
}

int sqlite3_column_type(sqlite3_stmt* st, int iCol) {
    SQLCIPHER(sqlite3_column_type);
    return real(st, iCol);
}

int sqlite3_db_readonly(sqlite3* db, const char* zDbName) {
    SQLCIPHER(sqlite3_db_readonly);
    return real(db, zDbName);
}

int sqlite3_errcode(sqlite3* db) {
    SQLCIPHER(sqlite3_errcode);
    return real(db);
}

const char* sqlite3_errmsg(sqlite3* db) {
    SQLCIPHER(sqlite3_errmsg);
    return real(db);
}

int sqlite3_exec(sqlite3* db, const char* sql, int (*callback)(void*, int, char**, char**), void* arg, char** errmsg) {
    SQLCIPHER(sqlite3_exec);
    return real(db, sql, callback, arg, errmsg);
}

int sqlite3_extended_errcode(sqlite3* db) {
    SQLCIPHER(sqlite3_extended_errcode);
    return real(db);
}

int sqlite3_file_control(sqlite3* db, const char* zDbName, int op, void* arg) {
    SQLCIPHER(sqlite3_file_control);
    return real(db, zDbName, op, arg);
}

int sqlite3_finalize(sqlite3_stmt* st) {
    SQLCIPHER(sqlite3_finalize);
    return real(st);
}

// Memory the library allocated, such as sqlite3_exec's error text, must go back through the
// library's own sqlite3_free, which this forwards to.
void sqlite3_free(void* p) {
    SQLCIPHER(sqlite3_free);
    real(p);
}

int sqlite3_initialize(void) {
    SQLCIPHER(sqlite3_initialize);
    return real();
}

// sqlite3_key and sqlite3_rekey are SQLCipher additions to SQLite's interface; applyKey and
// changeDatabaseKey reach them here.
int sqlite3_key(sqlite3* db, const void* pKey, int nKey) {
    SQLCIPHER(sqlite3_key);
    return real(db, pKey, nKey);
}

sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* db) {
    SQLCIPHER(sqlite3_last_insert_rowid);
    return real(db);
}

int sqlite3_open_v2(const char* filename, sqlite3** ppDb, int flags, const char* zVfs) {
    SQLCIPHER(sqlite3_open_v2);
    return real(filename, ppDb, flags, zVfs);
}

int sqlite3_prepare_v2(sqlite3* db, const char* zSql, int nByte, sqlite3_stmt** ppStmt, const char** pzTail) {
    SQLCIPHER(sqlite3_prepare_v2);
    return real(db, zSql, nByte, ppStmt, pzTail);
}

int sqlite3_rekey(sqlite3* db, const void* pKey, int nKey) {
    SQLCIPHER(sqlite3_rekey);
    return real(db, pKey, nKey);
}

int sqlite3_reset(sqlite3_stmt* st) {
    SQLCIPHER(sqlite3_reset);
    return real(st);
}

int sqlite3_sleep(int ms) {
    SQLCIPHER(sqlite3_sleep);
    return real(ms);
}

int sqlite3_step(sqlite3_stmt* st) {
    SQLCIPHER(sqlite3_step);
    return real(st);
}

sqlite3_vfs* sqlite3_vfs_find(const char* zVfsName) {
    SQLCIPHER(sqlite3_vfs_find);
    return real(zVfsName);
}

} // extern "C"
