#pragma once

#include <QString>

// What the URL field opens: a web page only. http and https open as typed,
// an address without a scheme with https://; any other scheme (ftp:, file:,
// mailto:, javascript:, ...) is refused and named.
struct WebAddress {
    QString url;           // what to open, when nothing was refused
    QString refusedScheme; // the scheme as typed, when it is not a web one
};

WebAddress webAddress(const QString& typed);
