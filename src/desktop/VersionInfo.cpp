/*
 * Reads a version text bundled as a Qt resource and shows it in an information box. load reads the
 * whole resource as UTF-8 text into the object, and queryValue scans that text line by line for a
 * "key=value" line whose key is the full sub-block path. versionText asks for three keys under one
 * fixed translation prefix, and ShowVersionInfo shows the result or does nothing when the resource
 * cannot be opened.
 */
#include "desktop/VersionInfo.h"

#include <QFile>

#include "desktop/MessageBox.h"

namespace {
const char* const resourcePath = ":/lieferanten/version/VS_VERSION_INFO";
// Every key queryValue is asked for starts with this prefix; keys are compared as whole text, so
// its backslashes must appear the same way in the resource.
const char* const translation = "StringFileInfo\\040704E4\\";
} // namespace

std::optional<VersionResource> VersionResource::load() {
    QFile file(QString::fromLatin1(resourcePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    VersionResource r;
    r.m_text = QString::fromUtf8(file.readAll());
    return r;
}

QString VersionResource::queryValue(const QString& subBlock) const {
    // Splitting at the first '=' means a line "K=a=b" asked for "K" gives "a=b"; removing '\r'
    // strips what CRLF line ends leave behind.
    for (QStringView line : QStringView(m_text).split(u'\n')) {
        const qsizetype eq = line.indexOf(u'=');
        // eq > 0 skips lines with no '=' (indexOf gives -1) or starting with one; the first
        // matching line wins and later duplicates are ignored.
        if (eq > 0 && line.left(eq) == subBlock)
            return line.mid(eq + 1).toString().remove(u'\r');
    }
    // With no matching line, versionText still writes "Version: " followed by nothing.
    return {};
}

QString versionText(const VersionResource& resource) {
    const QString prefix = QString::fromLatin1(translation);
    const QString fileVersion = resource.queryValue(prefix + QStringLiteral("FileVersion"));
    const QString copyright = resource.queryValue(prefix + QStringLiteral("LegalCopyright"));
    const QString description = resource.queryValue(prefix + QStringLiteral("FileDescription"));
    QStringList lines{QStringLiteral("Version: %1").arg(fileVersion)};
    if (!description.isEmpty()) // no empty "()" line for a build without a description
        lines << QStringLiteral("(%1)").arg(description);
    lines << copyright;
    return lines.join(QStringLiteral("\r\n"));
}

void ShowVersionInfo() {
    const std::optional<VersionResource> resource = VersionResource::load();
    if (!resource)
        return;
    controls::messageDlg(versionText(*resource), controls::BoxType::Information, {controls::BoxButton::Ok});
}
