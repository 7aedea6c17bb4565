#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <csignal>
#include <optional>

#include "OwnServer.h"
#include "TestDb.h"
#include "database/DbEngine.h"
#include "engine/EngineError.h"

// The tests' server for one test: a server of the test's own when the test
// stops it, the shared one otherwise; the shared one is the tests' again after.
class ServerToStop {
public:
    explicit ServerToStop(bool stops) : m_shared(qgetenv("LIEFERANTEN_TEST_PG")) {
        if (!stops)
            return;
        own.emplace();
        qputenv("LIEFERANTEN_TEST_PG", own->address().toUtf8());
    }
    ~ServerToStop() { qputenv("LIEFERANTEN_TEST_PG", m_shared); }
    ServerToStop(const ServerToStop&) = delete;
    ServerToStop& operator=(const ServerToStop&) = delete;
    bool started() const { return !own || own->address().startsWith("postgresql://"); }
    std::optional<OutageServer> own;

private:
    QByteArray m_shared;
};

// Stops the admin tool `tool` while it writes rows on the server of `db`:
// with kill -9, or, when `server` is given, by halting the server until the
// tool has given up (then it runs again). False when the tool never wrote or
// ended by itself first.
inline bool stopHalfWay(QProcess& tool, const TestDb& db, std::optional<OutageServer>& server) {
    {
        auto watcher = db.connect();
        const QString writing = "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE application_name LIKE "
                                "'Lieferanten@%' AND query LIKE 'UPDATE%' AND pid <> pg_catalog.pg_backend_pid()";
        QElapsedTimer waited;
        waited.start();
        while (watcher->query(writing).value(0).value(0).toInt() == 0 && waited.elapsed() < 60000 &&
               !tool.waitForFinished(1)) {
        }
        if (tool.state() != QProcess::Running)
            return false;
    }
    if (server) {
        server->halt();
        tool.waitForFinished(60000);
        server->resume();
        // After an immediate stop the server recovers first; on a busy machine that outlasts the start's wait.
        QElapsedTimer recovering;
        recovering.start();
        for (;;) {
            try {
                db.connect();
                break;
            } catch (const engine::EngineError&) {
                if (recovering.elapsed() > 60000)
                    return false;
                if (recovering.elapsed() > 10000 && recovering.elapsed() % 10000 < 100)
                    server->resume(); // the start gave up while it recovered: once more
                QThread::msleep(100);
            }
        }
        return tool.state() == QProcess::NotRunning && tool.exitCode() != 0;
    }
    ::kill(pid_t(tool.processId()), SIGKILL);
    tool.waitForFinished(60000);
    return true;
}
