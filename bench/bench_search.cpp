// The search box's locate, run on every keystroke.
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "SearchAllTyping.h"
#include "datamodule/TData.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierSchema.h"

namespace {

TData& module(int entries) {
    static std::map<int, std::unique_ptr<TData>> modules;
    auto& m = modules[entries];
    if (!m)
        m = std::make_unique<TData>([](const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); },
                                    dataset::defaultEngineFactory(), benchProgramFolder(entries) + "/Lieferanten");
    return *m;
}

void search(benchmark::State& state, const char* text, bool expectMatch) {
    const int n = int(state.range(0));
    dataset::DaoTable& t = *module(n).Lieferanten;
    const QString prefix = QString::fromUtf8(text);
    for (auto _ : state) {
        t.first();
        const bool found = t.locate(QStringLiteral("Firma"), prefix, true, true);
        if (found != expectMatch)
            state.SkipWithError("unexpected search result");
    }
}

// The search over every field on a file: a keystroke, the entries read once when it opened.
void BM_SearchAllFieldsKeystroke(benchmark::State& state) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    typeIntoSearchAll(state, std::make_unique<suppliers::EntriesInMemory>(suppliers::allSupplierEntries(*db)));
}

// The same on the file's index: nothing read when it opens, each keystroke asks the index.
void BM_SearchAllFieldsIndexedKeystroke(benchmark::State& state) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    if (!suppliers::hasSearchIndex(*db))
        return state.SkipWithError("the file has no search index");
    typeIntoSearchAll(state, suppliers::indexedFinder(*db));
}

// One text on the file's index, from the opened file to the entries found and the first screen's fields read.
void BM_SearchAllFieldsIndexedText(benchmark::State& state, const char* text) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    qint64 found = 0;
    for (auto _ : state) {
        const auto finder = suppliers::indexedFinder(*db);
        found = finder->find(QString::fromUtf8(text));
        for (int m = 0; m < std::min<qint64>(found, 30); ++m)
            benchmark::DoNotOptimize(finder->value(m, finder->field(m)));
    }
    state.counters["found"] = double(found);
}

void BM_SearchOneLetter(benchmark::State& s) { search(s, "k", true); }
void BM_SearchTwoLetters(benchmark::State& s) { search(s, "ka", true); }
void BM_SearchFiveLetters(benchmark::State& s) { search(s, "kabel", true); }
void BM_SearchNoMatch(benchmark::State& s) { search(s, "xyz", false); }
void BM_SearchLateMatch(benchmark::State& s) { search(s, "zeze", true); }
void BM_SearchUmlaut(benchmark::State& s) { search(s, "üb", true); }

} // namespace

#define SEARCH_BENCH(name)                                                                                             \
    BENCHMARK(name)                                                                                                    \
        ->Arg(100000)                                                                                                  \
        ->Arg(1000000)                                                                                                 \
        ->Unit(benchmark::kMicrosecond)                                                                                \
        ->Repetitions(3)                                                                                               \
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
SEARCH_BENCH(BM_SearchOneLetter);
SEARCH_BENCH(BM_SearchTwoLetters);
SEARCH_BENCH(BM_SearchFiveLetters);
SEARCH_BENCH(BM_SearchNoMatch);
SEARCH_BENCH(BM_SearchLateMatch);
SEARCH_BENCH(BM_SearchUmlaut);
BENCHMARK(BM_SearchAllFieldsIndexedKeystroke)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(26)
    ->Repetitions(3)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, rare, "lieferant123.")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, common, "gmbh")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, oneLetter, "e")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchAllFieldsKeystroke)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(130)
    ->Repetitions(3)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
