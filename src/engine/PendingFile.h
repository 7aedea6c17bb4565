#pragma once

#include <QString>
#include <sys/types.h>

namespace engine {

// A file written under a temporary name beside its target and published under
// the target's name only when complete. The temporary file is made with
// mkstemp (a new file of our own: a link planted under a guessed name is never
// followed), and a file that is not published is removed with its journal.
class PendingFile {
public:
    // `what` names the target in messages ("Die Sicherung", "Die Zieldatei").
    PendingFile(const QString& target, mode_t mode, const QString& what);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const QString& path() const { return m_path; }

    enum Publish {
        Replace,      // over a file of the target's name (rename)
        KeepExisting, // never over a file that appeared meanwhile (link)
    };
    // Flushes the file to the disk, gives it the target's name and flushes the
    // folder, so neither a crash nor a power cut publishes a half-written file.
    void publish(Publish how);

private:
    QString m_target;
    QString m_path;
    QString m_what;
    bool m_published = false;
};

} // namespace engine
