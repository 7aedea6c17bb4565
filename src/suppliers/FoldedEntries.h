#pragma once

#include <QByteArray>
#include <QList>
#include <vector>

#include "suppliers/SupplierEntries.h"

namespace suppliers {

// A run of entries' fields folded as the list's order folds them, each field followed by a zero byte.
struct FoldedPart {
    QByteArray folded;
    std::vector<quint32> fieldStarts; // where each field of each entry begins in `folded`
};

// The fields `valueAt` of every entry (indexes into its values, in the order wanted; -1: none), folded in parts on
// every core, the parts in the entries' order. A buffer that grows as it is filled leaves no copy behind.
std::vector<FoldedPart> foldEntries(const std::vector<SupplierEntry>& entries, const QList<int>& valueAt);

} // namespace suppliers
