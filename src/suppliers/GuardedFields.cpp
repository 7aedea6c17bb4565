/*
 * Builds the column list a statement uses to read the supplier fields through the engine's size
 * guards, and refuses an entry whose guard mark is set. Both use the same fieldColumns list, so
 * the mark and the columns it describes line up.
 */
#include "suppliers/GuardedFields.h"

#include <QStringList>
#include <vector>

#include "database/DbEngine.h"
#include "engine/TableSql.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

// The fields other than the key, in the table's order, as the engine knows columns.
const std::vector<engine::Column>& fieldColumns() {
    // Built on the first call and kept; the key is left out, and each field keeps its kind as memo
    // or text and its size.
    static const std::vector<engine::Column> columns = [] {
        std::vector<engine::Column> out;
        for (const SupplierField& f : supplierFields) {
            if (f.kind == SupplierField::Key)
                continue;
            engine::Column c;
            c.name = f.fieldName();
            c.type = f.kind == SupplierField::Memo ? engine::ColumnType::Memo : engine::ColumnType::Text;
            c.size = f.size;
            out.push_back(c);
        }
        return out;
    }();
    return columns;
}

} // namespace

QString guardedFieldsSql(engine::Database& db, const QString& table, const QString& prefix, const QStringList& only) {
    const engine::SqlDialect& dialect = db.connection().sqlDialect();
    const QStringList absent = absentSupplierFields(db, table);
    QStringList expressions, read;
    std::vector<int> all;
    for (const engine::Column& c : fieldColumns()) {
        const bool wanted = !absent.contains(c.name) && (only.isEmpty() || only.contains(c.name));
        // An absent or unwanted field still takes a column, read as a NULL text, so every field
        // keeps its position in the row whatever `only` holds.
        expressions << (wanted ? prefix + engine::quoteIdentifier(c.name) : QStringLiteral("CAST(NULL AS TEXT)"));
        read << engine::guardedValue(dialect, c, expressions.last());
        all.push_back(int(all.size()));
    }
    // The mark comes last, after one column per field, and covers every field, since `all` lists
    // each index.
    read << engine::oversizedMask(dialect, fieldColumns(), expressions, all);
    return read.join(QLatin1String(", "));
}

void refuseOversizedFields(qint64 mark, qint64 id) { engine::refuseOversized(mark, fieldColumns(), id); }

} // namespace suppliers
