/*
 * Times single saves on a sorted recordset, switching between not keeping and keeping a version on
 * each turn, and hands each time to PairedTimes as variant 0 or 1.
 */
#include "HistorySaves.h"

#include <QElapsedTimer>

#include "PairedTimes.h"
#include "database/DbEngine.h"
#include "stores/History.h"

void measureSavesWithAndWithoutHistory(benchmark::State& state, engine::Database& db, int n) {
    auto first = db.openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    auto rs = first->openRecordset();
    // Reads every key before timing, so no save pays for loading keys.
    rs->recordCount();
    const int kdnr = rs->columnIndex("KDNR");
    int pos = 0;
    int change = 0;
    PairedTimes times;
    QElapsedTimer clock;
    for (auto _ : state) {
        // change starts at 0, so the first save runs without a kept version and the next one with
        // it.
        const int keep = change % 2;
        engine::history::setKeepingVersionsForBenchmark(keep == 1);
        pos = (pos + 7919) % n;
        clock.start();
        rs->setAbsolutePosition(pos);
        rs->updateCurrent(rs->readForEdit(), {{kdnr, QStringLiteral("K-neu-%1").arg(++change)}});
        times.add(keep, clock.nsecsElapsed());
    }
    // Turns version keeping back on, so later code in the same process keeps versions again.
    engine::history::setKeepingVersionsForBenchmark(true);
    times.report(state, "without", "with");
}
