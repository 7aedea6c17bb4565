#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "suppliers/SupplierFields.h"

namespace engine {
class Database;
}

namespace suppliers {

// The supplier table grows by steps; the file or server table remembers the
// last one it took (its schema version; 0: from before the versions). A table
// made today starts at the last step, an older one is brought up at the next
// open, all steps in one transaction. A table newer than the program opens
// as it is: the stores read and write the columns the table has, so what a
// newer program added is kept.
// How far a long step is: entries done, of how many.
using StepProgress = std::function<void(qint64 done, qint64 total)>;

struct SchemaStep {
    int version;  // the table's version once the step is done
    QString done; // what it did, for the admin tool: "ihr Index sortiert jetzt …"
    // Does the step inside the caller's transaction; false when the table had
    // it already (a table from before the versions may have some). A step
    // that goes through every entry tells `progress` how far it is.
    using Apply = std::function<bool(engine::Database&, const StepProgress& progress)>;
    Apply apply;
};

// The steps, oldest first; the last one's version is supplierSchemaVersion.
const std::vector<SchemaStep>& supplierSchemaSteps();

// A step that adds a field of the model: to the table and its history, on a
// server to the trigger that keeps the versions, and, where the table's
// fields are encrypted and the field is one that is, to the key's list of
// encrypted fields (which needs the unlocked table).
SchemaStep addFieldStep(int version, const SupplierField& field, const QString& done);

// Brings an older supplier table up to the last of `steps` in one
// transaction and says what was done (empty: nothing to do). Throws what a
// step met, with nothing changed: on a server only the tables' owner may;
// the program works on without the steps until the owner opens it.
// `repair` takes every step again, whatever the table's version says: the
// admin tool's "create" mends a table whose trigger or index someone removed.
QStringList upgradeSupplierSchema(engine::Database& db, const std::vector<SchemaStep>& steps = supplierSchemaSteps(),
                                  bool repair = false, const StepProgress& progress = {});

} // namespace suppliers
