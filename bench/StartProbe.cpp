/*
 * Shows the program's window in a probe process and reports when its first rows appear, the
 * longest single event-loop turn while the rest of the keys are read, and the peak memory.
 * runKeyFloorProbe skips the window altogether and only runs the sorted key query.
 */
#include "StartProbe.h"
#include "WindowParts.h"

#include <QtTest>
#include <sys/resource.h>

#include "BenchFiles.h"
#include "controls/DbGrid.h"
#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "sqlite/SqliteStatement.h"
#include "suppliers/SupplierSchema.h"
#include "window/Tfmain.h"

// Resets the window first, so it goes before the data it is bound to. Default member order would
// destroy the data first.
ProbeWindow::~ProbeWindow() { window.reset(); }

bool showProbeWindow(const QString& programFolder, ProbeWindow& shown) {
    shown.window = std::make_unique<Tfmain>();
    // The error callback ignores every exception.
    shown.data = std::make_unique<TData>([](const std::exception&) {}, dataset::defaultEngineFactory(),
                                         programFolder + "/Lieferanten");
    shown.window->bindData(shown.data.get());
    shown.window->show();
    return QTest::qWaitForWindowExposed(shown.window.get());
}

int runStartProbe(const QString& programFolder) {
    ProbeWindow shown;
    if (!showProbeWindow(programFolder, shown))
        return 1;
    const auto& window = shown.window;
    const auto& data = shown.data;
    window->repaint();
    // An empty grid after the first paint counts as a failed start.
    if (parts::grid(window)->model()->rowCount() == 0)
        return 1;
    std::printf("ERSTE ZEILE\n");
    std::fflush(stdout);
    // The rest of the keys, read between events: the longest time the window waits for one turn.
    QElapsedTimer turn;
    qint64 longest = 0;
    // Done only when every key is read and the grid shows as many rows as the table knows.
    const auto allShown = [&] {
        return data->Lieferanten->allKeysRead() &&
               parts::grid(window)->model()->rowCount() == data->Lieferanten->knownRecordCount();
    };
    while (!allShown()) {
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, turn.nsecsElapsed());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The longest turn is printed in microseconds; on Linux ru_maxrss is in kilobytes.
    std::printf("SCHRITT %lld\nSPEICHER %ld\n", static_cast<long long>(longest / 1000), usage.ru_maxrss);
    return 0;
}

int runKeyFloorProbe(const QString& file) {
    auto db = engine::openDatabase(file, suppliers::builtInKey(), {.readOnly = true});
    const QByteArray sql = sortedKeysSql();
    engine::Statement st(db->handle(), sql.constData());
    qint64 sum = 0;
    while (st.step())
        sum += st.columnInt(0);
    // The sum only forces every row to be stepped. A file with no rows, or IDs that add up to 0 or
    // less, exits with 1.
    return sum > 0 ? 0 : 1;
}
