/*
 * Lists the local processes that hold any of the given files open, by matching the device and
 * inode behind each entry of /proc/PID/fd, and describes each one with its command name, owner and
 * PID.
 */
#include "files/FileHolders.h"

#include <QDir>
#include <QFile>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace engine {

namespace {

QString userName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

} // namespace

QStringList processesHolding(const QStringList& paths) {
    // Files are matched by identity, so a path reached through another name or a link still
    // counts.
    std::set<std::pair<dev_t, ino_t>> files;
    for (const QString& path : paths) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) == 0)
            files.insert({st.st_dev, st.st_ino});
    }
    QStringList holders;
    if (files.empty())
        return holders;
    const QString self = QString::number(::getpid());
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        if (pid == self)
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        bool holds = false;
        // Each entry is a link to an open file, and stat follows it; a process whose fd folder
        // cannot be read lists nothing and is skipped.
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
            struct stat st {};
            if (::stat(QFile::encodeName(fds + u'/' + fd).constData(), &st) == 0 &&
                files.count({st.st_dev, st.st_ino}) > 0) {
                holds = true;
                break;
            }
        }
        if (!holds)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        const QString name =
            comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QStringLiteral("?");
        struct stat owner {};
        // The /proc/PID folder belongs to the process's user; an unknown user ID is shown as its
        // number.
        const QString user = ::stat(QFile::encodeName(QStringLiteral("/proc/") + pid).constData(), &owner) == 0
                                 ? userName(owner.st_uid)
                                 : QStringLiteral("?");
        holders << QStringLiteral("%1 (Benutzer %2, Prozess %3)").arg(name, user, pid);
    }
    return holders;
}

} // namespace engine
