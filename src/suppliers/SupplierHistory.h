#pragma once

#include <functional>

#include <QDateTime>
#include <QStringList>
#include <optional>
#include <vector>

#include "database/DbEngine.h"

namespace suppliers {

// One kept version of a supplier entry: its values before a change or a delete.
struct SupplierVersion {
    qint64 version = 0;
    qint64 id = 0;  // the entry's ID
    QString action; // "geändert" or "gelöscht"
    QDateTime time; // UTC
    QString user;
    QString host;
    QStringList values; // the fields other than ID, in the table's order

    // As the window and the admin tool show them: local time; user (computer).
    QString shownTime() const;
    QString shownAuthor() const;
};

QString restoredAction(qint64 newId);

// The restore that brought this version back before, if one did.
struct EarlierRestore {
    qint64 newId = 0;     // the entry it made
    SupplierVersion when; // the kept copy: its time, user and computer
};
std::optional<EarlierRestore> earlierRestore(engine::Database& db, qint64 version);

// The names of `SupplierVersion::values`.
QStringList versionFieldNames();

// The entry's values as stored now, in the versions' field order; none when it is gone.
std::optional<QStringList> storedValues(engine::Database& db, qint64 id);

// The versions of one entry, newest first; none while the file keeps no history yet.
std::vector<SupplierVersion> entryVersions(engine::Database& db, qint64 id);
// The newest versions of all entries, at most `count`.
std::vector<SupplierVersion> latestVersions(engine::Database& db, int count);
// Every kept version, oldest first.
std::vector<SupplierVersion> allVersions(engine::Database& db);
// One version by its number.
std::optional<SupplierVersion> findVersion(engine::Database& db, qint64 version);
// The last version of every entry that was deleted and is not back, newest first.
std::vector<SupplierVersion> deletedEntries(engine::Database& db);
// Brings a version back as a new entry; its new ID. Refuses an unknown
// version. The old ID keeps a version "zurückgeholt als <neue ID>".
qint64 restoreAsNewEntry(engine::Database& db, qint64 version);
// Keeps under the old ID that `version` came back as entry `newId` (the
// admin tool's restore, or the window's after its save): the entry no
// longer counts as deleted, and the same version is not restored twice unasked.
void keepRestored(engine::Database& db, qint64 version, qint64 newId);
// Inside the caller's transaction, before every entry is replaced: keeps each
// as deleted, making the history table first where there is none. How many.
qint64 keepAllAsDeleted(engine::Database& db);
// Whether any version is kept: then the entries' numbers are taken.
bool historyHasVersions(engine::Database& db);

// Removes the versions older than the given number of days; how many. It
// How many versions a prune of `days` would remove now.
qint64 versionsOlderThan(engine::Database& db, int days);
// goes through the history `step` versions at a time, each step a
// transaction of its own: others save in between, and a prune stopped
// half-way keeps the steps it finished. `afterStep` hears the count so far.
qint64 pruneHistory(engine::Database& db, int days, const std::function<void(qint64)>& afterStep = {}, int step = 1000);

} // namespace suppliers
