#pragma once

#include <QProcess>
#include <QStringList>

// The companion tool run as the administrator runs it (ADMIN_TOOL names it
// in the test's build): its exit code and what it wrote to each stream.
struct AdminRun {
    int code = -1;
    QString out;
    QString err;
};

inline AdminRun runAdminTool(const QStringList& args, const QByteArray& input = {}) {
    QProcess p;
    p.start(QStringLiteral(ADMIN_TOOL), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
