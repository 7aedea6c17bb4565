/*
 * Runs one probe when the arguments name one, and otherwise runs the benchmarks registered in the
 * other files.
 */
#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstring>

#include "SearchProbe.h"
#include "StartProbe.h"

int main(int argc, char** argv) {
    // Uses the offscreen platform unless the caller chose one, so windows work without a display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Created before any mode, since probes and benchmarks both build widgets.
    QApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--start-probe") == 0)
        return runStartProbe(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "--key-floor") == 0)
        return runKeyFloorProbe(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && std::strcmp(argv[1], "--search-probe") == 0)
        return runSearchProbe(QString::fromLocal8Bit(argv[2]), QString::fromUtf8(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
