#pragma once

#include <QStringList>
#include <QVariantList>
#include <vector>

#include "passwords/PasswordHealth.h"

// An entry's values as the store reads and writes them (the order of
// supplierFieldNames(false)) and the password estimate it keeps.

// The entry's log-in as the health check looks at it, with its kept estimate.
passwords::LoginToCheck loginOf(const QStringList& values);
// The same, its texts taken out of `values` rather than shared: none is left for a wipe to copy.
passwords::LoginToCheck takeLoginOf(QStringList& values);

// Sets the estimate the entry keeps to fit its password, unless the one it
// holds fits already: each save and import does, so that the password report
// need not estimate every password anew.
void keepPasswordEstimate(QVariantList& values);
// The same for many entries at once, on every core: an import's or a generated file's.
void keepPasswordEstimates(std::vector<QVariantList>& entries);
