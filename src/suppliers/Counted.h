#pragma once

#include <QString>

namespace suppliers {

// "1 Eintrag", "2 Einträge": a count of entries as a sentence says it.
inline QString countedEntries(qint64 n) {
    return n == 1 ? QStringLiteral("1 Eintrag") : QStringLiteral("%1 Einträge").arg(n);
}

// "1 Zeile", "2 Zeilen".
inline QString countedLines(qint64 n) {
    return n == 1 ? QStringLiteral("1 Zeile") : QStringLiteral("%1 Zeilen").arg(n);
}

} // namespace suppliers
