/*
 * Reads single values from a settings file. readString reopens and decodes the whole file on every
 * call and walks its lines, noting whether the current section matches. It returns the first
 * matching key's value, unquoted and cut to maxValueLength. settingsPathFor derives the file's
 * path from the executable's path.
 */
#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

namespace settings {

namespace {

// Tries UTF-8 first and uses windows-1252 only when the bytes are not valid UTF-8. When that codec
// is unavailable, it uses Latin-1.
QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // Files written by older Windows editors are in the ANSI code page.
    QStringDecoder ansi("windows-1252");
    return ansi.isValid() ? ansi(bytes) : QString::fromLatin1(bytes);
}

// Removes one matching pair of quotes: "  'abc'  " gives abc, while 'abc" stays as it is. A value
// that is a single quote character is kept.
QString unquote(QString value) {
    value = value.trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return value;
}

} // namespace

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return defaultValue;
    const QString text = decode(file.readAll());
    bool inSection = false;
    // Splitting on \n leaves a \r at the end of CRLF lines, which trimmed() removes.
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.front() == u';')
            continue;
        // A header without ] takes the rest of the line as its name. Because the first match
        // returns, a key repeated later, or in a later section of the same name, is never read.
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            const QStringView name = close < 0 ? line.mid(1) : line.mid(1, close - 1);
            inSection = name.trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        return unquote(line.mid(eq + 1).toString()).left(maxValueLength);
    }
    return defaultValue;
}

QString settingsPathFor(const QString& executablePath) {
    // On Windows, / and a drive colon also count as separators, so only a dot in the last path
    // component marks an extension. For example, /opt/app.d/lieferanten gives
    // /opt/app.d/lieferanten.ini.
    int lastSeparator = int(executablePath.lastIndexOf(QDir::separator()));
#ifdef Q_OS_WIN
    lastSeparator =
        std::max({lastSeparator, int(executablePath.lastIndexOf(u'/')), int(executablePath.lastIndexOf(u':'))});
#endif
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    if (dot > lastSeparator)
        return executablePath.left(dot) + QStringLiteral(".ini");
    return executablePath + QStringLiteral(".ini");
}

} // namespace settings
