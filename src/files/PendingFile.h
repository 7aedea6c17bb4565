#pragma once

#include <QString>
#include <sys/types.h>

namespace engine {

// A file written under a temporary name beside its target and published under
// the target's name only when complete. In a shared folder every member may
// rename any entry, so the temporary file is made once (mkstemp, a new file of
// our own), kept open and changed only through that descriptor (mode, owners,
// flush); before it is published its name must still lead to the same file
// (device and inode), and publishing never destroys the target: a replaced
// target is exchanged, and put back when the name led elsewhere. A file that
// is not published is removed, with its journal, if it is still ours.
class PendingFile {
public:
    // `what` names the target in messages ("Die Sicherung", "Die Zieldatei").
    PendingFile(const QString& target, mode_t mode, const QString& what);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // For SQLite, which opens by name (never through a link); checked again before publishing.
    const QString& path() const { return m_path; }
    // The open file itself, for writers that take a descriptor.
    int descriptor() const { return m_fd; }
    // The owners and mode the target is to have, set through the descriptor.
    void setOwners(uid_t uid, gid_t gid);
    void setMode(mode_t mode);

    enum Publish {
        Replace,      // over a file of the target's name
        KeepExisting, // never over a file that appeared meanwhile
    };
    // Flushes the file to the disk, gives it the target's name and flushes the
    // folder, so neither a crash nor a power cut publishes a half-written file.
    // Throws, leaving the target as it was, when the temporary name no longer
    // leads to this file.
    void publish(Publish how);

private:
    bool nameLeadsHere(const QString& name) const;
    void requireStillOurs() const;

    QString m_target;
    QString m_path;
    QString m_what;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_published = false;
};

} // namespace engine
