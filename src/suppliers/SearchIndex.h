#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace engine {
class Database;
}

namespace suppliers {

// On a file, the search over every field answers from an index inside the (encrypted) file: every part of three
// letters of every field, folded as the list's order folds (SQLite's FTS5 with trigrams). Triggers in the file keep
// it current whoever writes: this program, an older one, the admin tool or the sqlcipher shell.
inline const QString searchIndexTable = QStringLiteral("LieferantenSuche");

// The file has the index (a server never has one: it cannot read what it would index).
bool hasSearchIndex(engine::Database& db);

// The fields the index holds, in the window's order: those the table has.
QStringList searchIndexFields(engine::Database& db);

// Removes the index and its triggers, where there are; a file as it was before the index.
void dropSearchIndex(engine::Database& db);

// Makes the index anew over every entry, with the triggers that keep it current, inside the caller's write
// transaction; `progress` hears how many entries of how many are in. False on a server.
bool createSearchIndex(engine::Database& db, const std::function<void(qint64 done, qint64 total)>& progress = {});

// Writes the index's triggers anew where they are not as this program writes them (a file from before the
// triggers that fold a row at once), inside the caller's write transaction; false when there was nothing to do.
bool rewriteSearchTriggers(engine::Database& db);

// The text as an FTS5 query for the index: the folded text as one phrase of trigrams, which finds it as a part
// of a field; empty where the index cannot answer (fewer than three letters).
QString searchIndexQuery(const QByteArray& folded);

} // namespace suppliers
