#pragma once

#include <benchmark/benchmark.h>
#include <vector>

#include "suppliers/EntryFinder.h"

// One keystroke in the search over every field, as the user waits for it:
// from the changed text to the list of matches drawn, in a shown window, on
// the entries read when it opened or the file's index. The texts grow and shrink letter by letter.
void typeIntoSearchAll(benchmark::State& state, std::unique_ptr<suppliers::EntryFinder> finder);

// A search as the window runs it, in slices: the keystroke's answer (the first slice, 30 ms at most), the first
// screen of matches with their fields read, and how many it found in all.
struct SlicedSearch {
    double answerMs = 0;
    double screenMs = 0;
    int found = 0;
};
SlicedSearch searchInSlices(suppliers::EntryFinder& finder, const QString& text);
