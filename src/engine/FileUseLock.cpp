/*
 * Coordinates use of a database through a companion "-lock" file, locking its first byte with
 * open-file-description locks. Shared takes a read lock, waiting up to ten seconds while someone
 * holds it exclusively; Exclusive takes a write lock at once or throws, so it succeeds only while
 * nobody holds it shared. The lock lasts as long as m_fd stays open, and the destructor closes it.
 */
#include "FileUseLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineError.h"

namespace engine {

namespace {

bool lock(int fd, short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    // F_OFD_SETLK does not wait, and its lock belongs to this open descriptor, so two FileUseLocks
    // in one process also conflict.
    return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

} // namespace

QString FileUseLock::companionPath(const QString& databasePath) { return databasePath + QStringLiteral("-lock"); }

FileUseLock::FileUseLock(const QString& databasePath, Mode mode) {
    const QByteArray path = QFile::encodeName(companionPath(databasePath));
    // Those who may write the database may write its companion too.
    struct stat database {};
    const mode_t fileMode =
        ::stat(QFile::encodeName(databasePath).constData(), &database) == 0 ? (database.st_mode & 0666) : 0660;
    // O_NOFOLLOW refuses a symbolic link placed at the lock path.
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode);
    if (fd >= 0)
        ::fchmod(fd, fileMode); // not narrowed by the umask
    else if (mode == Shared)
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A shared user who cannot open the companion at all goes on without a lock.
        if (mode == Shared)
            return;
        throw EngineError(ErrReadOnly,
                          QStringLiteral("Die Datei '%1' lässt sich nicht sperren: neben ihr darf die Sperrdatei "
                                         "„%2“ nicht angelegt werden")
                              .arg(databasePath, companionPath(databasePath)));
    }
    if (mode == Exclusive) {
        if (!lock(fd, F_WRLCK)) {
            const int cause = errno;
            ::close(fd);
            // EAGAIN or EACCES means another holder; any other cause is reported as an I/O error.
            if (cause != EAGAIN && cause != EACCES)
                throw EngineError(ErrIo, QStringLiteral("Die Datei '%1' lässt sich nicht sperren: %2")
                                             .arg(databasePath, QString::fromLocal8Bit(std::strerror(cause))));
            throw EngineError(ErrLocked, QStringLiteral("Die Datei '%1' ist noch geöffnet: jemand arbeitet in ihr mit "
                                                        "Lieferanten oder lieferanten-admin. Bitte warten, bis alle "
                                                        "das Programm geschlossen haben, und es dann erneut versuchen")
                                             .arg(databasePath));
        }
        m_fd = fd;
        return;
    }
    // A key change under way takes seconds; a newly opened program waits for it.
    const QDeadlineTimer patience(10000);
    while (!lock(fd, F_RDLCK)) {
        // errno is read straight after the failed fcntl; any other cause means a file system
        // without locks, and the user goes on without one.
        if (errno != EAGAIN && errno != EACCES) { // a file system without locks: nothing to hold
            ::close(fd);
            // The descriptor is closed and not kept, so no lock is held.
            return;
        }
        if (patience.hasExpired()) {
            ::close(fd);
            throw EngineError(ErrLocked, QStringLiteral("Die Datei '%1' wird gerade umgeschlüsselt (neues Kennwort "
                                                        "oder neues Format). Bitte in einer Minute erneut versuchen")
                                             .arg(databasePath));
        }
        // Retries every 50 ms, about 200 tries before the ten seconds run out.
        QThread::msleep(50);
    }
    m_fd = fd;
}

FileUseLock::~FileUseLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace engine
