/*
 * Wraps one libpq connection as the engine's Connection. The constructor parses the address,
 * requires the CA file, connects with verbose errors and turns a failure into an EngineError by
 * SQLSTATE or libpq's words. Every statement goes through run or runPrepared: ensureConnected
 * first resets a lost session, with a hold-off, and restores its search path and LISTEN; checked
 * then maps a failed result to an error. settleSchema picks the tables' schema once per connection
 * from tableIn's owner test. Ciphers and wrapping keys kept per table tell whether a table is
 * locked and let encryptAlso rewrite its stored key.
 */
#include "postgres/PgConnection.h"

#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <cerrno>
#include <poll.h>

#include "crypto/Secrets.h"
#include "engine/EngineError.h"
#include "postgres/PgAddress.h"
#include "postgres/PgStore.h"
#include "stores/ChangeNotice.h"
#include "stores/MemberAccess.h"
#include "stores/TeamKey.h"

namespace engine {

namespace {

// What the user may see of the address: host and port, never the password.
QString serverName(PGconn* conn) {
    // PQhost and PQport are those of the host libpq actually connected to, which may differ from
    // the address's first host.
    const QString host = QString::fromUtf8(PQhost(conn));
    const QString port = QString::fromUtf8(PQport(conn));
    return port.isEmpty() ? host : host + u':' + port;
}

// The SQLSTATE of the server's refusal while connecting: libpq puts it into
// the message ("FATAL:  28P01: ...") when the connection is verbose. Empty for
// failures of libpq's own (no server reached, TLS).
QByteArray refusalState(const QString& detail) {
    // Two blanks after the severity, then five digits or capitals: `FATAL:  28P01: password …`
    // gives 28P01; no match gives an empty array.
    static const QRegularExpression state(QStringLiteral(":  ([0-9A-Z]{5}): "));
    return state.match(detail).captured(1).toLatin1();
}

// Connects as PQconnectdbParams does, but verbose from the start so that a
// refusal carries its SQLSTATE; the connect_timeout holds for the whole attempt.
PGconn* connectVerbose(const ServerAddress& address) {
    std::vector<const char*> keys, values;
    int timeoutSeconds = 0;
    for (const auto& [key, value] : address.settings) {
        keys.push_back(key.constData());
        values.push_back(value.constData());
        // The last connect_timeout wins, as in libpq: the default 5 followed by the address's 20
        // gives 20.
        if (key == "connect_timeout")
            timeoutSeconds = value.trimmed().toInt();
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: the settings are already single keywords, so a dbname is taken as a name.
    PGconn* conn = PQconnectStartParams(keys.data(), values.data(), 0);
    // A null or at once failed connection goes back as it is; the constructor reports it.
    if (!conn || PQstatus(conn) == CONNECTION_BAD)
        return conn;
    // Set before the first poll, so a refusal's message already carries the SQLSTATE refusalState
    // reads.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    QDeadlineTimer deadline = timeoutSeconds > 0 ? QDeadlineTimer(std::chrono::seconds(timeoutSeconds))
                                                 : QDeadlineTimer(QDeadlineTimer::Forever);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        // The socket is read again each round, since libpq may open a new one, for instance when
        // it moves on to the next host.
        pollfd fd{PQsocket(conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        // With the deadline spent, the unfinished connection is returned; its status is not
        // CONNECTION_OK, so the constructor calls connectFailed.
        if (left == 0)
            return conn; // still CONNECTION_STARTED or the like: reported as not reachable
        // Forever gives -1, an endless wait; a finite wait is capped at 60 s so it fits an int,
        // and the deadline is checked again.
        const int ready = ::poll(&fd, 1, left < 0 ? -1 : int(std::min<qint64>(left, 60000)));
        // An interrupted poll loops again; any other poll error leaves the connection as libpq had
        // it.
        if (ready < 0 && errno != EINTR)
            break;
        if (ready > 0)
            polling = PQconnectPoll(conn);
    }
    return conn;
}

bool mentions(const QString& detail, std::initializer_list<const char*> phrases) {
    for (const char* phrase : phrases)
        if (detail.contains(QString::fromUtf8(phrase), Qt::CaseInsensitive))
            return true;
    return false;
}

// libpq's reason in the user's words, with what the administrator does. The
// TLS reasons come first: none of them sent a password.
[[noreturn]] void connectFailed(PGconn* conn, const ServerAddress& address) {
    const QString detail = QString::fromUtf8(PQerrorMessage(conn));
    // With no connection, or no host from libpq, the host from the address is shown.
    const QString server = conn && PQhost(conn) ? serverName(conn) : address.host;
    const QString database = conn ? QString::fromUtf8(PQdb(conn)) : QString();
    const QString nothingSent = QStringLiteral("; es wurde nichts gesendet, auch kein Kennwort. ");
    // The server's refusals by their SQLSTATE, whatever language server and libpq speak.
    const QByteArray state = refusalState(detail);
    // Class 28 is the server's invalid authorization; libpq's own flag covers a server that asked
    // for a password when none was given.
    const bool refused = state.startsWith("28") || (conn && PQconnectionNeedsPassword(conn));
    if (refused)
        throw EngineError(ErrNotADatabase, (conn && PQconnectionNeedsPassword(conn))
                                               ? QStringLiteral("Der Datenbankserver %1 hat die Anmeldung abgelehnt: "
                                                                "er verlangt ein Kennwort, und weder die Adresse noch "
                                                                "die Kennwortdatei (~/.pgpass) nennt eines")
                                                     .arg(server)
                                               : QStringLiteral("Der Datenbankserver %1 hat die Anmeldung abgelehnt "
                                                                "(Benutzer oder Kennwort falsch)")
                                                     .arg(server));
    if (state == "3D000")
        throw EngineError(ErrFileNotFound,
                          QStringLiteral("Die Datenbank '%1' gibt es auf dem Server %2 nicht").arg(database, server));
    if (state == "53300" || state.startsWith("57P"))
        throw EngineError(ErrConnectFailed,
                          QStringLiteral("Der Datenbankserver %1 nimmt gerade keine Verbindung an (er startet, "
                                         "endet, oder zu viele sind verbunden); später noch einmal versuchen")
                              .arg(server));
    // The TLS checks go from specific to general: the last one catches any SSL or certificate
    // wording, so a new check belongs before it.
    if (mentions(detail, {"does not support SSL", "unterstützt kein SSL"}))
        throw EngineError(
            ErrConnectFailed,
            QStringLiteral("Der Datenbankserver %1 bietet keine verschlüsselte Verbindung (TLS) an").arg(server) +
                nothingSent +
                QStringLiteral("Der Administrator schaltet TLS auf dem Server ein (ssl = on, mit "
                               "Zertifikat und Schlüssel)"));
    if (mentions(detail, {"does not match host name", "stimmt nicht mit dem Hostnamen"}))
        throw EngineError(
            ErrConnectFailed,
            QStringLiteral("Das Zertifikat des Datenbankservers %1 gilt für einen anderen Namen").arg(server) +
                nothingSent +
                QStringLiteral("Der Administrator stellt dem Server ein Zertifikat für „%1“ aus, oder "
                               "die Adresse nennt den Server so wie sein Zertifikat")
                    .arg(server.section(u':', 0, 0)));
    if (mentions(detail, {"certificate verify failed", "root certificate"}))
        throw EngineError(
            ErrConnectFailed,
            QStringLiteral("Das Zertifikat des Datenbankservers %1 ist nicht von der Stelle (CA) ausgestellt, mit "
                           "der es geprüft wird")
                    .arg(server) +
                nothingSent +
                QStringLiteral("Der Administrator prüft, ob sslrootcert in der Adresse oder ~/.postgresql/root.crt "
                               "das Zertifikat der richtigen Stelle enthält – sonst gibt sich ein anderer als der "
                               "Server aus"));
    if (mentions(detail, {"SSL", "certificate"}))
        throw EngineError(
            ErrConnectFailed,
            QStringLiteral("Die verschlüsselte Verbindung (TLS) zum Datenbankserver %1 ist nicht zustande "
                           "gekommen")
                .arg(server));
    throw EngineError(ErrConnectFailed, QStringLiteral("Der Datenbankserver %1 ist nicht erreichbar").arg(server));
}

QByteArray paramText(const QVariant& v) {
    // Booleans go as true/false, everything else as its QVariant text in UTF-8; the server gives
    // the text its parameter type.
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? "true" : "false";
    return v.toString().toUtf8();
}

// Parameters as libpq takes them: text, or a null pointer for NULL.
struct ParamTexts {
    // texts is reserved up front, so no push_back moves it while pointers into it are taken.
    // Example: {1, null, true} gives "1", a null pointer and "true".
    explicit ParamTexts(const QVariantList& params) {
        texts.reserve(params.size());
        for (const QVariant& p : params) {
            texts.push_back(p.isNull() ? QByteArray() : paramText(p));
            pointers.push_back(p.isNull() ? nullptr : texts.back().constData());
        }
    }
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
};

} // namespace

// The address is parsed and the CA file required before connectVerbose sends anything.
PgConnection::PgConnection(const QString& uri) : m_address(parseServerAddress(uri)) {
    requireAuthorityCertificate(m_address);
    m_schema = m_address.schema;
    m_conn = connectVerbose(m_address);
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        // connectFailed always throws; a constructor that throws runs no destructor, so the catch
        // finishes the failed PGconn before passing the error on.
        PGconn* failed = m_conn;
        m_conn = nullptr;
        try {
            connectFailed(failed, m_address);
        } catch (...) {
            PQfinish(failed);
            throw;
        }
    }
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

void PgConnection::ensureConnected() {
    if (PQstatus(m_conn) == CONNECTION_OK)
        return;
    // A lost connection is tried again on the next call, but not by every
    // call of one user action: a server that is down costs one wait, not many.
    if (m_lastReset.isValid() && m_lastReset.elapsed() < reconnectHoldOffMs)
        connectionLost();
    // PQreset blocks while it reconnects with the same settings, so the options' pinned search
    // path and timeouts hold again; prepared statements die with the old session.
    PQreset(m_conn);
    m_prepared.clear();
    if (PQstatus(m_conn) != CONNECTION_OK) {
        // Started only on failure and cleared on success, so only a run of failures is held off.
        m_lastReset.start();
        connectionLost();
    }
    m_lastReset.invalidate();
    // The new session starts with the address's pinned path; a schema settleSchema switched to is
    // set again.
    if (m_schema != m_address.schema)
        run(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"), {pinnedSearchPath(m_schema)});
    // LISTEN is renewed for the new session; notices sent while it was down are lost, so the next
    // othersChanged reports a change.
    if (!m_channel.isEmpty()) {
        run(QStringLiteral("LISTEN %1").arg(quoteIdentifier(m_channel)));
        m_missedChanges = true;
    }
}

void PgConnection::watchChanges(const QString& table) {
    // The channel uses the current m_schema; if ensureConnected reset the session it has already
    // listened, and a second LISTEN on one channel changes nothing.
    m_channel = changeNotice::channel(m_schema, table);
    ensureConnected();
    run(QStringLiteral("LISTEN %1").arg(quoteIdentifier(m_channel)));
}

bool PgConnection::othersChanged() {
    if (m_channel.isEmpty())
        return false;
    // Only what the server has sent already is read: no round trip, and a
    // lost connection is found here but mended by the next action, as always.
    if (PQstatus(m_conn) != CONNECTION_OK || !PQconsumeInput(m_conn)) {
        // PQconsumeInput reads without waiting; when it fails or the session is down, a change is
        // assumed for the call after the reconnect.
        m_missedChanges = true;
        return false;
    }
    // A missed change is reported once, then cleared: the first call after a reconnect returns
    // true even with no notice queued.
    bool changed = std::exchange(m_missedChanges, false);
    while (PGnotify* notice = PQnotifies(m_conn)) {
        // This connection's own writes are announced to it too.
        if (notice->be_pid != PQbackendPID(m_conn))
            changed = true;
        PQfreemem(notice);
    }
    return changed;
}

namespace {

// A table counts only when it is a plain table of a role the program trusts:
// the connecting role, the owner of the tables' own schema or of the database,
// or the owner of the schema it lies in (unless that is public, where anyone
// might have been allowed to create). Nothing another role made, and no view
// over a function of theirs, ever decides what the program reads or writes.
const QString tableTrustSql = QStringLiteral(
    "SELECT c.relkind::text, pg_catalog.pg_get_userbyid(c.relowner)::text, c.relowner OPERATOR(pg_catalog.=) ANY "
    "(ARRAY(SELECT r.oid FROM pg_catalog.pg_roles r WHERE r.rolname OPERATOR(pg_catalog.=) session_user UNION ALL "
    "SELECT o.nspowner FROM pg_catalog.pg_namespace o WHERE o.nspname OPERATOR(pg_catalog.=) $3::text UNION ALL "
    "SELECT d.datdba FROM pg_catalog.pg_database d WHERE d.datname OPERATOR(pg_catalog.=) "
    "pg_catalog.current_database() UNION ALL SELECT n.nspowner WHERE n.nspname OPERATOR(pg_catalog.<>) "
    "'public')) FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid OPERATOR(pg_catalog.=) "
    "c.relnamespace WHERE n.nspname OPERATOR(pg_catalog.=) $1::text AND c.relname OPERATOR(pg_catalog.=) $2::text");

// v and m are views, f a foreign table; any other kind that is not r or p gets the general
// wording.
QString objectKind(const QString& relkind) {
    if (relkind == u'v' || relkind == u'm')
        return QStringLiteral("eine Sicht (View)");
    if (relkind == u'f')
        return QStringLiteral("eine fremde Tabelle");
    return QStringLiteral("keine gewöhnliche Tabelle");
}

} // namespace

PgConnection::Presence PgConnection::tableIn(const QString& schema, const QString& name) {
    // $3 is the address's schema, whose owner is trusted even while tables are looked for
    // elsewhere; columns are kind, owner's name and trust flag.
    const PgResult r = run(tableTrustSql, {schema, name, m_address.schema});
    if (r.rows() == 0)
        return Presence::Missing;
    const QString kind = r.text(0, 0);
    const QString owner = r.text(0, 1);
    const QString where = quoteIdentifier(schema) + u'.' + quoteIdentifier(name);
    QString refusal;
    // r is an ordinary table, p a partitioned one; any other kind is refused before its owner is
    // looked at.
    if (kind != u'r' && kind != u'p')
        refusal = QStringLiteral("%1 ist %2 und wird nicht benutzt").arg(where, objectKind(kind));
    else if (r.text(0, 2) != u't')
        refusal = QStringLiteral("%1 gehört der Rolle „%2“, die weder die Verbindung noch das Schema „%3“ noch "
                                 "die Datenbank besitzt, und wird nicht benutzt")
                      .arg(where, owner, m_address.schema);
    if (refusal.isEmpty())
        return Presence::Trusted;
    // Each distinct refusal is kept once for refusedObjects; a refused table still counts as
    // present, not Missing.
    if (!m_refused.contains(refusal))
        m_refused << refusal;
    return Presence::Refused;
}

// Decided once per connection and never switched: the tables' own schema,
// unless the address names none and the supplier table of an earlier version
// lies, as a trusted table, where the server's default search path put it.
void PgConnection::settleSchema() {
    if (m_schemaSettled)
        return;
    // Set first, so this runs at most once per connection whatever the queries below do.
    m_schemaSettled = true;
    // A named schema, or earlierMainTable in it (trusted or refused), keeps the schema; only when
    // it is missing are the older places looked at.
    if (m_address.schemaNamed || tableIn(m_schema, earlierMainTable) != Presence::Missing)
        return;
    const QString user = run(QStringLiteral("SELECT session_user::text")).text(0, 0);
    // The user's own schema, then public: the order of the server's default search path "$user",
    // public.
    for (const QString& earlier : {user, QStringLiteral("public")}) {
        // Only a trusted table moves the schema; a refused one is recorded by tableIn and passed
        // over.
        if (earlier == m_schema || tableIn(earlier, earlierMainTable) != Presence::Trusted)
            continue;
        // ensureConnected sets this path again after a reset, because m_schema now differs from
        // the address's.
        run(QStringLiteral("SELECT pg_catalog.set_config('search_path', $1, false)"), {pinnedSearchPath(earlier)});
        m_schema = earlier;
        return;
    }
}

bool PgConnection::hasTable(const QString& name) {
    settleSchema();
    return tableIn(m_schema, name) == Presence::Trusted;
}

QString PgConnection::transportWarning() {
    ensureConnected();
    // What the connection is, not what the address seemed to say: PGHOST, a
    // service file or a percent-escaped keyword count as libpq counts them.
    const QString host = QString::fromUtf8(PQhost(m_conn));
    // A Unix socket gets no warning, whatever the address said.
    if (host.startsWith(u'/') || host.startsWith(u'@'))
        return {};
    ServerAddress used = m_address;
    used.local = false;
    used.host = serverName(m_conn);
    used.sslMode.clear();
    if (PQconninfoOption* info = PQconninfo(m_conn)) {
        for (PQconninfoOption* o = info; o->keyword; ++o)
            if (qstrcmp(o->keyword, "sslmode") == 0 && o->val)
                used.sslMode = QString::fromUtf8(o->val);
        PQconninfoFree(info);
    }
    // Without TLS in use the warning names disable, even when the mode in force would verify.
    if (!PQsslInUse(m_conn) && used.checksServer())
        used.sslMode = QStringLiteral("disable");
    return weakTransportWarning(used);
}

QStringList PgConnection::refusedObjects() {
    settleSchema();
    return m_refused;
}

QString PgConnection::qualified(const QString& name) const {
    return quoteIdentifier(m_schema) + u'.' + quoteIdentifier(name);
}

void PgConnection::connectionLost() {
    // Told by what happened, not by libpq's words, which follow the user's language.
    const QByteArray state = refusalState(QString::fromUtf8(PQerrorMessage(m_conn)));
    QString cause;
    // 57P: the server shut down or cannot take connections now; a valid m_lastReset means a
    // reconnect was just tried and failed.
    if (state.startsWith("57P"))
        cause = QStringLiteral("Der Server hat die Verbindung beendet (er wurde angehalten oder neu gestartet)");
    else if (m_lastReset.isValid())
        cause = QStringLiteral("Der Server nimmt keine Verbindungen an oder ist nicht erreichbar");
    else
        cause = QStringLiteral("Der Server hat die Verbindung beendet oder ist nicht mehr erreichbar");
    throw EngineError(
        ErrIo,
        QStringLiteral("Die Verbindung zum Datenbankserver %1 ist unterbrochen: %2").arg(serverName(m_conn), cause));
}

void PgConnection::fail(const PGresult* result) {
    // A result that failed because the session went down is reported as a lost connection, not by
    // its SQLSTATE.
    if (PQstatus(m_conn) != CONNECTION_OK)
        connectionLost();
    const QByteArray state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const QString primary = QString::fromUtf8(PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY));
    // 42P01 undefined table, 42P07 duplicate object on create, class 23 integrity constraints,
    // 22001 text too long for its column, 42501 no privilege.
    if (state == "42P01")
        throw EngineError(ErrTableMissing,
                          QStringLiteral("Die Tabelle ist in der Datenbank nicht vorhanden (%1)").arg(primary));
    if (state == "42P07")
        throw EngineError(ErrInternal,
                          QStringLiteral("Im Schema „%1“ liegt schon ein Objekt dieses Namens, das nicht zu den "
                                         "Lieferanten gehört (%2); lieferanten-admin check nennt es")
                              .arg(m_schema, primary));
    if (state.startsWith("23"))
        throw EngineError(ErrConstraint, QStringLiteral("Die Änderung verletzt eine Regel der Datenbank"));
    if (state == "22001")
        throw EngineError(ErrFieldTooSmall, QStringLiteral("Der Text ist zu lang für das Feld"));
    if (state == "42501")
        throw EngineError(ErrReadOnly, QStringLiteral("Keine Berechtigung, die Tabelle zu ändern"));
    // 55P03 is a lock not got within the five-second lock_timeout pinnedOptions sets; deadlock,
    // serialization failure and cancel are reported alike.
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014")
        throw EngineError(ErrLocked, QStringLiteral("Die Daten sind zurzeit von einem anderen Benutzer gesperrt. "
                                                    "Bitte versuchen Sie es in einigen Sekunden erneut"));
    throw EngineError(ErrInternal, QStringLiteral("Fehler des Datenbankservers: %1").arg(primary));
}

PgResult PgConnection::checked(PgResult r) {
    const auto status = PQresultStatus(r.get());
    // Only these two statuses pass; fail throws on every path, so a returned result is a
    // successful one.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(r.get());
    return r;
}

PgResult PgConnection::run(const QString& sql, const QVariantList& params) {
    ensureConnected();
    const ParamTexts p(params);
    // Types, lengths and formats are null: all parameters go as text, types inferred by the
    // server, and the result comes as text.
    return checked(PgResult(PQexecParams(m_conn, sql.toUtf8().constData(), int(params.size()), nullptr,
                                         p.pointers.data(), nullptr, nullptr, 0)));
}

PgResult PgConnection::runPrepared(const QByteArray& name, const QString& sql, const QVariantList& params) {
    ensureConnected();
    // Prepared once per session under its name; the set is emptied on reset, so the next call
    // prepares again on the new session.
    if (!m_prepared.contains(name)) {
        // The parameter count is the first call's; later calls with the same name reuse that
        // statement, whatever sql they pass.
        checked(PgResult(PQprepare(m_conn, name.constData(), sql.toUtf8().constData(), int(params.size()), nullptr)));
        m_prepared.insert(name);
    }
    const ParamTexts p(params);
    return checked(
        PgResult(PQexecPrepared(m_conn, name.constData(), int(params.size()), p.pointers.data(), nullptr, nullptr, 0)));
}

bool PgConnection::inTransaction() const { return PQtransactionStatus(m_conn) != PQTRANS_IDLE; }

bool PgConnection::isLocked(const QString& table) {
    // Locked means a stored team key exists and no cipher is held for the table; a table without a
    // stored key is never locked.
    return !m_ciphers.count(table) && readTeamKey(*this, table).has_value();
}

bool PgConnection::unlock(const QString& table, const QString& password) {
    const std::optional<StoredTeamKey> stored = readTeamKey(*this, table);
    if (!stored)
        return true;
    // A key sealed to members opens through the member's access; no wrapping key is kept then, so
    // encryptAlso rebuilds the members' key instead.
    if (sealedToMembers(*stored)) {
        std::unique_ptr<FieldCipher> cipher = openAsMember(*this, *stored, table, password);
        if (!cipher)
            return false;
        m_ciphers[table] = std::move(cipher);
        m_wrappings.erase(table);
        return true;
    }
    std::optional<SecretKey> wrapping;
    // On a null cipher unlock reports false; otherwise openTeamKey has also given the wrapping
    // key, kept for encryptAlso.
    std::unique_ptr<FieldCipher> cipher = openTeamKey(*stored, password, table, &wrapping);
    if (!cipher)
        return false;
    m_ciphers[table] = std::move(cipher);
    m_wrappings.insert_or_assign(table, std::move(*wrapping));
    return true;
}

void PgConnection::adoptCipher(const QString& table, std::shared_ptr<const FieldCipher> cipher) {
    m_ciphers[table] = std::move(cipher);
    m_wrappings.erase(table); // binding more columns asks for the key's password again
}

void PgConnection::encryptAlso(const QString& table, const QString& column, int limit) {
    const std::optional<StoredTeamKey> stored = readTeamKey(*this, table);
    const auto cipher = m_ciphers.find(table);
    const auto wrapping = m_wrappings.find(table);
    const bool members = stored && sealedToMembers(*stored);
    // Without a stored key, a cipher, or for a password key the wrapping key, the base class
    // decides.
    if (!stored || cipher == m_ciphers.end() || (!members && wrapping == m_wrappings.end()))
        return Connection::encryptAlso(table, column, limit); // refuses: the table is not unlocked
    requireCurrentKey(*this, table, *cipher->second);
    QMap<QString, int> columns = stored->columns;
    columns.insert(column, limit);
    // The stored key is rewritten with the new column list, sealed to members or wrapped again
    // with the kept wrapping key; a column already bound gets the new limit.
    writeTeamKey(*this, table,
                 members ? membersTeamKey(cipher->second->key(), table, columns)
                         : rebindTeamKey(*stored, cipher->second->key(), wrapping->second, table, columns));
    const QList<QString> names = columns.keys();
    // A copy of the key: stores that read with the old cipher keep it until they ask again.
    m_ciphers[table] = std::make_shared<FieldCipher>(SecretKey::copyOf(cipher->second->key()),
                                                     QSet<QString>(names.begin(), names.end()));
}

std::shared_ptr<const FieldCipher> PgConnection::cipher(const QString& table) const {
    const auto it = m_ciphers.find(table);
    return it == m_ciphers.end() ? nullptr : it->second;
}

std::shared_ptr<TableStore> PgConnection::openTable(const QString& name) {
    // hasTable settles the schema first, so the test and the message use the schema finally
    // chosen.
    if (!hasTable(name))
        throw EngineError(ErrTableMissing, QStringLiteral("Die Tabelle ist in der Datenbank nicht vorhanden (Tabelle "
                                                          "„%1“ im Schema „%2“ des Servers %3)")
                                               .arg(name, m_schema, m_address.host));
    if (isLocked(name))
        throw EngineError(ErrNotADatabase,
                          QStringLiteral("Die Einträge der Tabelle „%1“ sind verschlüsselt; sie öffnen sich nur mit "
                                         "dem Firmenkennwort")
                              .arg(name));
    return openPgTable(*this, name);
}

void PgConnection::execute(const QString& sql, const QVariantList& params) { run(sql, params); }

QVariant PgResult::value(int row, int col) const {
    if (isNull(row, col))
        return {};
    const Oid type = PQftype(m_r, col);
    // OIDs 20, 21 and 23 are int8, int2 and int4; everything else, numeric and boolean included,
    // stays text.
    const bool integer = type == 20 || type == 21 || type == 23; // int8, int2, int4
    return integer ? QVariant::fromValue<qint64>(this->integer(row, col)) : QVariant(text(row, col));
}

QList<QVariantList> PgConnection::query(const QString& sql, const QVariantList& params) {
    const PgResult r = run(sql, params);
    QList<QVariantList> rows;
    for (int i = 0; i < r.rows(); ++i) {
        QVariantList row;
        for (int c = 0; c < r.columns(); ++c)
            row << r.value(i, c);
        rows << row;
    }
    return rows;
}

namespace {

// The server's result as it came: libpq holds every value as text already.
class PgTextRows : public TextRows {
public:
    explicit PgTextRows(PgResult result) : m_result(std::move(result)) {}
    int rows() const override { return m_result.rows(); }
    int columns() const override { return m_result.columns(); }
    bool isNull(int row, int column) const override { return m_result.isNull(row, column); }
    // The view points into the PGresult, so it is valid only while this object lives.
    QByteArrayView text(int row, int column) const override {
        return {PQgetvalue(m_result.get(), row, column), PQgetlength(m_result.get(), row, column)};
    }

private:
    PgResult m_result;
};

} // namespace

std::unique_ptr<TextRows> PgConnection::queryTexts(const QString& sql) {
    return std::make_unique<PgTextRows>(run(sql));
}

void PgConnection::rollback() {
    // Only on a live session inside a transaction: run would otherwise reconnect, and a new
    // session has nothing to roll back.
    if (PQstatus(m_conn) == CONNECTION_OK && inTransaction())
        run(QStringLiteral("ROLLBACK"));
}

// The constructor throws when the address or the connection fails, so a returned connection is
// connected.
std::unique_ptr<Connection> openServer(const QString& uri) { return std::make_unique<PgConnection>(uri); }

} // namespace engine
