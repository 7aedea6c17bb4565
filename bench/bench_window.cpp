// The window: from process start to the first rows on screen, side by side
// with the bare sorted-key query; and a page down in the grid.
#include <QProcess>
#include <QtTest>
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "PairedTimes.h"
#include "WindowParts.h"
#include "controls/DbGrid.h"
#include "datamodule/TData.h"
#include "window/Tfmain.h"

namespace {

// Process start until the window shows its first rows, as a user waits for it;
// the counters: peak memory of that process with all keys read, and the
// longest turn of its event loop while they were read.
void BM_StartToFirstRow(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString folder = benchProgramFolder(n);
    double kb = 0;
    double longestStepUs = 0;
    for (auto _ : state) {
        QProcess probe;
        probe.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-probe"), folder});
        // Blocked until it writes: a poll on a timer would take turns on the cores it is timed on.
        while (!probe.canReadLine() && probe.waitForReadyRead(-1)) {
        }
        if (probe.readLine().trimmed() != "ERSTE ZEILE") {
            state.SkipWithError("the window showed no rows");
            break;
        }
        state.PauseTiming();
        probe.waitForFinished(-1);
        for (const QByteArray& line : probe.readAllStandardOutput().split('\n')) {
            if (line.startsWith("SPEICHER "))
                kb = std::max(kb, line.mid(9).toDouble());
            if (line.startsWith("SCHRITT "))
                longestStepUs = std::max(longestStepUs, line.mid(8).toDouble());
        }
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = kb / 1024;
    state.counters["longest_step_ms"] = longestStepUs / 1000;
}

// The floor: a process that opens the same file with its key and reads the
// sorted keys, as the sqlcipher shell would, and ends.
void BM_SortedKeyFloor(benchmark::State& state) {
    const QString file = benchFile(int(state.range(0)));
    for (auto _ : state) {
        const int rc =
            QProcess::execute(QCoreApplication::applicationFilePath(), {QStringLiteral("--key-floor"), file});
        if (rc != 0) {
            state.SkipWithError("the keys could not be read");
            break;
        }
    }
}

// Process start until the first rows are painted: a process of the
// program itself (the autotest build, which ends there) beside a bare Qt
// Widgets window that shows 30 rows from memory, turn about, each iteration
// one of each. "median_overhead_pct" is how much longer the program takes.
qint64 untilFirstRows(const QString& program, const QStringList& env) {
    QProcess p;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const QString& v : env)
        e.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
    p.setProcessEnvironment(e);
    QElapsedTimer clock;
    clock.start();
    p.start(program, {});
    while (!p.canReadLine() && p.waitForReadyRead(-1)) {
    }
    const qint64 took = clock.nsecsElapsed();
    const bool shown = p.readLine().trimmed() == "ERSTE ZEILE";
    p.waitForFinished(-1);
    return shown ? took : -1;
}

void BM_StartBesideBareWindow(benchmark::State& state) {
    const int n = int(state.range(0));
    // The autotest build reads the settings named after itself, beside it.
    const QString folder = benchProgramFolder(n);
    const QString program = folder + QStringLiteral("/Lieferanten-autotest");
    QFile::remove(program);
    QFile::copy(QStringLiteral(PROGRAM), program);
    QFile::remove(folder + QStringLiteral("/Lieferanten-autotest.ini"));
    QFile::copy(folder + QStringLiteral("/Lieferanten.ini"), folder + QStringLiteral("/Lieferanten-autotest.ini"));
    PairedTimes times;
    for (auto _ : state) {
        const qint64 bare = untilFirstRows(QStringLiteral(BARE_WINDOW), {});
        const qint64 ours = untilFirstRows(program, {QStringLiteral("LIEFERANTEN_AUTOTEST_FIRST_ROWS=1")});
        if (bare < 0 || ours < 0) {
            state.SkipWithError("no rows were painted");
            break;
        }
        times.add(0, bare);
        times.add(1, ours);
    }
    times.report(state, "bare_window", "program");
}

void BM_GridPageDown(benchmark::State& state) {
    const int n = int(state.range(0));
    auto window = std::make_unique<Tfmain>();
    auto data = std::make_unique<TData>([](const std::exception&) {}, dataset::defaultEngineFactory(),
                                        benchProgramFolder(n) + "/Lieferanten");
    window->bindData(data.get());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        state.SkipWithError("window not shown");
    parts::grid(window)->setFocus();
    for (auto _ : state) {
        if (data->Lieferanten->recNo() > n - 100)
            data->Lieferanten->first();
        QTest::keyClick(parts::grid(window), Qt::Key_PageDown);
        parts::grid(window)->viewport()->repaint();
        parts::edbemerkung(window)->repaint();
    }
    window->close();
}

// A start is one process: ten of them at each size, their median side by side.
void startsAtEachSize(benchmark::internal::Benchmark* b) {
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
    b->Repetitions(10)->ReportAggregatesOnly(true)->Iterations(1)->UseRealTime();
}

} // namespace

BENCHMARK(BM_StartToFirstRow)->Apply(startsAtEachSize);
BENCHMARK(BM_SortedKeyFloor)->Apply(startsAtEachSize);
BENCHMARK(BM_StartBesideBareWindow)->Arg(1000000)->Iterations(40)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GridPageDown)->Arg(1000000)->Unit(benchmark::kMillisecond);
