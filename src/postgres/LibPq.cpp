// The server's client library, opened when the program first speaks to a
// server: a user of a file never loads it and the many libraries it needs.
// These are libpq's own functions, each handing on to the library's; the
// program is not linked against it.
#include <libpq-fe.h>

#include "engine/EngineError.h"
#include "libraries/LateLibrary.h"

namespace {

// Opened by the first call of any wrapper below; as a function-local static it is built once, and
// concurrent first calls wait for that one construction.
const libraries::LateLibrary& libpq() {
    // Unlike the estimator's library, this one gets a handler: the message LateLibrary reports is
    // thrown as an EngineError with ErrInternal.
    static const libraries::LateLibrary library(
        "libpq.so.5",
        QStringLiteral("Für die Verbindung zum Datenbankserver fehlt die Bibliothek libpq (Paket libpq5): %1"),
        QStringLiteral("Die Bibliothek libpq ist zu alt: ihr fehlt %1"),
        [](const QString& message) { throw engine::EngineError(engine::ErrInternal, message); });
    return library;
}

} // namespace

// Each looks its function up once.
#define LIBPQ(name) static auto* const real = libpq().function<decltype(::name)>(#name)

extern "C" {

// Each wrapper keeps its own pointer in a static, looked up on its first call; if the lookup
// throws, the static stays unset and the next call looks again. decltype(::name) takes the type
// from libpq-fe.h, so the pointer has exactly the declared signature.
void PQclear(PGresult* res) {
    LIBPQ(PQclear);
    real(res);
}

int PQbackendPID(const PGconn* conn) {
    LIBPQ(PQbackendPID);
    return real(conn);
}

char* PQcmdTuples(PGresult* res) {
    LIBPQ(PQcmdTuples);
    return real(res);
}

int PQconsumeInput(PGconn* conn) {
    LIBPQ(PQconsumeInput);
    return real(conn);
}

// PgConnection's connect loop calls this each time poll reports the socket ready, together with
// PQsocket, which it reads again every round.
PostgresPollingStatusType PQconnectPoll(PGconn* conn) {
    LIBPQ(PQconnectPoll);
    return real(conn);
}

// connectVerbose starts here with expand_dbname 0: the address is already split into keywords, so
// dbname is taken literally.
PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    LIBPQ(PQconnectStartParams);
    return real(keywords, values, expand_dbname);
}

PGconn* PQconnectdbParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    LIBPQ(PQconnectdbParams);
    return real(keywords, values, expand_dbname);
}

int PQconnectionNeedsPassword(const PGconn* conn) {
    LIBPQ(PQconnectionNeedsPassword);
    return real(conn);
}

PQconninfoOption* PQconninfo(PGconn* conn) {
    LIBPQ(PQconninfo);
    return real(conn);
}

void PQconninfoFree(PQconninfoOption* connOptions) {
    LIBPQ(PQconninfoFree);
    real(connOptions);
}

// parseServerAddress calls this before anything connects, so reading an address already loads
// libpq and meets its missing-library error.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    LIBPQ(PQconninfoParse);
    return real(conninfo, errmsg);
}

char* PQdb(const PGconn* conn) {
    LIBPQ(PQdb);
    return real(conn);
}

char* PQerrorMessage(const PGconn* conn) {
    LIBPQ(PQerrorMessage);
    return real(conn);
}

// run passes null types, lengths and formats: every parameter goes as text with its type left to
// the server, and results come back as text.
PGresult* PQexecParams(PGconn* conn, const char* command, int nParams, const Oid* paramTypes,
                       const char* const* paramValues, const int* paramLengths, const int* paramFormats,
                       int resultFormat) {
    LIBPQ(PQexecParams);
    return real(conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat);
}

PGresult* PQexecPrepared(PGconn* conn, const char* stmtName, int nParams, const char* const* paramValues,
                         const int* paramLengths, const int* paramFormats, int resultFormat) {
    LIBPQ(PQexecPrepared);
    return real(conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat);
}

void PQfinish(PGconn* conn) {
    LIBPQ(PQfinish);
    real(conn);
}

void PQfreemem(void* ptr) {
    LIBPQ(PQfreemem);
    real(ptr);
}

Oid PQftype(const PGresult* res, int field_num) {
    LIBPQ(PQftype);
    return real(res, field_num);
}

int PQgetisnull(const PGresult* res, int tup_num, int field_num) {
    LIBPQ(PQgetisnull);
    return real(res, tup_num, field_num);
}

int PQgetlength(const PGresult* res, int tup_num, int field_num) {
    LIBPQ(PQgetlength);
    return real(res, tup_num, field_num);
}

char* PQgetvalue(const PGresult* res, int tup_num, int field_num) {
    LIBPQ(PQgetvalue);
    return real(res, tup_num, field_num);
}

char* PQhost(const PGconn* conn) {
    LIBPQ(PQhost);
    return real(conn);
}

int PQnfields(const PGresult* res) {
    LIBPQ(PQnfields);
    return real(res);
}

// othersChanged frees each returned notice with PQfreemem.
PGnotify* PQnotifies(PGconn* conn) {
    LIBPQ(PQnotifies);
    return real(conn);
}

int PQntuples(const PGresult* res) {
    LIBPQ(PQntuples);
    return real(res);
}

char* PQport(const PGconn* conn) {
    LIBPQ(PQport);
    return real(conn);
}

PGresult* PQprepare(PGconn* conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes) {
    LIBPQ(PQprepare);
    return real(conn, stmtName, query, nParams, paramTypes);
}

// ensureConnected calls this after a lost connection; it blocks while it reconnects with the same
// parameters.
void PQreset(PGconn* conn) {
    LIBPQ(PQreset);
    real(conn);
}

char* PQresultErrorField(const PGresult* res, int fieldcode) {
    LIBPQ(PQresultErrorField);
    return real(res, fieldcode);
}

ExecStatusType PQresultStatus(const PGresult* res) {
    LIBPQ(PQresultStatus);
    return real(res);
}

PGVerbosity PQsetErrorVerbosity(PGconn* conn, PGVerbosity verbosity) {
    LIBPQ(PQsetErrorVerbosity);
    return real(conn, verbosity);
}

int PQsocket(const PGconn* conn) {
    LIBPQ(PQsocket);
    return real(conn);
}

// transportWarning asks this, rather than the sslmode, to see whether TLS is in use on the live
// connection.
int PQsslInUse(PGconn* conn) {
    LIBPQ(PQsslInUse);
    return real(conn);
}

ConnStatusType PQstatus(const PGconn* conn) {
    LIBPQ(PQstatus);
    return real(conn);
}

PGTransactionStatusType PQtransactionStatus(const PGconn* conn) {
    LIBPQ(PQtransactionStatus);
    return real(conn);
}

} // extern "C"
