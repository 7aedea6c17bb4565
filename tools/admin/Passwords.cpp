#include "Passwords.h"

#include <QTextStream>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "FileCheck.h"
#include "FileMaintenance.h"
#include "Secrets.h"
#include "SupplierSchema.h"

namespace {

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// One line from standard input, without its line end.
std::optional<QString> readLine() {
    std::string line;
    int c = 0;
    while ((c = std::getchar()) != EOF && c != '\n')
        line.push_back(char(c));
    if (c == EOF && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    QString text = QString::fromStdString(line);
    std::fill(line.begin(), line.end(), '\0');
    return text;
}

// Reads a line from the terminal with echo off, the prompt on standard error.
QString readHidden(const QString& prompt) {
    QTextStream(stderr) << prompt << ": " << Qt::flush;
    termios before{};
    const bool terminal = tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::optional<QString> line = readLine();
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    QTextStream(stderr) << "\n" << Qt::flush;
    if (!line)
        fail(QStringLiteral("Kein Kennwort eingegeben."));
    return *line;
}

} // namespace

QString builtInKey() { return QString::fromLatin1(daten::databasePassword); }

QString PasswordInput::read(const QString& prompt) {
    if (m_stdin) {
        std::optional<QString> line = readLine();
        if (!line)
            fail(QStringLiteral("Auf der Standardeingabe fehlt ein Kennwort (%1).").arg(prompt));
        return *line;
    }
    if (!isatty(STDIN_FILENO))
        fail(QStringLiteral("%1: ohne Terminal nur mit --kennwort-stdin anzugeben.").arg(prompt));
    return readHidden(prompt);
}

QString PasswordInput::readNew() {
    QString first = read(QStringLiteral("Neues Kennwort"));
    if (first.isEmpty())
        fail(QStringLiteral("Ein leeres Kennwort schützt nichts; nichts geändert."));
    if (!m_stdin) {
        QString second = read(QStringLiteral("Neues Kennwort wiederholen"));
        const bool same = first == second;
        engine::wipeSecret(second);
        if (!same) {
            engine::wipeSecret(first);
            fail(QStringLiteral("Die beiden Eingaben sind verschieden; nichts geändert."));
        }
    }
    return first;
}

QString keyOpening(const QString& path, PasswordInput& input) {
    engine::checkDatabaseFile(path);
    if (engine::keyOpens(path, builtInKey()))
        return builtInKey();
    if (!input.fromStdin() && !isatty(STDIN_FILENO))
        fail(QStringLiteral(
                 "Die Datei '%1' öffnet mit dem eingebauten Schlüssel nicht: sie hat ein Firmenkennwort (ohne "
                 "Terminal nur mit --kennwort-stdin anzugeben), oder sie ist beschädigt.")
                 .arg(path));
    const int tries = input.fromStdin() ? 1 : 3;
    for (int i = 0; i < tries; ++i) {
        QString typed = input.read(QStringLiteral("Kennwort der Datenbank %1").arg(path));
        if (engine::keyOpens(path, typed))
            return typed;
        engine::wipeSecret(typed);
        if (i + 1 < tries)
            QTextStream(stderr) << "Das Kennwort ist falsch.\n";
    }
    fail(QStringLiteral("Die Datei '%1' öffnet mit diesem Kennwort nicht: das Kennwort ist falsch, oder die Datei ist "
                        "beschädigt.")
             .arg(path));
}
