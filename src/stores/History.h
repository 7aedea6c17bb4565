#pragma once

#include <QString>
#include <vector>

#include "engine/Column.h"
#include "engine/Connection.h"
#include "engine/TableSql.h"

namespace engine {

// Every change of a table's rows keeps the row's version before it in a
// history table beside it ("Lieferanten" → "LieferantenVerlauf"), written in
// the same transaction as the change. Its columns: Version (numbered), the
// row's key under the key's name, Aktion ("geändert" or "gelöscht"), Zeit
// (UTC, ISO 8601), Benutzer and Rechner (who changed it, where), then every
// other column of the table as it was.
namespace history {

inline const QString changed = QStringLiteral("geändert");
inline const QString deleted = QStringLiteral("gelöscht");

QString tableName(const QString& table);
// The index that finds one entry's versions.
QString entryIndexName(const QString& table);

// The trigger that keeps the versions on a server, and the function the
// server restores a version with.
QString triggerName(const QString& table);
QString restoreFunctionName(const QString& table);

// The condition that picks the deletes, as a literal: a partial index of the
// deletes serves only queries that name it so.
QString deletedCondition(const SqlDialect& dialect);

// The statements that create the history table and its indexes, if missing:
// one finds an entry's versions, one holds only the deletes (saves do not
// write to it). On a server also the trigger that writes every version, as
// the table's owner, with the server's time and the user the server knows, and
// the function that brings a version back: a user cannot add, change or
// remove a version.
QStringList createStatements(const Connection& connection, const QString& table, const std::vector<Column>& columns);

// Whether the server keeps this table's versions itself.
bool keptByServer(Connection& connection, const QString& table);

// Where the program keeps versions itself (a file; a server keeps its own):
// INSERT … SELECT into the table's history of the key and the fields of the
// rows of `from` (the table itself or its history) that meet `condition`
// (none: every row), which may use parameter 5. Parameters 1 to 4: keptAs().
QString keepStatement(const SqlDialect& dialect, const QString& table, const QString& keyName, const QString& fields,
                      const QString& from, const QString& condition = {});
// The parameters 1 to 4 of a version kept now: the action, the time, this user and this computer.
QVariantList keptAs(const QString& action);
// keepStatement for the row of a table whose key is parameter 5, as stored now.
QString recordStatement(const SqlDialect& dialect, const QString& table, const std::vector<Column>& columns);

// Whether changes keep their history: always, but for a benchmark that compares saves without it.
bool keepingVersions();
void setKeepingVersionsForBenchmark(bool keep);

// The same, worked out by a server for what it writes itself: the time in
// UTC as a file keeps it, and the computer the program named in its
// application_name.
QString serverNowSql();
QString serverHostSql();

// The values of the meta columns for a change made now by this user on this computer.
QString nowUtc();
QString userName();
QString hostName();

} // namespace history

} // namespace engine
