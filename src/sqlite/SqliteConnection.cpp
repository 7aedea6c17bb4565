#include "sqlite/SqliteConnection.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <functional>

#include "crypto/Secrets.h"
#include "engine/EngineError.h"
#include "engine/WaitNotice.h"
#include "files/FileCheck.h"
#include "sqlite/SqliteStore.h"
#include "sqlite/SqliteTextRows.h"
#include "sqlite/WaitFreeOpen.h"

namespace engine {

bool isServerAddress(const QString& path) {
    return path.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
           path.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

namespace {

// A FIFO under the name would hold SQLite's read-only open for ever; a
// link is never followed. Looked at without waiting and without following.
void requireRegularFile(const QString& path, const QByteArray& file) {
    const int fd = ::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return; // missing or not readable: SQLite says so in its own way
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!regular)
        throw EngineError(ErrFileNotFound, unreadableFileMessage(path, QStringLiteral("das ist keine gewöhnliche "
                                                                                      "Datei")));
}

} // namespace

SqliteConnection::SqliteConnection(const QString& path, const QString& key, bool readOnly, bool create,
                                   bool announceUse, FileFormat newFormat) {
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | (create ? SQLITE_OPEN_CREATE : 0) |
                      SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    const QByteArray file = QFile::encodeName(path);
    m_path = path;
    m_flags = flags & ~SQLITE_OPEN_CREATE;
    refuseFifosInSqliteOpens(); // the check below cannot hold off a swap just after it
    if (!create)
        requireRegularFile(path, file);
    if (announceUse && !create) // nobody else knows a file that is being made
        m_useLock = std::make_unique<FileUseLock>(path, FileUseLock::Shared);
    QByteArray k = key.toUtf8();
    const auto forget = qScopeGuard([&k] { wipeSecret(k); });
    try {
        // The format is found out once, here; a new file has the one asked for.
        if (create ? tryOpen(file, flags, k, newFormat) : openInEitherFormat(file, flags, k)) {
            m_keyStatements = std::make_shared<KeyStatements>(m_db);
            return;
        }
        throw EngineError(ErrNotADatabase,
                          unreadableFileMessage(path, QStringLiteral("sie ist keine Lieferanten-Datenbank, "
                                                                     "beschädigt, oder sie hat ein anderes "
                                                                     "Kennwort")));
    } catch (const EngineError& e) {
        if (create || e.number() != ErrDamaged)
            throw;
        throw EngineError(e.number(), unreadableFileMessage(path, QStringLiteral("sie ist beschädigt")));
    }
}

bool SqliteConnection::openInEitherFormat(const QByteArray& file, int flags, const QByteArray& key) {
    const FileFormat first = likelyFormat(QFile::decodeName(file));
    const FileFormat second = first == FileFormat::Current ? FileFormat::Earlier : FileFormat::Current;
    return tryOpen(file, flags, key, first) || tryOpen(file, flags, key, second);
}

bool SqliteConnection::tryOpen(const QByteArray& file, int flags, const QByteArray& key, FileFormat format) {
    const int rc = sqlite3_open_v2(file.constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(m_db);
        m_db = nullptr;
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            throw EngineError(ErrFileNotFound,
                              QStringLiteral("Die Datei '%1' kann nicht geöffnet werden").arg(QFile::decodeName(file)));
        throwSqlite(nullptr, rc);
    }
    try {
        applyKey(m_db, key, format);
        // Another user's write lock is waited for a few seconds, never for ever.
        sqlite3_busy_handler(m_db, &waitForLock, nullptr);
        // A wrong key shows only at the first read; so does a damaged or foreign file.
        query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        m_format = format;
        return true;
    } catch (const EngineError& e) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        if (e.number() != ErrNotADatabase && e.number() != ErrKeyChanged)
            throw;
        return false;
    }
}

SqliteConnection::~SqliteConnection() {
    m_kept.clear();
    m_keyStatements.reset();
    sqlite3_close_v2(m_db);
}

void SqliteConnection::begin() {
    // A file replaced under this program (by another computer that wrote it anew) would take no write any more:
    // they would go to the old file, which nobody sees.
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved)
        throw EngineError(ErrKeyChanged, keyChangedMessage());
    Connection::begin();
}

void SqliteConnection::reopen(const QString& key) {
    QByteArray k = key.toUtf8();
    const auto forget = qScopeGuard([&k] { wipeSecret(k); });
    sqlite3* old = m_db;
    m_db = nullptr;
    if (!openInEitherFormat(QFile::encodeName(m_path), m_flags, k)) {
        m_db = old;
        throw EngineError(ErrNotADatabase, unreadableFileMessage(m_path, QStringLiteral("das Kennwort ist falsch")));
    }
    // Closed once the statements prepared on it are finalized.
    m_kept.clear();
    m_keyStatements->m_kept.clear();
    m_keyStatements->m_db = m_db;
    sqlite3_close_v2(old);
    ++m_opening;
}

