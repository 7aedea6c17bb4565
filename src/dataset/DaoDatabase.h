#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "database/DbEngine.h"
#include "dataset/OpenAhead.h"

namespace dataset {

class DaoTable;

using EngineFactory = std::function<std::unique_ptr<engine::DbEngine>()>;
EngineFactory defaultEngineFactory();

// The database component: the connection to one database file.
class DaoDatabase {
public:
    // Brings the engine up as the component is created; an engine that
    // cannot come up ends the construction with a DatabaseError.
    explicit DaoDatabase(EngineFactory factory = defaultEngineFactory());
    ~DaoDatabase();
    DaoDatabase(const DaoDatabase&) = delete;
    DaoDatabase& operator=(const DaoDatabase&) = delete;

    // The file's key: the built-in one or a company password.
    QString databasePassword;
    bool exclusive = false;
    bool readOnly = false;
    bool smartOpen = true;
    // The folder searched when the path names no file; the executable's by default.
    QString programFolder;

    QString database() const { return m_database; }
    void setDatabase(const QString& path);
    bool connected() const { return m_connected; }
    void setConnected(bool on);

    engine::Database* handle() const { return m_db.get(); }
    // The next open takes this one's database when it is of the same file, key and options.
    void setOpenAhead(OpenAhead ahead) { m_ahead = std::move(ahead); }

private:
    friend class DaoTable;
    void open();
    void closeConnection();
    void setUpEngine();

    EngineFactory m_factory;
    std::unique_ptr<engine::DbEngine> m_engine;
    std::unique_ptr<engine::Database> m_db;
    std::vector<DaoTable*> m_tables;
    QString m_database;
    bool m_connected = false;
    OpenAhead m_ahead;
};

} // namespace dataset
