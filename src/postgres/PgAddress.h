#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace engine {

// A server address as the program connects with it: what the address says,
// plus what the program insists on. The server is checked (TLS with
// verify-full) unless the address names another mode, and every session's
// search_path is pinned to pg_catalog and the tables' schema from its first
// statement on, so nothing another role planted runs in ours.
struct ServerAddress {
    std::vector<std::pair<QByteArray, QByteArray>> settings; // for PQconnectdbParams
    QString schema;                                          // where the tables are looked for
    bool schemaNamed = false;                                // the address named it (options=-csearch_path=...)
    QString sslMode;                                         // the mode used
    QString host;                                            // as the user may see it: host[:port]
    bool hasPassword = false;
    bool local = false; // a Unix socket on this computer: no TLS there

    bool checksServer() const;
};

// The schema a new supplier database gets when the address names none.
inline const QString defaultSchema = QStringLiteral("lieferanten");

// For an address that names no schema: the table whose place tells where a
// database from before the tables had a schema of their own lies.
inline const QString earlierMainTable = QStringLiteral("Lieferanten");

// Throws the engine's error for an address libpq cannot read.
ServerAddress parseServerAddress(const QString& uri);

// Empty when the server is checked; else the warning a user sees once.
QString weakTransportWarning(const ServerAddress& address);

// Before any byte goes to the server: a check of the server needs the
// certificate of the authority (CA) that signed its certificate. Throws the
// engine's error naming what the administrator does when it is missing.
void requireAuthorityCertificate(const ServerAddress& address);

// "pg_catalog, "schema"" as a search_path value.
QString pinnedSearchPath(const QString& schema);

} // namespace engine
