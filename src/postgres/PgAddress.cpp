/*
 * Turns a server address into the ServerAddress the program connects with: libpq parses it,
 * settings libpq would only reject while connecting are checked, and the program's own settings
 * are added. The address's server options are split into words, its search_path is taken out to
 * name the schema, and a pinned search_path and a lock timeout are appended in its place.
 * checksServer decides from the TLS mode whether weakTransportWarning speaks and whether
 * requireAuthorityCertificate looks for a CA file before anything is sent.
 */
#include "postgres/PgAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSysInfo>
#include <libpq-fe.h>
#include <pwd.h>
#include <unistd.h>

#include "crypto/Secrets.h"
#include "engine/EngineError.h"

namespace engine {

namespace {

// The words of a libpq "options" value: split at blanks, a backslash keeps the next character.
QStringList optionWords(const QString& options) {
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < options.size(); ++i) {
        const QChar c = options[i];
        if (c == u'\\' && i + 1 < options.size()) {
            word += options[++i];
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

QString optionWord(const QString& word) {
    QString out;
    for (const QChar c : word) {
        if (c.isSpace() || c == u'\\')
            out += u'\\';
        out += c;
    }
    return out;
}

// The first schema of a search_path value that is not one every session has anyway.
QString namedSchema(const QString& searchPath) {
    for (QString item : searchPath.split(u',')) {
        item = item.trimmed();
        // A quoted name keeps its case and turns "" into ", an unquoted one is folded to lower
        // case as the server folds it. Example: `$user, "My""S"` skips $user and gives `My"S`.
        if (item.startsWith(u'"') && item.endsWith(u'"') && item.size() >= 2)
            item = item.mid(1, item.size() - 2).replace(QLatin1String("\"\""), QLatin1String("\""));
        else
            item = item.toLower();
        if (!item.isEmpty() && item != QLatin1String("pg_catalog") && item != QLatin1String("pg_temp") &&
            item != QLatin1String("$user"))
            return item;
    }
    return {};
}

QString quoted(const QString& name) { return u'"' + QString(name).replace(u'"', QLatin1String("\"\"")) + u'"'; }

// No host means libpq's default Unix socket. Every listed host must be a socket path or an @-name
// for the address to count as local: `/tmp,db1` is not.
bool isLocalSocket(const QString& host) {
    if (host.isEmpty())
        return true;
    for (const QString& h : host.split(u','))
        if (!h.startsWith(u'/') && !h.startsWith(u'@'))
            return false;
    return true;
}

} // namespace

// require, prefer and the like encrypt but do not verify the server, so they do not count.
bool ServerAddress::checksServer() const {
    // A local socket never leaves the computer.
    return local || sslMode == QLatin1String("verify-full") || sslMode == QLatin1String("verify-ca");
}

// Example: schema s gives `pg_catalog, "s"`; pg_catalog comes first, so its functions and
// operators win over same-named objects in the schema.
QString pinnedSearchPath(const QString& schema) { return QStringLiteral("pg_catalog, ") + quoted(schema); }

namespace {

// Values libpq would refuse only when connecting, in its own (translated)
// words: refused here, before anything is sent, naming the setting.
void checkSettingValues(const std::vector<std::pair<QByteArray, QByteArray>>& settings) {
    const auto refuse = [](const QByteArray& key, const QByteArray& value, const char* why) {
        throw EngineError(ErrInternal,
                          QStringLiteral("Die Serveradresse ist ungültig: „%1=%2“ %3")
                              .arg(QString::fromUtf8(key), QString::fromUtf8(value), QString::fromUtf8(why)));
    };
    const auto wholeNumber = [](const QByteArray& text, int least, int most) {
        bool ok = false;
        const int n = text.trimmed().toInt(&ok);
        return ok && n >= least && n <= most;
    };
    static const QSet<QByteArray> modes{"disable", "allow", "prefer", "require", "verify-ca", "verify-full"};
    for (const auto& [key, value] : settings) {
        // A port list goes with a host list, one per host; empty items keep libpq's default.
        // Example: `5432,,5433` passes, `0` or `70000` is refused.
        if (key == "port") {
            for (const QByteArray& one : value.split(','))
                if (!one.isEmpty() && !wholeNumber(one, 1, 65535))
                    refuse(key, value, "ist keine Portnummer (1 bis 65535)");
        } else if (key == "connect_timeout" || key.startsWith("keepalives")) {
            if (!wholeNumber(value, 0, 1 << 30))
                refuse(key, value, "ist keine ganze Zahl");
        } else if (key == "sslmode" && !modes.contains(value)) {
            refuse(key, value, "ist keine der Stufen disable, allow, prefer, require, verify-ca, verify-full");
        }
    }
}

} // namespace

namespace {

// The server options the address gives, but its search path: that names the
// schema, and the path is pinned to it and the server's own catalogue. Another
// user's lock is waited for a few seconds, never for ever.
QString pinnedOptions(const QString& options, ServerAddress& a) {
    QStringList kept;
    const QStringList words = optionWords(options);
    for (qsizetype i = 0; i < words.size(); ++i) {
        QString setting = words[i];
        // `-c name=value` as two words is joined to `-cname=value`, so both spellings reach the
        // same test.
        if (setting == QLatin1String("-c") && i + 1 < words.size())
            setting = QStringLiteral("-c") + words[++i];
        QString name, value;
        if (setting.startsWith(QLatin1String("--")) || setting.startsWith(QLatin1String("-c"))) {
            const QString body = setting.mid(2);
            // Dashes in the name become underscores: `--search-path=x` and `-csearch_path=x` are
            // both caught.
            name = body.section(u'=', 0, 0).replace(u'-', u'_');
            value = body.section(u'=', 1);
        }
        if (name == QLatin1String("search_path")) {
            // Every search_path in the options is dropped; the last one decides the schema.
            a.schema = namedSchema(value);
            a.schemaNamed = !a.schema.isEmpty();
            continue;
        }
        kept << optionWord(setting);
    }
    if (a.schema.isEmpty())
        a.schema = defaultSchema;
    // Appended after the address's settings: only warnings and above are sent, and a lock is
    // waited for at most five seconds.
    kept << QStringLiteral("-cclient_min_messages=warning") << QStringLiteral("-clock_timeout=5s")
         << QStringLiteral("-csearch_path=") + optionWord(pinnedSearchPath(a.schema));
    return kept.join(u' ');
}

} // namespace

ServerAddress parseServerAddress(const QString& uri) {
    char* error = nullptr;
    // PQconninfoParse returns every libpq option, with val null for those the address leaves
    // unset.
    PQconninfoOption* parsed = PQconninfoParse(normalizeServerAddress(uri).toUtf8().constData(), &error);
    if (!parsed) {
        PQfreemem(error);
        throw EngineError(ErrInternal, QStringLiteral("Die Serveradresse ist ungültig"));
    }
    ServerAddress a;
    QString options, host, hostaddr, port;
    // Defaults first: what the address says wins, but for the search path.
    a.settings = {{"connect_timeout", "5"}, {"sslmode", "verify-full"}};
    for (PQconninfoOption* o = parsed; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QByteArray key(o->keyword);
        const QString value = QString::fromUtf8(o->val);
        // options is held back and rebuilt by pinnedOptions below, so the address's own value
        // never reaches libpq.
        if (key == "options") {
            options = value;
            continue;
        }
        if (key == "host")
            host = value;
        else if (key == "hostaddr")
            hostaddr = value;
        else if (key == "port")
            port = value;
        else if (key == "password")
            a.hasPassword = !value.isEmpty();
        // Every other given setting is passed on after the defaults, so a second connect_timeout
        // or sslmode follows the default one.
        a.settings.emplace_back(key, QByteArray(o->val));
    }
    PQconninfoFree(parsed);
    checkSettingValues(a.settings);
    // The program names itself and the computer: the server writes the computer into the history.
    a.settings.emplace_back("application_name", ("Lieferanten@" + QSysInfo::machineHostName()).toUtf8().left(63));
    a.settings.emplace_back("client_encoding", "UTF8");

    // pinnedOptions also fills schema and schemaNamed, which the caller reads from the returned
    // address.
    a.settings.emplace_back("options", pinnedOptions(options, a).toUtf8());

    // The last sslmode wins: with `sslmode=require` in the address, the default verify-full is
    // followed by require, and sslMode ends as require.
    for (const auto& [key, value] : a.settings)
        if (key == "sslmode")
            a.sslMode = QString::fromUtf8(value);
    // Where the address names no host, libpq takes it from the environment.
    if (host.isEmpty() && hostaddr.isEmpty()) {
        host = qEnvironmentVariable("PGHOST");
        hostaddr = qEnvironmentVariable("PGHOSTADDR");
    }
    const QString shownHost = host.isEmpty() ? (hostaddr.isEmpty() ? QStringLiteral("localhost") : hostaddr) : host;
    a.host = port.isEmpty() ? shownHost : shownHost + u':' + port;
    // Local only when no hostaddr is given and every host is a socket; an empty host counts, as
    // libpq then uses its socket.
    a.local = isLocalSocket(host) && hostaddr.isEmpty();
    return a;
}

QString weakTransportWarning(const ServerAddress& address) {
    if (address.checksServer())
        return {};
    return QStringLiteral("Die Verbindung zum Datenbankserver %1 prüft nicht, wer der Server ist "
                          "(sslmode=%2 in der Adresse): die Kennwörter können unterwegs mitgelesen werden. "
                          "Der Administrator gibt das Zertifikat der Stelle (CA) des Servers weiter und nimmt "
                          "sslmode=%2 aus der Adresse")
        .arg(address.host, address.sslMode);
}

void requireAuthorityCertificate(const ServerAddress& address) {
    // A local socket, or a mode that does not verify, needs no CA file.
    if (address.local || !address.checksServer())
        return;
    QString given;
    for (const auto& [key, value] : address.settings)
        if (key == "sslrootcert")
            given = QString::fromUtf8(value);
    if (given.isEmpty())
        given = qEnvironmentVariable("PGSSLROOTCERT");
    QStringList candidates;
    if (!given.isEmpty()) {
        candidates << given;
    } else {
        // libpq looks in the home folder, from the environment or the user database.
        if (const QString home = qEnvironmentVariable("HOME"); !home.isEmpty())
            candidates << home + QStringLiteral("/.postgresql/root.crt");
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_dir)
            candidates << QString::fromLocal8Bit(pw->pw_dir) + QStringLiteral("/.postgresql/root.crt");
    }
    // Any one existing file is enough; `system` passes without a file, as libpq then reads the
    // system's trust store.
    for (const QString& file : candidates)
        if (QFileInfo(file).isFile() || file == QLatin1String("system"))
            return;
    // Thrown before connecting, so no connection is tried without the file.
    throw EngineError(
        ErrConnectFailed,
        QStringLiteral("Der Datenbankserver %1 kann nicht geprüft werden: es fehlt das Zertifikat der Stelle (CA), "
                       "die sein Zertifikat ausgestellt hat (%2). Es wurde nichts gesendet. Der Administrator gibt "
                       "die Datei weiter: als sslrootcert=… in der Adresse oder als ~/.postgresql/root.crt")
            .arg(address.host, given.isEmpty() ? QStringLiteral("weder sslrootcert noch ~/.postgresql/root.crt")
                                               : QStringLiteral("„%1“ fehlt").arg(given)));
}

} // namespace engine
