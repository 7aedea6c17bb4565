#pragma once

#include <QString>

// Where the admin tool's passwords come from: with --kennwort-stdin one line
// each from standard input, in the order they are needed (a script's way);
// otherwise typed on the terminal without echo.
class PasswordInput {
public:
    PasswordInput(bool fromStdin, bool allowWeak) : m_stdin(fromStdin), m_allowWeak(allowWeak) {}
    ~PasswordInput();
    PasswordInput(const PasswordInput&) = delete;
    PasswordInput& operator=(const PasswordInput&) = delete;
    // The lines come from this file instead of standard input (--kennwort-datei,
    // for cron jobs); refused unless only its owner, this user, may read it.
    void readFromFile(const QString& path);
    // True when the passwords come as lines (standard input or a file), not typed.
    bool fromStdin() const { return m_stdin; }
    // One password; throws when none can be read.
    QString read(const QString& prompt);
    // A new company password for the file or server `path`, never empty; on a
    // terminal typed twice. One that is easy to guess is refused, unless the
    // administrator insists (--schwach-erlauben), and then warned about.
    QString readNew(const QString& path, bool emptyMeansNone = false);
    // The key of a new file: a company password from standard input, or asked
    // on a terminal (an empty answer keeps the built-in key); without either,
    // the built-in key. A server's company password is set with passwd.
    QString newFileKey(const QString& path);

private:
    bool m_stdin;
    bool m_allowWeak;
    int m_fd = 0; // standard input, or the password file
};

// The key that opens the file: the built-in one, or its company password
// read from `input`. Throws with a German message when none does.
QString keyOpening(const QString& path, PasswordInput& input);

// What `passwd` reminds of: a password file (--kennwort-datei), as the
// unattended backup uses, still holds the old password.
QString passwordFileReminder(bool toBuiltIn);

#include <memory>

namespace engine {
class Database;
}

// The file or server at `path`, opened with the key or company password read
// from `input`; throws with a German message when it cannot be.
std::unique_ptr<engine::Database> openSupplierSource(const QString& path, PasswordInput& input, bool readOnly);

// Asks the company password of a server table whose fields are encrypted and
// opens it; throws with a German message when it is wrong (three tries on a
// terminal, one from standard input). Nothing is asked of a plain table.
// `opened`, when given, receives the password that opened it (the caller wipes it).
void unlockServer(engine::Database& db, PasswordInput& input, const QString& address, QString* opened = nullptr);
