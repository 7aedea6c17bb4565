#include "dataset/DaoDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <utility>

#include "dataset/DaoTable.h"
#include "dataset/DatabaseError.h"
#include "files/FileCheck.h"

namespace dataset {

EngineFactory defaultEngineFactory() {
    return [] { return std::make_unique<engine::DbEngine>(); };
}

namespace {

std::unique_ptr<engine::DbEngine> createEngine(const EngineFactory& factory) {
    try {
        return factory();
    } catch (const engine::EngineUnavailable& e) {
        switch (e.kind()) {
        case engine::EngineUnavailable::LibraryMissing:
            throw DatabaseError(QStringLiteral("Cannot find DAO on your system!"));
        case engine::EngineUnavailable::Unusable:
            throw DatabaseError(QStringLiteral("You does not have Microsoft DAO installed ot it is an OLD Version!"));
        case engine::EngineUnavailable::PlatformInit:
            throw DatabaseError(QStringLiteral("Unable to init OLE objects!"));
        }
        throw;
    }
}

// The text after the last separator: the file-name part of a path.
QString fileNamePart(const QString& path) {
    int cut = path.lastIndexOf(QDir::separator());
#ifdef Q_OS_WIN
    cut = std::max({cut, int(path.lastIndexOf(u'/')), int(path.lastIndexOf(u':'))});
#endif
    return path.mid(cut + 1);
}

} // namespace

DaoDatabase::DaoDatabase(EngineFactory factory) : m_factory(std::move(factory)) { m_engine = createEngine(m_factory); }

DaoDatabase::~DaoDatabase() {
    closeConnection();
    // Tables may outlive the database (their owner tears down in its own
    // order): they must not reach back into freed memory.
    for (DaoTable* table : m_tables) {
        table->database = nullptr;
        table->m_registered = false;
    }
}

void DaoDatabase::setDatabase(const QString& path) {
    if (m_connected)
        throw DatabaseError(
            QStringLiteral("TKADaoDatabase.F_Set_Database: Cannot set Database while Database is connected!"));
    m_database = path;
}

void DaoDatabase::setConnected(bool on) {
    if (on == m_connected)
        return;
    if (on)
        open();
    else
        closeConnection();
}

void DaoDatabase::setUpEngine() {
    m_engine.reset();
    m_engine = createEngine(m_factory);
}

void DaoDatabase::open() {
    if (m_database.isEmpty())
        throw DatabaseError(QStringLiteral("TKADaoDatabase.F_Set_Active: Database property is not defined!"));
    // Whatever happens below, an open from ahead that is not taken is closed on the way out.
    OpenAhead ahead = std::exchange(m_ahead, {});
    setUpEngine();
    // A server address has no file to test or to look for in the program's folder.
    const bool server = engine::isServerAddress(m_database);
    const QString named = m_database;
    if (!server)
        engine::checkFolderCanBeEntered(named); // not a missing file: no look into the program's folder
    if (!server && smartOpen && !QFileInfo(m_database).isFile()) {
        const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
        m_database = QDir::toNativeSeparators(folder) + QDir::separator() + fileNamePart(m_database);
    }
    if (!server && !QFileInfo(m_database).isFile()) {
        if (QFileInfo(named).isDir())
            engine::checkDatabaseFile(named); // says that the settings name a folder
        throw DatabaseError(QStringLiteral("Cannot find Database:\r\n") + m_database);
    }
    const engine::OpenOptions options{.readOnly = readOnly, .exclusive = exclusive};
    m_db = ahead.take(m_database, databasePassword, options);
    if (!m_db)
        m_db = engine::openDatabase(m_database, databasePassword, options);
    m_connected = true;
}

void DaoDatabase::closeConnection() {
    if (!m_connected)
        return;
    for (DaoTable* table : m_tables) {
        try {
            table->close();
        } catch (...) {
            // A table that fails to close must not keep the connection open.
        }
    }
    m_db.reset();
    m_connected = false;
}

} // namespace dataset
