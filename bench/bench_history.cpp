// Kept versions: a save with and without them, and listing one entry's versions,
// on a file of 1M entries with 10 versions each.
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "BenchFiles.h"
#include "DbEngine.h"
#include "History.h"
#include "SupplierHistory.h"
#include "SupplierSchema.h"

namespace {

std::unique_ptr<engine::Database> openHistoryFile(int entries, bool lookup = true) {
    return daten::openSupplierDatabase(lookup ? benchHistoryFile(entries, 10)
                                              : benchHistoryFileWithoutLookup(entries, 10),
                                       QString::fromLatin1(daten::databasePassword), false);
}

double medianMs(std::vector<qint64>& nanoseconds) {
    if (nanoseconds.empty())
        return 0;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2, nanoseconds.end());
    return double(nanoseconds[nanoseconds.size() / 2]) / 1e6;
}

// One save after the other, every second one keeping its version: both see
// the same disk, cache and file, so the difference is the history's own cost.
// The second argument 0 runs it on a copy without the index that finds an
// entry's versions: a kept version then costs only its own row, which shows
// how much of the cost any version written with the save must pay.
void BM_SaveWithAndWithoutHistory(benchmark::State& state) {
    const int n = int(state.range(0));
    auto db = openHistoryFile(n, state.range(1) != 0);
    auto first = db->openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    auto rs = first->openRecordset();
    rs->recordCount();
    const int kdnr = rs->columnIndex("KDNR");
    int pos = 0;
    int change = 0;
    qint64 spent[2] = {0, 0};
    qint64 count[2] = {0, 0};
    std::vector<qint64> each[2];
    QElapsedTimer clock;
    for (auto _ : state) {
        const int keep = change % 2;
        engine::history::setKept(keep == 1);
        pos = (pos + 7919) % n;
        clock.start();
        rs->setAbsolutePosition(pos);
        rs->edit();
        rs->setValue(kdnr, QStringLiteral("K-neu-%1").arg(++change));
        rs->update();
        const qint64 took = clock.nsecsElapsed();
        spent[keep] += took;
        ++count[keep];
        each[keep].push_back(took);
    }
    engine::history::setKept(true);
    const double without = double(spent[0]) / double(std::max<qint64>(1, count[0])) / 1e6;
    const double with = double(spent[1]) / double(std::max<qint64>(1, count[1])) / 1e6;
    state.counters["without_ms"] = without;
    state.counters["with_ms"] = with;
    state.counters["overhead_pct"] = without > 0 ? (with / without - 1) * 100 : 0;
    // The median save, untouched by the disk's occasional slow flush.
    const double medianWithout = medianMs(each[0]);
    const double medianWith = medianMs(each[1]);
    state.counters["median_without_ms"] = medianWithout;
    state.counters["median_with_ms"] = medianWith;
    state.counters["median_overhead_pct"] = medianWithout > 0 ? (medianWith / medianWithout - 1) * 100 : 0;
}

void BM_ListEntryVersions(benchmark::State& state) {
    const int n = int(state.range(0));
    auto db = openHistoryFile(n);
    qint64 id = 0;
    size_t listed = 0;
    for (auto _ : state) {
        id = (id + 7919) % n + 1;
        listed = daten::entryVersions(*db, id).size();
        benchmark::DoNotOptimize(listed);
    }
    state.counters["versions"] = double(listed);
}

void BM_ListDeletedEntries(benchmark::State& state) {
    auto db = openHistoryFile(int(state.range(0)));
    size_t listed = 0;
    for (auto _ : state) {
        listed = daten::deletedEntries(*db).size();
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
