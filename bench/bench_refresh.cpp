// Reading the rows anew after a colleague's change, as the window does it:
// in steps between the window's events. The largest step is what the user
// may notice; the whole refresh is how long until the change shows.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "datamodule/TData.h"

namespace {

void BM_RefreshSteps(benchmark::State& state) {
    const int entries = int(state.range(0));
    TData data([](const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); }, dataset::defaultEngineFactory(),
               benchProgramFolder(entries) + "/Lieferanten");
    dataset::DaoTable& table = *data.Lieferanten;
    while (!table.allKeysRead()) // the open's own steps are not measured
        QCoreApplication::processEvents();
    table.moveToDisplayRow(entries / 2);
    double largest = 0;
    int steps = 0;
    for (auto _ : state) {
        table.refresh();
        while (table.refreshing()) {
            QElapsedTimer step;
            step.start();
            QCoreApplication::processEvents(); // one turn of the window's event loop
            largest = std::max(largest, double(step.nsecsElapsed()) / 1e6);
            ++steps;
        }
    }
    if (table.currentDisplayRow() != entries / 2)
        state.SkipWithError("the current entry moved");
    state.counters["groesster_Schritt_ms"] = largest;
    state.counters["Schritte"] = benchmark::Counter(steps, benchmark::Counter::kAvgIterations);
}

} // namespace

BENCHMARK(BM_RefreshSteps)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(5);
