// The search box's locate, run on every keystroke.
#include <QCoreApplication>
#include <QHash>
#include <QProcess>
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "SearchAllTyping.h"
#include "datamodule/TData.h"
#include "suppliers/EntryFinder.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierSchema.h"

namespace {

// Times the supplier search at 100000 and 1000000 entries in four ways: a prefix locate on the
// Firma column of the data module's Lieferanten table; the all-fields search on entries read into
// memory; the same search on the file's search index; and a child process of this program, started
// with --search-probe, that runs the search in its window and reports its times. module() opens
// one TData per entry count and keeps it, so every locate benchmark at a size shares one opened
// table. The registrations at the end pick each benchmark's sizes, units, iteration counts and
// repetitions.
TData& module(int entries) {
    // The map is keyed by entry count and lives until the process ends, so a size is opened at
    // most once however many benchmarks use it.
    static std::map<int, std::unique_ptr<TData>> modules;
    auto& m = modules[entries];
    // Only the first call for a size builds the module; errors it reports are printed to stderr.
    if (!m)
        m = std::make_unique<TData>([](const std::exception& e) { std::fprintf(stderr, "%s\n", e.what()); },
                                    dataset::defaultEngineFactory(), benchProgramFolder(entries) + "/Lieferanten");
    return *m;
}

// Shared body of the locate benchmarks; the text is the prefix typed and expectMatch the result
// each locate must give.
void search(benchmark::State& state, const char* text, bool expectMatch) {
    const int n = int(state.range(0));
    dataset::DaoTable& t = *module(n).Lieferanten;
    const QString prefix = QString::fromUtf8(text);
    for (auto _ : state) {
        // Every locate starts from the first row, so each iteration searches the same stretch of
        // the table and not onward from the last match.
        t.first();
        const bool found = t.locate(QStringLiteral("Firma"), prefix, true, true);
        // A wrong result marks the run with an error, so a table without the expected entries
        // yields no time.
        if (found != expectMatch)
            state.SkipWithError("unexpected search result");
    }
}

// The search over every field on a file: a keystroke, the entries read once when it opened.
void BM_SearchAllFieldsKeystroke(benchmark::State& state) {
    // The file is opened and all its entries are read before typeIntoSearchAll runs the timed
    // loop, so only the keystrokes are timed.
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    typeIntoSearchAll(state, std::make_unique<suppliers::EntriesInMemory>(suppliers::allSupplierEntries(*db)));
}

// The same on the file's index: nothing read when it opens, each keystroke asks the index.
void BM_SearchAllFieldsIndexedKeystroke(benchmark::State& state) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    // Without an index there is nothing to measure, so the run ends with an error.
    if (!suppliers::hasSearchIndex(*db))
        return state.SkipWithError("the file has no search index");
    typeIntoSearchAll(state, suppliers::indexedFinder(*db));
}

// One text on the file's index as the window searches it: the keystroke's answer (the first slice of 30 ms),
// the first screen of matches, and the whole search in slices; the time is the whole search's.
void BM_SearchAllFieldsIndexedText(benchmark::State& state, const char* text) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))),
                                              QString::fromLatin1(suppliers::databasePassword), true);
    // Overwritten each iteration; the counters report the last run's slices.
    SlicedSearch times;
    for (auto _ : state) {
        // The finder is made inside the loop, so setting it up on the index counts in every
        // iteration's time.
        const auto finder = suppliers::indexedFinder(*db);
        times = searchInSlices(*finder, QString::fromUtf8(text));
    }
    state.counters["found"] = times.found;
    state.counters["answer_ms"] = times.answerMs;
    state.counters["screen_ms"] = times.screenMs;
}

// The search over every field in the program's window, in a process of its own with every key of the window
// read: the time is the whole search's, in slices between events; the counters: opening the window, the
// keystroke's answer, the first screen of matches, and the peak memory of the window before and with the search.
void BM_SearchAllFieldsInWindow(benchmark::State& state, const char* text) {
    const QString folder = benchProgramFolder(int(state.range(0)));
    // Keys the probe printed, mapped to their numbers; a later iteration overwrites earlier
    // values.
    QHash<QByteArray, double> heard;
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--search-probe"), folder, QString::fromUtf8(text)});
        // Waits with no timeout; a probe that crashes or exits nonzero ends the loop.
        if (!probe.waitForFinished(-1) || probe.exitCode() != 0) {
            state.SkipWithError("the search probe failed");
            break;
        }
        // Each output line is "KEY value", split at the first space; a line whose space is missing
        // or first is skipped. "FERTIG_US 1500" stores 1500 under FERTIG_US.
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
            if (const qsizetype space = line.indexOf(' '); space > 0)
                heard[line.left(space)] = line.mid(space + 1).toDouble();
        // With UseManualTime the probe's own figure is the iteration time, so process start is not
        // counted: 1500 µs becomes 0.0015 s. A missing key gives 0.
        state.SetIterationTime(heard.value("FERTIG_US") / 1e6);
    }
    // Microseconds become milliseconds and kB become MB.
    state.counters["open_ms"] = heard.value("OEFFNEN_US") / 1000;
    state.counters["answer_ms"] = heard.value("ANTWORT_US") / 1000;
    state.counters["screen_ms"] = heard.value("BILDSCHIRM_US") / 1000;
    state.counters["found"] = heard.value("GEFUNDEN");
    state.counters["window_MB"] = heard.value("FENSTER_KB") / 1024;
    state.counters["search_MB"] = heard.value("SUCHE_KB") / 1024;
}

void BM_SearchOneLetter(benchmark::State& s) { search(s, "k", true); }
void BM_SearchTwoLetters(benchmark::State& s) { search(s, "ka", true); }
void BM_SearchFiveLetters(benchmark::State& s) { search(s, "kabel", true); }
void BM_SearchNoMatch(benchmark::State& s) { search(s, "xyz", false); }
void BM_SearchLateMatch(benchmark::State& s) { search(s, "zeze", true); }
void BM_SearchUmlaut(benchmark::State& s) { search(s, "üb", true); }

} // namespace

// Each locate benchmark at both sizes, repeated three times, with a "max" over the repetitions
// added to the usual statistics.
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
// A fixed iteration count keeps the number of typed keystrokes the same at both sizes.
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
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, twoRareLetters, "qy")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, tenthOfAll, "lieferant1")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SearchAllFieldsIndexedText, fewInAThousand, "str")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
// Each iteration starts a whole process, so one per size, timed by the probe's own figure.
#define SEARCH_IN_WINDOW(name, text)                                                                                   \
    BENCHMARK_CAPTURE(BM_SearchAllFieldsInWindow, name, text)                                                          \
        ->Arg(100000)                                                                                                  \
        ->Arg(1000000)                                                                                                 \
        ->UseManualTime()                                                                                              \
        ->Iterations(1)                                                                                                \
        ->Unit(benchmark::kMillisecond)
SEARCH_IN_WINDOW(common, "gmbh");
SEARCH_IN_WINDOW(oneLetter, "e");
SEARCH_IN_WINDOW(tenthOfAll, "lieferant1");
SEARCH_IN_WINDOW(fewInAThousand, "str");
SEARCH_IN_WINDOW(rare, "lieferant123.");
// Reading every entry into memory is run at 100000 entries only.
BENCHMARK(BM_SearchAllFieldsKeystroke)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(130)
    ->Repetitions(3)
    ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
