#pragma once

#include <QString>
#include <QVariant>
#include <vector>

namespace dataset {

// A stored value as the table's fields hold it: NULL reads as empty text.
inline QString textOf(const QVariant& v) { return v.isNull() ? QString() : v.toString(); }

// A field's value in a row read from the table; a field the table lacks (column -1) reads as empty.
inline QString textIn(const std::vector<QVariant>& row, int column) {
    return column < 0 ? QString() : textOf(row[size_t(column)]);
}

} // namespace dataset
