#pragma once

#include <benchmark/benchmark.h>
#include <vector>

#include "suppliers/EntryFinder.h"

// One keystroke in the search over every field, as the user waits for it:
// from the changed text to the list of matches drawn, in a shown window, on
// the entries read when it opened or the file's index. The texts grow and shrink letter by letter.
void typeIntoSearchAll(benchmark::State& state, std::unique_ptr<suppliers::EntryFinder> finder);
