/*
 * Writes a file under a hidden temporary name in its target's folder and gives it the target's
 * name only when publish is called. The constructor checks the target and its folder, creates the
 * temporary file with mkstemp and sets its mode. The caller writes to path(). publish flushes the
 * file, moves or links it into place and flushes the folder. Until publish has succeeded, the
 * destructor removes the temporary file and its "-journal" companion. Failures are thrown as
 * EngineError with a message naming the file.
 */
#include "PendingFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "EngineError.h"

namespace engine {

namespace {

QString systemError(int cause) { return QString::fromLocal8Bit(std::strerror(cause)); }

// Flushes a file or folder to the disk; throws with `shown` and the cause.
void syncToDisk(const QString& path, const QString& shown) {
    // A folder can be opened read-only too, which is how publish flushes the directory entry after
    // renaming.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        // errno is saved first because close could change it.
        const int cause = errno;
        if (fd >= 0)
            ::close(fd);
        throw EngineError(ErrIo, QStringLiteral("%1 kann nicht geschrieben werden: %2").arg(shown, systemError(cause)));
    }
    ::close(fd);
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
    // Keeping the temporary file in the same folder keeps rename on one file system. mkstemp
    // rewrites the XXXXXX in place, so the buffer is kept and decoded into m_path.
    QByteArray name =
        QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw EngineError(ErrFileNotFound,
                          QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(errno)));
    ::fchmod(fd, mode);
    ::close(fd);
    m_path = QFile::decodeName(name);
}

PendingFile::~PendingFile() {
    if (m_published)
        return;
    QFile::remove(m_path);
    QFile::remove(m_path + QStringLiteral("-journal"));
}

void PendingFile::publish(Publish how) {
    syncToDisk(m_path, m_what);
    const QByteArray from = QFile::encodeName(m_path);
    const QByteArray to = QFile::encodeName(m_target);
    if (how == Replace) {
        // rename replaces an existing target in one step.
        if (::rename(from.constData(), to.constData()) != 0)
            throw EngineError(ErrIo,
                              QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(errno)));
    } else if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
    } else {
        // link refuses an existing target with EEXIST, so KeepExisting never overwrites. On
        // success the temporary name is unlinked, leaving only the target's name.
        const int cause = errno;
        if (cause == EEXIST || QFileInfo::exists(m_target))
            throw EngineError(ErrInternal,
                              QStringLiteral("%1 ist inzwischen von anderer Seite angelegt worden; sie wurde nicht "
                                             "überschrieben")
                                  .arg(m_what));
        // A file system without hard links: rename, the target being checked absent just now.
        if (::rename(from.constData(), to.constData()) != 0)
            throw EngineError(ErrIo,
                              QStringLiteral("%1 kann nicht angelegt werden: %2").arg(m_what, systemError(errno)));
    }
    // Set before the folder is flushed: the file is already in place, so a failing flush leaves it
    // there and the destructor removes nothing.
    m_published = true;
    syncToDisk(QFileInfo(m_target).absolutePath(), m_what);
}

} // namespace engine
