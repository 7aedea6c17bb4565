#pragma once

#include <QString>
#include <QVariant>

namespace dataset {

// A stored value as the table's fields hold it: NULL reads as empty text.
inline QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

} // namespace dataset
