#include "HistorySaves.h"

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

#include "DbEngine.h"
#include "History.h"

namespace {

double medianMs(std::vector<qint64>& nanoseconds) {
    if (nanoseconds.empty())
        return 0;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2, nanoseconds.end());
    return double(nanoseconds[nanoseconds.size() / 2]) / 1e6;
}

double percentMore(double with, double without) { return without > 0 ? (with / without - 1) * 100 : 0; }

} // namespace

void measureSavesWithAndWithoutHistory(benchmark::State& state, engine::Database& db, int n) {
    auto first = db.openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    auto rs = first->openRecordset();
    rs->recordCount();
    const int kdnr = rs->columnIndex("KDNR");
    int pos = 0;
    int change = 0;
    qint64 spent[2] = {0, 0};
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
        each[keep].push_back(took);
    }
    engine::history::setKept(true);
    const double without = double(spent[0]) / double(std::max<size_t>(1, each[0].size())) / 1e6;
    const double with = double(spent[1]) / double(std::max<size_t>(1, each[1].size())) / 1e6;
    state.counters["without_ms"] = without;
    state.counters["with_ms"] = with;
    state.counters["overhead_pct"] = percentMore(with, without);
    // The median save, untouched by the disk's occasional slow flush.
    const double medianWithout = medianMs(each[0]);
    const double medianWith = medianMs(each[1]);
    state.counters["median_without_ms"] = medianWithout;
    state.counters["median_with_ms"] = medianWith;
    state.counters["median_overhead_pct"] = percentMore(medianWith, medianWithout);
}
