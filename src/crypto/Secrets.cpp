#include "crypto/Secrets.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QRegularExpression>
#include <QUrl>

namespace engine {

QString normalizeServerAddress(const QString& address) {
    for (const QLatin1String scheme : {QLatin1String("postgresql://"), QLatin1String("postgres://")})
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return scheme + address.mid(scheme.size());
    return address;
}

QString maskSecrets(const QString& text) {
    static const QRegularExpression inAddress(QStringLiteral(R"((postgres(?:ql)?://[^\s:/@]*:)[^\s@]*@)"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inSettings(QStringLiteral(R"(\b(password\s*=\s*)('(?:[^'\\]|\\.)*'|[^\s&]+))"),
                                               QRegularExpression::CaseInsensitiveOption);
    // libpq decodes percent-escapes in a query's keys too: "pass%77ord=" is a password.
    static const QRegularExpression inQuery(QStringLiteral(R"([?&]([^=&\s]*)=([^&\s]*))"));
    QString out = text;
    out.replace(inAddress, QStringLiteral("\\1***@"));
    for (qsizetype from = 0;;) {
        const QRegularExpressionMatch m = inQuery.match(out, from);
        if (!m.hasMatch())
            break;
        from = m.capturedEnd();
        const QString key = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
        if (key.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0) {
            out.replace(m.capturedStart(2), m.capturedLength(2), QStringLiteral("***"));
            from = m.capturedStart(2) + 3;
        }
    }
    out.replace(inSettings, QStringLiteral("\\1***"));
    const QString fromEnvironment = qEnvironmentVariable("PGPASSWORD");
    if (!fromEnvironment.isEmpty())
        out.replace(fromEnvironment, QStringLiteral("***"));
    return out;
}

void wipeSecret(QString& secret) {
    if (!secret.isDetached())
        secret.detach();
    std::fill(secret.begin(), secret.end(), QChar(u'\0'));
    secret.clear();
}

void wipeSecret(QByteArray& secret) {
    if (!secret.isDetached())
        secret.detach();
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

void keepSecretsInProcess() {
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace engine
