#pragma once

#include <QString>
#include <vector>

namespace engine {
class Database;
}

namespace suppliers {

// The record of who looked: each time a user shows or copies a secret of an
// entry, exports the passwords or brings an entry back, one line with when,
// who, on which computer, which entry and what. On a server the server writes
// time and role itself, through a function of the table's owner, and nobody
// but the owner may change or remove a line; in a file every user of the file
// could.
inline const QString accessTable = QStringLiteral("LieferantenZugriffe");

namespace access {
inline const QString passwordShown = QStringLiteral("Kennwort gezeigt");
inline const QString passwordCopied = QStringLiteral("Kennwort kopiert");
inline const QString userCopied = QStringLiteral("Benutzername kopiert");
inline const QString codeSecretShown = QStringLiteral("Geheimnis des Einmalcodes gezeigt");
inline const QString codeCopied = QStringLiteral("Einmalcode kopiert");
inline const QString loginTyped = QStringLiteral("Anmeldung eingetippt");
// A secret field of a kept version, by its caption: "Kennwort einer früheren Fassung gezeigt".
inline QString versionSecretShown(const QString& caption) {
    return QStringLiteral("%1 einer früheren Fassung gezeigt").arg(caption);
}
inline const QString historyPasswordsShown = QStringLiteral("Kennwörter des Verlaufs gezeigt");
inline const QString exportedWithPasswords = QStringLiteral("mit Kennwörtern exportiert");
inline const QString restored = QStringLiteral("wiederhergestellt");
} // namespace access

struct AccessRecord {
    qint64 number = 0;
    QString time; // UTC, ISO 8601
    QString user;
    QString computer;
    qint64 entry = 0; // 0: the whole table
    QString firma;    // the entry's company now; empty when it is gone
    QString what;
};

bool hasAccessLog(engine::Database& db);
// Inside the caller's transaction: the table, and on a server the owner's function and the guard that keep it.
void createAccessLog(engine::Database& db);
// One line for what this user does now with `entry` (0: the whole table). A
// table without the record (a server table its owner has not brought up yet)
// records nothing.
void recordAccess(engine::Database& db, qint64 entry, const QString& what);
// The newest `limit` lines, or those of one entry, newest first.
std::vector<AccessRecord> accessRecords(engine::Database& db, qint64 entry = -1, int limit = 50);
// The lines older than `days` days, and removing them (the owner's right on a server).
qint64 accessRecordsOlderThan(engine::Database& db, int days);
qint64 pruneAccessRecords(engine::Database& db, int days);

} // namespace suppliers
