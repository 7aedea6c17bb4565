#pragma once

#include "suppliers/SupplierSchemaSteps.h"

// Shows how far bringing a large table up is (a file's search index is made over every entry), with a way to
// stop: the table then opens as it was and searches as before, and the next start tries again.
suppliers::StepProgress upgradeProgressBox();
