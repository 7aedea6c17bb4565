#pragma once

#include <benchmark/benchmark.h>

namespace engine {
class Database;
}

// One save after the other in the supplier table of `db` (n entries), every
// second one keeping its version: both see the same disk, cache and data, so
// the difference is the history's own cost. Counters: the mean and median
// save with and without, and the overhead of either in percent.
void measureSavesWithAndWithoutHistory(benchmark::State& state, engine::Database& db, int n);
