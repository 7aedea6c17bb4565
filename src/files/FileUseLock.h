#pragma once

#include <QString>

namespace engine {

// Tells other programs that this one works in a database file: a lock on the
// small companion file "NAME-lock" beside it. Programs hold it shared while
// they have the file open; changing the file's key or format takes it
// exclusively, so it never happens under a colleague.
//
// The locks are open file description locks (F_OFD_SETLK): POSIX byte-range
// locks that also work on network folders, tied to their own descriptor, so
// closing another descriptor of the file (SQLite's) does not drop them, and
// closing this one leaves SQLite's own locks alone: they sit on another file.
class FileUseLock {
public:
    enum Mode { Shared, Exclusive };
    // Shared: waits a few seconds while someone holds it exclusively, then
    // throws; where the companion file cannot be made (a read-only folder)
    // nothing is held, since nobody can change the key there either.
    // Exclusive: throws at once while anyone else holds it.
    FileUseLock(const QString& databasePath, Mode mode);
    ~FileUseLock();
    FileUseLock(const FileUseLock&) = delete;
    FileUseLock& operator=(const FileUseLock&) = delete;

    bool held() const { return m_fd >= 0; }

    // The companion file's name.
    static QString companionPath(const QString& databasePath);
    // Removes the companion of a file nobody has open (a backup copy just
    // checked), so it leaves nothing beside it.
    static void removeCompanionIfUnused(const QString& databasePath);

private:
    int m_fd = -1;
};

} // namespace engine
