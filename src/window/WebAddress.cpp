#include "window/WebAddress.h"

#include <QRegularExpression>

WebAddress webAddress(const QString& typed) {
    // A scheme is letters, digits, + . - up to a colon; "host:8080" is a port, not a scheme.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    const QRegularExpressionMatch m = scheme.match(typed);
    if (!m.hasMatch())
        return {QStringLiteral("https://") + typed, {}};
    const QString name = m.captured(1);
    if (name.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return {typed, {}};
    return {{}, name};
}
