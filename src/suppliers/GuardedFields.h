#pragma once

#include <QString>
#include <QStringList>

namespace engine {
class Database;
}

namespace suppliers {

// The supplier fields other than the key, as a statement reads them: each
// read as NULL where it is longer than the field can hold, so that a value
// planted on the server or in the file is never read whole, then one more
// column that marks such fields (`prefix` before each name, such as "h.").
// A field `table` lacks (see absentSupplierFields) reads as NULL, and so does
// every field not in `only` where that is given: a read that needs a few
// fields leaves the others where they are.
QString guardedFieldsSql(engine::Database& db, const QString& table, const QString& prefix = {},
                         const QStringList& only = {});
// Refuses the entry `id` when the mark of guardedFieldsSql is not 0, naming its field.
void refuseOversizedFields(qint64 mark, qint64 id);

} // namespace suppliers
