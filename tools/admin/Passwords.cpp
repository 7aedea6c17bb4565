/*
 * Reads every password the admin tool needs and uses them to open a supplier file or server table.
 * PasswordInput fixes the source once: lines from standard input or from an owner-only file, or
 * hidden typing on the terminal. read, readNew and newFileKey build on that source, and it also
 * sets how many tries askPassword gets: one from lines, three when typed. keyOpening tries the
 * built-in key before asking for a file's company password, unlockServer asks for a server table's
 * company or own password, and openSupplierSource chooses between the two by the address. Secrets
 * held along the way are wiped with wipeSecret.
 */
#include "Passwords.h"
#include "ToolFailure.h"

#include <QFile>
#include <QScopeGuard>
#include <QTextStream>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "crypto/MemberKeys.h"
#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "files/FileCheck.h"
#include "passwords/PasswordStrength.h"
#include "passwords/PasswordTries.h"
#include "sqlite/FileMaintenance.h"
#include "stores/TeamKey.h"
#include "stores/TeamMembers.h"
#include "suppliers/SupplierSchema.h"

namespace {

// One line from standard input, without its line end. Read a byte at a time
// past stdio, so no buffer of the C library keeps the password (or the next
// one) after it is wiped here.
std::optional<QString> readLine(int fd = STDIN_FILENO) {
    QByteArray line;
    line.reserve(256); // no reallocation leaves a copy behind for passwords of usual length
    char c = 0;
    bool any = false;
    ssize_t n = 0;
    // A read interrupted by a signal is retried. End of input or any other error ends the loop.
    while ((n = ::read(fd, &c, 1)) == 1 || (n < 0 && errno == EINTR)) {
        if (n < 0)
            continue;
        // `any` records that at least one byte arrived. An empty line ('\n' alone) therefore gives
        // an empty string, while end of input before any byte gives nullopt.
        any = true;
        if (c == '\n')
            break;
        line.append(c);
    }
    // Clears the last byte read from the stack.
    c = 0;
    if (!any)
        return std::nullopt;
    // A CRLF line loses both characters: the '\n' was never stored, and the '\r' is chopped here.
    if (line.endsWith('\r'))
        line.chop(1);
    QString text = QString::fromUtf8(line);
    // Only the UTF-8 bytes are wiped here. The returned QString holds the password, and wiping it
    // is the caller's job.
    engine::wipeSecret(line);
    return text;
}

// Reads a line from the terminal with echo off, the prompt on standard error.
QString readHidden(const QString& prompt) {
    // Echo goes off before the question shows: what is typed after it is never shown.
    termios before{};
    // When standard input is not a terminal, tcgetattr fails and the line is read with no terminal
    // settings changed.
    const bool terminal = tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios quiet = before;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        // TCSAFLUSH also discards input that arrived but was not yet read, so keys pressed before
        // echo went off are not taken as the password.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream(stderr) << prompt << ": " << Qt::flush;
    std::optional<QString> line = readLine();
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
    // The typed newline was not echoed, so one is printed to end the prompt line.
    QTextStream(stderr) << "\n" << Qt::flush;
    if (!line)
        fail(QStringLiteral("Kein Kennwort eingegeben."));
    return *line;
}

} // namespace

PasswordInput::~PasswordInput() {
    // m_fd starts at 0, which is STDIN_FILENO. Only a descriptor opened by readFromFile is closed.
    if (m_fd != STDIN_FILENO)
        ::close(m_fd);
}

void PasswordInput::readFromFile(const QString& path) {
    // O_NOFOLLOW refuses a symbolic link at the path, so the checks below apply to the file
    // itself.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        fail(QStringLiteral("Die Kennwortdatei '%1' kann nicht gelesen werden: %2")
                 .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    struct stat st {};
    // The open descriptor is checked, not the path, so the file inspected is the one read. It must
    // be a regular file owned by the effective user, with no group or other permission bits, as
    // after chmod 600.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::close(fd);
        fail(QStringLiteral("Die Kennwortdatei '%1' dürfen auch andere lesen oder ändern, oder sie gehört nicht diesem "
                            "Benutzer: nur ihr Eigentümer darf sie lesen (chmod 600 '%1'). Nichts wurde getan.")
                 .arg(path));
    }
    // A second password file replaces the first, and the first one's descriptor is closed.
    if (m_fd != STDIN_FILENO)
        ::close(m_fd);
    m_fd = fd;
    // From here on every password is a line of this file, so readNew asks once and askPassword
    // gets one try.
    m_stdin = true;
}

