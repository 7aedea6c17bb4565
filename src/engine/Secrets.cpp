/*
 * Keeps passwords out of text and process memory. It lowercases the scheme of server addresses and
 * masks passwords in addresses, key=value settings, query parameters and the PGPASSWORD value. It
 * overwrites secret strings before clearing them and turns off core dumps.
 */
#include "Secrets.h"

#include <sys/prctl.h>
#include <sys/resource.h>

#include <QRegularExpression>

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
    static const QRegularExpression inQuery(QStringLiteral(R"(([?&]password=)[^&\s]*)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    out.replace(inAddress, QStringLiteral("\\1***@"));
    out.replace(inQuery, QStringLiteral("\\1***"));
    out.replace(inSettings, QStringLiteral("\\1***"));
    const QString fromEnvironment = qEnvironmentVariable("PGPASSWORD");
    // An empty PGPASSWORD is skipped; otherwise its value is masked wherever it appears.
    if (!fromEnvironment.isEmpty())
        out.replace(fromEnvironment, QStringLiteral("***"));
    return out;
}

void wipeSecret(QString& secret) {
    // The fill then overwrites only this object's own buffer, and other copies keep theirs.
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
    // With the process not dumpable and a core size limit of zero, no core file holding secrets is
    // written.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

} // namespace engine
