#include "database/DbEngine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>

#include "engine/EngineError.h"
#include "files/FileCheck.h"
#include "postgres/PgConnection.h"
#include "sqlite/LibSqlcipher.h"
#include "sqlite/SqliteConnection.h"
#include "sqlite/SqliteStatement.h"

namespace engine {

EngineUnavailable::EngineUnavailable(Kind kind, const QString& detail)
    : std::runtime_error(detail.toStdString()), m_kind(kind) {}

QString DbEngine::cipherVersion() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return {};
    }
    QString version;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA cipher_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return version;
}

DbEngine::DbEngine() {
    try {
        loadSqlcipher();
    } catch (const EngineError& e) {
        throw EngineUnavailable(EngineUnavailable::LibraryMissing, QString::fromUtf8(e.what()));
    }
    if (sqlite3_initialize() != SQLITE_OK)
        throw EngineUnavailable(EngineUnavailable::PlatformInit, QStringLiteral("sqlite3_initialize"));
    // A build against plain SQLite would write unencrypted files: refuse it.
    if (cipherVersion().isEmpty())
        throw EngineUnavailable(EngineUnavailable::Unusable, QStringLiteral("no cipher support"));
}

std::unique_ptr<Database> openDatabase(const QString& path, const QString& key, OpenOptions options) {
    if (isServerAddress(path))
        return std::make_unique<Database>(openServer(path), path);
    checkDatabaseFile(path);
    auto database =
        std::make_unique<Database>(std::make_unique<SqliteConnection>(path, key, options.readOnly, false), path);
    if (options.exclusive)
        database->execute(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
    return database;
}

std::unique_ptr<Database> createDatabase(const QString& path, const QString& key) {
    if (isServerAddress(path))
        return std::make_unique<Database>(openServer(path), path);
    const QFileInfo existing(path);
    checkFolderCanBeEntered(path); // before "missing": a folder that may not be entered looks missing
    const QFileInfo folder(existing.absolutePath());
    if (!folder.exists())
        throw EngineError(ErrFileNotFound, QStringLiteral("Die Datei '%1' kann nicht angelegt werden: den Ordner '%2' "
                                                          "gibt es nicht. Erst den Ordner anlegen (mit den Rechten für "
                                                          "das Team), dann noch einmal")
                                               .arg(path, folder.filePath()));
    if (!folder.isDir())
        throw EngineError(ErrFileNotFound, QStringLiteral("Die Datei '%1' kann nicht angelegt werden: '%2' ist kein "
                                                          "Ordner")
                                               .arg(path, folder.filePath()));
    // An empty file of our own (made with mkstemp for a copy) is filled; any other is never touched. Its
    // mode (owner and group only, which the journal takes too) is set through the opened file, never by a
    // name that someone might have turned into a link meanwhile.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0660);
    if (fd < 0 && errno != ELOOP && errno != EEXIST)
        throw EngineError(ErrFileNotFound, QStringLiteral("Die Datei '%1' kann nicht angelegt werden: %2")
                                               .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 0) {
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrInternal, QStringLiteral("Die Datei '%1' gibt es bereits").arg(path));
    }
    ::fchmod(fd, 0660);
    ::close(fd);
    auto connection = std::make_unique<SqliteConnection>(path, key, false, true);
    return std::make_unique<Database>(std::move(connection), path);
}

Database::Database(std::unique_ptr<Connection> connection, QString name)
    : m_connection(std::move(connection)), m_name(std::move(name)) {}

Database::~Database() { close(); }

void Database::close() { m_connection.reset(); }

Connection& Database::connection() const {
    if (!m_connection)
        throw EngineError(ErrInternal, QStringLiteral("Die Datenbank ist geschlossen"));
    return *m_connection;
}

bool Database::updatable() const { return m_connection && m_connection->updatable(); }

sqlite3* Database::handle() const {
    auto* file = dynamic_cast<SqliteConnection*>(m_connection.get());
    return file ? file->handle() : nullptr;
}

void Database::reopenFile(const QString& key) {
    auto* file = dynamic_cast<SqliteConnection*>(m_connection.get());
    if (!file)
        throw EngineError(ErrInternal, QStringLiteral("Eine Server-Datenbank hat keinen Dateischlüssel"));
    file->reopen(key);
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& name, int lockType) {
    return std::make_unique<Recordset>(connection().openTable(name),
                                       lockType == dbPessimistic ? dbPessimistic : dbOptimistic);
}

void Database::execute(const QString& sql, const QVariantList& params) { connection().execute(sql, params); }

QList<QVariantList> Database::query(const QString& sql, const QVariantList& params) {
    return connection().query(sql, params);
}

} // namespace engine