QString PasswordInput::read(const QString& prompt) {
    // Lines come from m_fd, which is either standard input or the password file. The error message
    // names whichever ran out.
    if (m_stdin) {
        std::optional<QString> line = readLine(m_fd);
        if (!line)
            fail(m_fd == STDIN_FILENO ? QStringLiteral("Auf der Standardeingabe fehlt ein Kennwort (%1).").arg(prompt)
                                      : QStringLiteral("In der Kennwortdatei fehlt ein Kennwort (%1).").arg(prompt));
        return *line;
    }
    // Hidden typing needs a terminal. A run without one and without --kennwort-stdin stops here
    // instead of waiting for input.
    if (!isatty(STDIN_FILENO))
        fail(QStringLiteral("%1: ohne Terminal nur mit --kennwort-stdin anzugeben.").arg(prompt));
    return readHidden(prompt);
}

QString PasswordInput::newFileKey(const QString& path) {
    // From lines, a file key is a required company password, because readNew without
    // emptyMeansNone refuses an empty line.
    if (m_stdin)
        return readNew(path);
    // A server address, or a run with neither lines nor a terminal, gets the built-in key without
    // any prompt.
    if (engine::isServerAddress(path) || !isatty(STDIN_FILENO))
        return suppliers::builtInKey();
    // When typed on a terminal, an empty answer is allowed and means the built-in key, followed by
    // the hint below.
    QString key = readNew(path, true);
    if (!key.isEmpty())
        return key;
    QTextStream(stderr) << "Ohne Firmenkennwort (mit dem eingebauten Schlüssel); eines setzt später "
                           "„lieferanten-admin passwd "
                        << path << "“.\n";
    return suppliers::builtInKey();
}

QString PasswordInput::readNew(const QString& path, bool emptyMeansNone) {
    QString first = read(emptyMeansNone ? QStringLiteral("Firmenkennwort der neuen Datei (leer: keines)")
                                        : QStringLiteral("Neues Kennwort"));
    // An empty answer that means "none" returns before the strength check and the repetition.
    if (first.isEmpty() && emptyMeansNone)
        return first;
    if (first.isEmpty())
        fail(QStringLiteral("Ein leeres Kennwort schützt nichts; nichts geändert."));
    // The strength check receives the path through passwordContext. A non-empty reason refuses the
    // password unless m_allowWeak is set, in which case only a warning goes to standard error.
    if (const QString weak = passwords::weakPasswordReason(first, passwords::passwordContext(path)); !weak.isEmpty()) {
        if (!m_allowWeak) {
            engine::wipeSecret(first);
            fail(weak + QStringLiteral(" Nichts geändert. (Mit --schwach-erlauben wird es trotzdem gesetzt.)"));
        }
        QTextStream(stderr) << "Warnung: " << weak << " Es wird trotzdem gesetzt (--schwach-erlauben).\n";
    }
    // Only typed passwords are asked twice. On a mismatch both copies are wiped before fail
    // throws.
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
    // A file without a company password opens with the built-in key and never prompts.
    if (engine::keyOpens(path, suppliers::builtInKey()))
        return suppliers::builtInKey();
    // With neither lines nor a terminal nobody can be asked, so the message names both possible
    // causes.
    if (!input.fromStdin() && !isatty(STDIN_FILENO))
        fail(QStringLiteral(
                 "Die Datei '%1' öffnet mit dem eingebauten Schlüssel nicht: sie hat ein Firmenkennwort (ohne "
                 "Terminal nur mit --kennwort-stdin anzugeben), oder sie ist beschädigt.")
                 .arg(path));
    QString key;
    const auto ask = [&input, &path](int attempt) -> std::optional<QString> {
        if (attempt > 1)
            QTextStream(stderr) << "Das Kennwort ist falsch.\n";
        return input.read(QStringLiteral("Kennwort der Datenbank %1").arg(path));
    };
    const auto opens = [&path, &key](const QString& password) {
        if (!engine::keyOpens(path, password))
            return false;
        key = password;
        key.detach(); // the typed one is wiped
        return true;
    };
    // One try from lines, three when typed. `ask` prints the wrong-password note from the second
    // attempt on.
    if (passwords::askPassword(input.fromStdin() ? 1 : 3, ask, opens) == passwords::PasswordAsked::Opened)
        return key;
    fail(QStringLiteral("Die Datei '%1' öffnet mit diesem Kennwort nicht: das Kennwort ist falsch, oder die Datei ist "
                        "beschädigt.")
             .arg(path));
}