Statement SqliteConnection::KeyStatements::take(const QByteArray& sql) {
    const auto it = std::find_if(m_kept.begin(), m_kept.end(), [&sql](const auto& k) { return k.first == sql; });
    if (it == m_kept.end())
        return {};
    Statement st = std::move(it->second);
    m_kept.erase(it);
    return st;
}

void SqliteConnection::KeyStatements::giveBack(const QByteArray& sql, Statement statement) {
    if (!statement.valid() || statement.db() != m_db)
        return;
    statement.reset(); // and with it the file's read lock
    m_kept.erase(std::remove_if(m_kept.begin(), m_kept.end(), [&sql](const auto& k) { return k.first == sql; }),
                 m_kept.end());
    if (m_kept.size() >= 4) // a list or two, each in one order or another
        m_kept.erase(m_kept.begin());
    m_kept.emplace_back(sql, std::move(statement));
}

bool SqliteConnection::updatable() const { return sqlite3_db_readonly(m_db, "main") == 0; }

std::shared_ptr<TableStore> SqliteConnection::openTable(const QString& name) { return openSqliteTable(*this, name); }

namespace {

Statement prepared(sqlite3* db, const QString& sql, const QVariantList& params) {
    Statement st(db, sql.toUtf8().constData());
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    return st;
}

} // namespace

void SqliteConnection::execute(const QString& sql, const QVariantList& params) {
    if (params.isEmpty()) {
        char* error = nullptr;
        const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
        const QString detail = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        if (rc != SQLITE_OK) {
            if ((rc & 0xff) == SQLITE_ERROR)
                throw EngineError(ErrInternal,
                                  QStringLiteral("Die Datenbankanweisung ist fehlgeschlagen: %1").arg(detail));
            throwSqlite(m_db, rc);
        }
        return;
    }
    withStatement(sql, params, [](Statement& st) {
        while (st.step()) {
        }
    });
}

QList<QVariantList> SqliteConnection::query(const QString& sql, const QVariantList& params) {
    QList<QVariantList> rows;
    const auto read = [&rows](Statement& st) {
        while (st.step()) {
            QVariantList row;
            for (int i = 0; i < st.columnCount(); ++i)
                row << st.column(i);
            rows << row;
        }
    };
    if (params.isEmpty()) {
        Statement st = prepared(m_db, sql, params);
        read(st);
    } else {
        withStatement(sql, params, read);
    }
    return rows;
}

void SqliteConnection::withStatement(const QString& sql, const QVariantList& params,
                                     const std::function<void(Statement&)>& use) {
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&sql](const Kept& k) { return k.sql == sql; });
    if (kept != m_kept.end() && kept->inUse) {
        Statement st = prepared(m_db, sql, params);
        use(st);
        return;
    }
    if (kept == m_kept.end()) {
        if (m_kept.size() >= 16) {
            // The oldest not running goes; never one that runs further out.
            const auto idle = std::find_if(m_kept.begin(), m_kept.end(), [](const Kept& k) { return !k.inUse; });
            if (idle == m_kept.end()) {
                Statement st = prepared(m_db, sql, params);
                use(st);
                return;
            }
            m_kept.erase(idle);
        }
        m_kept.push_back({sql, std::make_unique<Statement>(prepared(m_db, sql, {})), false});
        kept = m_kept.end() - 1;
    }
    Statement& st = *kept->statement; // on the heap: stays where it is while the list changes
    kept->inUse = true;
    // Reset whatever happens: a statement left running would hold the file's lock; its values are cleared.
    const auto done = qScopeGuard([this, &st] {
        st.reset();
        for (Kept& k : m_kept)
            if (k.statement.get() == &st)
                k.inUse = false;
    });
    for (int i = 0; i < params.size(); ++i)
        st.bind(i + 1, params[i]);
    use(st);
}

std::unique_ptr<TextRows> SqliteConnection::queryTexts(const QString& sql) { return sqliteTextRows(m_db, sql); }

void SqliteConnection::setWaitForLocks(bool wait) {
    sqlite3_busy_handler(m_db, wait ? &waitForLock : nullptr, nullptr);
}

bool SqliteConnection::othersChanged() {
    // SQLite counts the commits of other connections to the file; this connection's own do not count.
    const qint64 now = query(QStringLiteral("PRAGMA data_version")).value(0).value(0).toLongLong();
    const bool changed = m_dataVersion && *m_dataVersion != now;
    m_dataVersion = now;
    return changed;
}

} // namespace engine
