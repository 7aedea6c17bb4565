// Kept versions: a save with and without them, and listing one entry's versions,
// on a file of 1M entries with 10 versions each.
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "HistorySaves.h"
#include "database/DbEngine.h"
#include "suppliers/SupplierHistory.h"
#include "suppliers/SupplierSchema.h"

namespace {

std::unique_ptr<engine::Database> openHistoryFile(int entries, bool lookup = true) {
    return suppliers::openSupplierDatabase(lookup ? benchHistoryFile(entries, 10)
                                                  : benchHistoryFileWithoutLookup(entries, 10),
                                           QString::fromLatin1(suppliers::databasePassword), false);
}

// The second argument 0 runs it on a copy without the index that finds an
// entry's versions: a kept version then costs only its own row, which shows
// how much of the cost any version written with the save must pay.
void BM_SaveWithAndWithoutHistory(benchmark::State& state) {
    const int n = int(state.range(0));
    auto db = openHistoryFile(n, state.range(1) != 0);
    measureSavesWithAndWithoutHistory(state, *db, n);
}

void BM_ListEntryVersions(benchmark::State& state) {
    const int n = int(state.range(0));
    auto db = openHistoryFile(n);
    qint64 id = 0;
    size_t listed = 0;
    for (auto _ : state) {
        id = (id + 7919) % n + 1;
        listed = suppliers::entryVersions(*db, id).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["versions"] = double(listed);
}

void BM_ListDeletedEntries(benchmark::State& state) {
    auto db = openHistoryFile(int(state.range(0)));
    size_t listed = 0;
    for (auto _ : state) {
        listed = suppliers::deletedEntries(*db).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["deleted"] = double(listed);
}

} // namespace

BENCHMARK(BM_SaveWithAndWithoutHistory)
    ->Args({1000000, 1})
    ->Args({1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5)
    ->Repetitions(3);
BENCHMARK(BM_ListEntryVersions)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListDeletedEntries)->Arg(1000000)->Unit(benchmark::kMillisecond);
