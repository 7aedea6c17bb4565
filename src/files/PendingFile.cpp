/*
 * Writes a file under a hidden temporary name in the target's folder and publishes it under the
 * target's name. The constructor makes the file and records its device and inode; nameLeadsHere
 * compares a name's current identity with them, and requireStillOurs throws when the temporary
 * name no longer matches. publish flushes and checks, then links or exchanges the name and flushes
 * the folder; the destructor removes an unpublished file and its journal.
 */
#include "files/PendingFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/EngineError.h"

namespace engine {

namespace {

QString systemError(int cause) { return QString::fromLocal8Bit(std::strerror(cause)); }

struct Identity {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// What a name leads to now, without following a link.
Identity identityOf(const QByteArray& name) {
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return {};
    return {true, S_ISREG(st.st_mode), st.st_dev, st.st_ino};
}

// Flushes a folder to the disk; throws with `shown` and the cause.
void syncFolder(const QString& path, const QString& shown) {
    // O_NOFOLLOW refuses a folder that is a link, and fsync on the folder makes the new entry
    // durable.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int cause = errno;
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrIo, QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(shown, systemError(cause)));
    }
    ::close(fd);
}

// Swaps two names in one step; false where the file system cannot.
bool exchange(const QByteArray& a, const QByteArray& b) {
    return ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
}

} // namespace

PendingFile::PendingFile(const QString& target, mode_t mode, const QString& what)
    : m_target(target), m_what(QStringLiteral("%1 '%2'").arg(what, target)) {
    const QFileInfo info(target);
    if (info.isDir())
        throw EngineError(ErrFileNotFound, QStringLiteral("%1 ist ein Ordner, keine Datei").arg(m_what));
    if (!QFileInfo(info.absolutePath()).isDir())
        throw EngineError(ErrFileNotFound,
                          QStringLiteral("%1 kann nicht angelegt werden: den Ordner '%2' gibt es nicht")
                              .arg(m_what, info.absolutePath()));
    // The file sits in the same folder as the target, so link and rename stay on one file system;
    // mkostemp replaces the six X and creates the file exclusively.
    QByteArray name =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    m_fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (m_fd < 0)
        throw EngineError(ErrFileNotFound,
                          QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(errno)));
    struct stat st {};
    ::fstat(m_fd, &st);
    m_device = st.st_dev;
    m_inode = st.st_ino;
    ::fchmod(m_fd, mode);
    m_path = QFile::decodeName(name);
}

PendingFile::~PendingFile() {
    if (!m_published) {
        // Only what is still ours: a name someone else filled stays theirs.
        if (nameLeadsHere(m_path))
            ::unlink(QFile::encodeName(m_path).constData());
        // SQLite may leave a rollback journal beside the file; it is removed only while it is a
        // regular file.
        const QByteArray journal = QFile::encodeName(m_path + QStringLiteral("-journal"));
        if (identityOf(journal).regular)
            ::unlink(journal.constData());
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

void PendingFile::setOwners(uid_t uid, gid_t gid) {
    // Falls back to changing only the group when the owner cannot be set.
    if (::fchown(m_fd, uid, gid) != 0 && ::fchown(m_fd, uid_t(-1), gid) != 0) {
        // Not allowed to give it the owners: it stays ours, with the mode asked for.
    }
}

void PendingFile::setMode(mode_t mode) { ::fchmod(m_fd, mode); }

bool PendingFile::nameLeadsHere(const QString& name) const {
    const Identity now = identityOf(QFile::encodeName(name));
    return now.regular && now.device == m_device && now.inode == m_inode;
}

void PendingFile::requireStillOurs() const {
    if (!nameLeadsHere(m_path))
        throw EngineError(ErrIo,
                          QStringLiteral("%1 wurde nicht veröffentlicht: ihre vorläufige Datei '%2' ist während des "
                                         "Schreibens von anderer Seite ersetzt oder verschoben worden. Das Ziel ist "
                                         "unverändert; wer im Ordner schreiben darf, sollte geprüft werden")
                              .arg(m_what, m_path));
}

void PendingFile::publish(Publish how) {
    // The data is on the disk before any name can lead to it.
    if (::fsync(m_fd) != 0)
        throw EngineError(ErrIo,
                          QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(m_what, systemError(errno)));
    requireStillOurs();
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    const Identity before = identityOf(to);
    if (how == KeepExisting || !before.exists) {
        // A new name for this very file, taken from its descriptor, never over anything.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        int linked = ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, to.constData(), AT_SYMLINK_FOLLOW);
        if (linked != 0 && errno == ENOENT) { // no /proc: by name, checked just before
            requireStillOurs();
            linked = ::link(from.constData(), to.constData());
        }
        if (linked != 0) {
            const int cause = errno;
            if (cause == EEXIST)
                throw EngineError(ErrInternal,
                                  QStringLiteral("%1 ist inzwischen von anderer Seite angelegt worden; sie wurde nicht "
                                                 "überschrieben")
                                      .arg(m_what));
            throw EngineError(ErrIo,
                              QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(cause)));
        }
        // The file now has two names; the temporary one goes only while it still leads here.
        if (nameLeadsHere(m_path))
            ::unlink(from.constData());
    } else {
        // The target and this file change names in one step; the target's old
        // file is kept until the name is seen to lead here, else it is put back.
        if (!exchange(from, to)) {
            requireStillOurs();
            // Without an exchange, rename replaces the target in one step, and the old file is
            // gone.
            if (::rename(from.constData(), to.constData()) != 0)
                throw EngineError(ErrIo,
                                  QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(errno)));
        } else {
            // After the exchange the target should be this file; if it is not, swapping again
            // restores both names.
            if (!nameLeadsHere(m_target)) {
                exchange(from, to);
                requireStillOurs();
                throw EngineError(ErrIo, QStringLiteral("%1 wurde nicht veröffentlicht: ihr Name ist beim Ersetzen "
                                                        "von anderer Seite verändert worden; das Ziel ist unverändert")
                                             .arg(m_what));
            }
            // The temporary name now holds the target's old file; it is removed only when its
            // device and inode match what the target had before.
            const Identity old = identityOf(from);
            if (old.device == before.device && old.inode == before.inode)
                ::unlink(from.constData());
        }
    }
    // Set before the folder flush, so the destructor leaves the names alone even when that flush
    // throws.
    m_published = true;
    syncFolder(QFileInfo(m_target).absolutePath(), m_what);
}

} // namespace engine
