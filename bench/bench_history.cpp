// Kept versions: a save with and without them, and listing one entry's versions,
// on a file of 1M entries with 10 versions each.
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "DbEngine.h"
#include "History.h"
#include "SupplierHistory.h"
#include "SupplierSchema.h"

namespace {

std::unique_ptr<engine::Database> openHistoryFile(int entries) {
    return daten::openSupplierDatabase(benchHistoryFile(entries, 10), QString::fromLatin1(daten::databasePassword),
                                       false);
}

// One save after the other, every second one keeping its version: both see
// the same disk, cache and file, so the difference is the history's own cost.
void BM_SaveWithAndWithoutHistory(benchmark::State& state) {
    const int n = int(state.range(0));
    auto db = openHistoryFile(n);
    auto first = db->openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    auto rs = first->openRecordset();
    rs->recordCount();
    const int kdnr = rs->columnIndex("KDNR");
    int pos = 0;
    int change = 0;
    qint64 spent[2] = {0, 0};
    qint64 count[2] = {0, 0};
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
        spent[keep] += clock.nsecsElapsed();
        ++count[keep];
    }
    engine::history::setKept(true);
    const double without = double(spent[0]) / double(std::max<qint64>(1, count[0])) / 1e6;
    const double with = double(spent[1]) / double(std::max<qint64>(1, count[1])) / 1e6;
    state.counters["without_ms"] = without;
    state.counters["with_ms"] = with;
    state.counters["overhead_pct"] = without > 0 ? (with / without - 1) * 100 : 0;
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

} // namespace

BENCHMARK(BM_SaveWithAndWithoutHistory)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(5)->Repetitions(3);
BENCHMARK(BM_ListEntryVersions)->Arg(1000000)->Unit(benchmark::kMillisecond);
