#pragma once

#include <QString>
#include <QVariant>
#include <span>
#include <vector>

#include "crypto/FieldCipher.h"
#include "engine/Column.h"

namespace engine {

// The label a row's encrypted values are bound to, for a row of a table of
// `columns` (every column's value, in the table's order): the values of the
// columns the cipher does not encrypt, but the key and long texts. The one
// rule every reader and writer of rows binds by.
QString rowLabel(const FieldCipher& cipher, const std::vector<Column>& columns, int keyColumn,
                 std::span<const QVariant> row);

} // namespace engine