namespace {

// Where each colleague has a key of their own: their own password, once they are in.
bool membersTable(engine::Connection& c, const QString& table, const QString& shown) {
    const std::optional<engine::StoredTeamKey> stored = engine::readTeamKey(c, table);
    // false means no team key exists or the table uses the company password. A members table also
    // needs the caller to be a member who has been let in; otherwise fail names the next step.
    if (!stored || !engine::sealedToMembers(*stored))
        return false;
    const std::optional<engine::TeamMember> own = engine::ownMembership(c, table);
    if (!own)
        fail(QStringLiteral("Die Lieferanten auf %1 haben für jeden Kollegen einen eigenen Schlüssel, Sie noch "
                            "keinen: „lieferanten-admin mitglied anfragen %1“ bittet um einen.")
                 .arg(shown));
    if (!own->in())
        fail(QStringLiteral("Ihr Schlüssel für die Lieferanten auf %1 (Kennung %2) wartet noch auf die Freigabe "
                            "durch einen Kollegen.")
                 .arg(shown, engine::memberFingerprint(own->publicKey)));
    return true;
}

} // namespace

void unlockServer(engine::Database& db, PasswordInput& input, const QString& address, QString* opened) {
    engine::Connection& c = db.connection();
    const QString table = QStringLiteral("Lieferanten");
    // A table that is not locked needs no password, and nothing is asked.
    if (!c.isLocked(table))
        return;
    const QString shown = engine::maskSecrets(address);
    // membersTable runs before any prompt, so the prompt and the error name the right password,
    // and a caller without membership stops before typing anything.
    const QString what =
        membersTable(c, table, shown) ? QStringLiteral("Ihr eigenes Kennwort") : QStringLiteral("Das Firmenkennwort");
    const auto ask = [&input, &shown, &what](int attempt) -> std::optional<QString> {
        if (attempt > 1)
            QTextStream(stderr) << what << " ist falsch.\n";
        return input.read(QStringLiteral("%1 der Lieferanten auf %2").arg(what, shown));
    };
    // *opened receives the password only when it opens the table, so a wrong try never reaches the
    // caller.
    if (passwords::askPassword(input.fromStdin() ? 1 : 3, ask, [&c, &table, opened](const QString& password) {
            const bool opens = c.unlock(table, password);
            if (opens && opened)
                *opened = password;
            return opens;
        }) == passwords::PasswordAsked::Opened)
        return;
    fail(QStringLiteral("%1 der Lieferanten auf %2 ist falsch.").arg(what, shown));
}

std::unique_ptr<engine::Database> openSupplierSource(const QString& path, PasswordInput& input, bool readOnly) {
    if (engine::isServerAddress(path)) {
        // A server is opened with an empty key and unlocked afterwards, whereas a file needs its
        // key when it is opened.
        auto db = suppliers::openSupplierDatabase(path, QString(), readOnly);
        unlockServer(*db, input, path);
        return db;
    }
    QString key = keyOpening(path, input);
    // The guard wipes the key after openSupplierDatabase has returned, and also when it throws.
    const auto forget = qScopeGuard([&key] { engine::wipeSecret(key); });
    return suppliers::openSupplierDatabase(path, key, readOnly);
}

QString passwordFileReminder(bool toBuiltIn) {
    // toBuiltIn means the file now opens with the built-in key, so no password file is needed.
    // Otherwise the password file must be given the new password.
    if (toBuiltIn)
        return QStringLiteral("Hinweis: Aufrufe mit --kennwort-datei (etwa die Sicherung durch cron) brauchen für "
                              "diese Datei keine Kennwortdatei mehr; eine alte Kennwortdatei kann gelöscht werden.\n");
    return QStringLiteral("Hinweis: Steht das alte Kennwort in einer Datei für --kennwort-datei (etwa für die "
                          "Sicherung durch cron), schreiben Sie jetzt das neue hinein; sonst schlägt der nächste "
                          "Aufruf damit fehl.\n");
}
