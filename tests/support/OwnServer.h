#pragma once

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// PG_SCRIPT: the test server script, defined for the tests that include this.
// A PostgreSQL server of a test's own, which the test may stop and start again.
class OutageServer {
public:
    OutageServer() {
        // The server runs as the postgres user, who must reach its folder.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ReadOther);
        m_address = script({"start", m_dir.path() + "/pg"}).trimmed();
    }
    ~OutageServer() { script({"stop", m_dir.path() + "/pg"}); }
    QString address() const { return m_address; }
    // The tests' server from here on, in server mode.
    void useForTests() const {
        qputenv("LIEFERANTEN_TEST_PG", m_address.toUtf8());
        qputenv("LIEFERANTEN_TEST_BACKEND", "server");
    }
    void halt() { script({"halt", m_dir.path() + "/pg"}); }
    void resume() { script({"resume", m_dir.path() + "/pg"}); }

private:
    static QString script(const QStringList& args) {
        QProcess p;
        p.start("bash", QStringList{QStringLiteral(PG_SCRIPT)} + args);
        p.waitForFinished(120000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    QTemporaryDir m_dir;
    QString m_address;
};
