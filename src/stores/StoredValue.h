#pragma once

#include <QString>
#include <QVariant>
#include <functional>

#include "crypto/FieldCipher.h"

namespace engine {

// The one place a stored value of a table becomes the text the user typed and back: a value of a field the
// cipher encrypts is bound to its row's key, its field and the row's label (rowLabel). Every reader and writer
// of rows (the store, the history, the search over every field, export and import) goes through these.

// The plain text of row `id`'s `field`; refuses a value that is not this row's, field's and label's, naming
// the entry, or with `ofAVersion` a kept version of it. `beforeRefusing` may throw a better reason first
// (a new key from the administrator).
QVariant decryptedValue(const FieldCipher* cipher, const QVariant& stored, qint64 id, const QString& field,
                        const QString& label, bool ofAVersion = false,
                        const std::function<void()>& beforeRefusing = {});

// The same from a value's stored bytes, for readers that take rows as text.
QString decryptedText(const FieldCipher* cipher, QByteArrayView stored, qint64 id, const QString& field,
                      const QString& label);

// The value as it is stored: encrypted where the cipher encrypts the field.
QVariant encryptedValue(const FieldCipher* cipher, const QVariant& plain, qint64 id, const QString& field,
                        const QString& label);

} // namespace engine
