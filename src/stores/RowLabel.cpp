/*
 * Builds a row's label from the text of each column that is not the key, not long data and not
 * encrypted by the cipher, in column order; positions past the row's end give empty text.
 */
#include "stores/RowLabel.h"

#include <QStringList>

namespace engine {

QString rowLabel(const FieldCipher& cipher, const std::vector<Column>& columns, int keyColumn,
                 std::span<const QVariant> row) {
    QStringList plain;
    for (size_t c = 0; c < columns.size(); ++c)
        if (int(c) != keyColumn && !columns[c].isLongData() && !cipher.encrypts(columns[c].name))
            plain << (c < row.size() ? row[c].toString() : QString());
    return FieldCipher::entryLabel(plain);
}

} // namespace engine
