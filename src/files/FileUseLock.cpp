#include "files/FileUseLock.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/EngineError.h"
#include "files/FileHolders.h"

namespace engine {

namespace {

bool lock(int fd, short type) {
    struct flock region {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &region) == 0;
}

QString ownerName(uid_t uid) {
    const passwd* pw = ::getpwuid(uid);
    return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

// What is wrong with a lock file that someone other than those who may write
// the database could hold or change: empty when it is sound. A lock file is
// made with the database's own mode, so its owner may differ (the colleague
// who opened the file first) as long as the database's group may write it too.
QString unsoundLock(const struct stat& lock, const struct stat* database) {
    if (S_ISLNK(lock.st_mode))
        return QStringLiteral("sie ist ein Verweis (Link) auf eine andere Datei");
    if (!S_ISREG(lock.st_mode))
        return QStringLiteral("sie ist keine gewöhnliche Datei");
    if (!database)
        return {};
    if ((lock.st_mode & S_IWOTH) && !(database->st_mode & S_IWOTH))
        return QStringLiteral("jeder Benutzer darf sie ändern, die Datenbank aber nicht");
    const bool groupShares =
        (database->st_mode & S_IWGRP) && (lock.st_mode & S_IWGRP) && lock.st_gid == database->st_gid;
    if (lock.st_uid != database->st_uid && lock.st_uid != 0 && !groupShares)
        return QStringLiteral("sie gehört „%1“, nicht dem Eigentümer der Datenbank, und die Gruppe der Datenbank "
                              "darf sie nicht ändern")
            .arg(ownerName(lock.st_uid));
    return {};
}

[[noreturn]] void refuseLock(const QString& databasePath, const QString& lockPath, const QString& why) {
    throw EngineError(ErrIo, QStringLiteral("Die Datei '%1' wird nicht geöffnet: ihrer Sperrdatei „%2“ ist nicht zu "
                                            "trauen, %3. Der Administrator entfernt sie; das Programm legt sie "
                                            "richtig neu an")
                                 .arg(databasePath, lockPath, why));
}

// The companion file opened, its owner and kind checked before and after; -1 where it cannot be made and
// `mode` is shared (nothing to hold then).
int openCompanion(const QString& databasePath, const QString& lockPath, FileUseLock::Mode mode) {
    const QByteArray path = QFile::encodeName(lockPath);
    // Those who may write the database may write its companion too.
    struct stat database {};
    const bool haveDatabase = ::stat(QFile::encodeName(databasePath).constData(), &database) == 0;
    struct stat existing {};
    if (::lstat(path.constData(), &existing) == 0) {
        const QString why = unsoundLock(existing, haveDatabase ? &database : nullptr);
        if (!why.isEmpty())
            refuseLock(databasePath, lockPath, why);
    }
    // Never blocks, whatever stands there now; checked again through the descriptor.
    const mode_t fileMode = haveDatabase ? (database.st_mode & 0666) : 0660;
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, fileMode);
    const bool writable = fd >= 0;
    if (fd < 0 && mode == FileUseLock::Shared)
        fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno == ELOOP)
        refuseLock(databasePath, lockPath, QStringLiteral("sie ist ein Verweis (Link)"));
    if (fd >= 0) {
        struct stat opened {};
        const QString why = ::fstat(fd, &opened) != 0 ? QStringLiteral("sie lässt sich nicht prüfen")
                                                      : unsoundLock(opened, haveDatabase ? &database : nullptr);
        if (!why.isEmpty()) {
            ::close(fd);
            refuseLock(databasePath, lockPath, why);
        }
        if (writable && opened.st_uid == ::geteuid())
            ::fchmod(fd, fileMode); // not narrowed by the umask
    }
    if (fd < 0 && mode == FileUseLock::Exclusive)
        throw EngineError(ErrReadOnly, QStringLiteral("Die Datei '%1' lässt sich nicht sperren: neben ihr darf die "
                                                      "Sperrdatei „%2“ nicht angelegt werden")
                                           .arg(databasePath, lockPath));
    return fd;
}

// Takes the lock alone or throws at once, saying who holds the file where this computer can see it.
void holdExclusive(int fd, const QString& databasePath, const QString& lockPath) {
    if (lock(fd, F_WRLCK))
        return;
    const int cause = errno;
    ::close(fd);
    if (cause != EAGAIN && cause != EACCES)
        throw EngineError(ErrIo, QStringLiteral("Die Datei '%1' lässt sich nicht sperren: %2")
                                     .arg(databasePath, QString::fromLocal8Bit(std::strerror(cause))));
    const QStringList holders = processesHolding({databasePath, lockPath});
    const QString who =
        holders.isEmpty()
            ? QStringLiteral("Auf diesem Rechner ist kein solcher Prozess zu sehen: jemand arbeitet wohl von "
                             "einem anderen Rechner über die Freigabe in ihr")
            : QStringLiteral("Geöffnet haben sie hier: %1").arg(holders.join(QStringLiteral("; ")));
    throw EngineError(ErrLocked, QStringLiteral("Die Datei '%1' ist noch geöffnet: jemand arbeitet in ihr mit "
                                                "Lieferanten oder lieferanten-admin. %2. Bitte warten, bis "
                                                "alle das Programm geschlossen haben, und es dann erneut "
                                                "versuchen")
                                     .arg(databasePath, who));
}

// Takes the lock shared, waiting out a key change under way; false (and `fd` closed) on a file system
// without locks.
bool holdShared(int fd, const QString& databasePath) {
    // A key change under way takes seconds; a newly opened program waits for it.
    const QDeadlineTimer patience(10000);
    while (!lock(fd, F_RDLCK)) {
        if (errno != EAGAIN && errno != EACCES) { // a file system without locks: nothing to hold
            ::close(fd);
            return false;
        }
        if (patience.hasExpired()) {
            ::close(fd);
            throw EngineError(ErrLocked, QStringLiteral("Die Datei '%1' wird gerade umgeschlüsselt (neues Kennwort "
                                                        "oder neues Format). Bitte in einer Minute erneut versuchen")
                                             .arg(databasePath));
        }
        QThread::msleep(50);
    }
    return true;
}

} // namespace

QString FileUseLock::companionPath(const QString& databasePath) { return databasePath + QStringLiteral("-lock"); }

FileUseLock::FileUseLock(const QString& databasePath, Mode mode) {
    const QString lockPath = companionPath(databasePath);
    const int fd = openCompanion(databasePath, lockPath, mode);
    if (fd < 0)
        return;
    if (mode == Exclusive)
        holdExclusive(fd, databasePath, lockPath);
    else if (!holdShared(fd, databasePath))
        return;
    m_fd = fd;
}

void FileUseLock::removeCompanionIfUnused(const QString& databasePath) {
    const QByteArray path = QFile::encodeName(companionPath(databasePath));
    const int fd = ::open(path.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return;
    // Held by nobody, and still the file at that name: it goes.
    struct stat opened {};
    struct stat named {};
    if (lock(fd, F_WRLCK) && ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(path.constData());
    ::close(fd);
}

FileUseLock::~FileUseLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace engine
