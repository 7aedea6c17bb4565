#pragma once

#include <QString>

// Where the admin tool's passwords come from: with --kennwort-stdin one line
// each from standard input, in the order they are needed (a script's way);
// otherwise typed on the terminal without echo.
class PasswordInput {
public:
    explicit PasswordInput(bool fromStdin) : m_stdin(fromStdin) {}
    bool fromStdin() const { return m_stdin; }
    // One password; throws when none can be read.
    QString read(const QString& prompt);
    // A new company password, never empty; on a terminal typed twice.
    QString readNew();

private:
    bool m_stdin;
};

// The key that opens the file: the built-in one, or its company password
// read from `input`. Throws with a German message when none does.
QString keyOpening(const QString& path, PasswordInput& input);

// The built-in key.
QString builtInKey();
