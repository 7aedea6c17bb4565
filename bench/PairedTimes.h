#pragma once

#include <QtGlobal>
#include <benchmark/benchmark.h>
#include <vector>

// The times of two variants of one action, measured turn about in one loop:
// both see the same server, cache and machine load, so the difference is the
// second variant's own cost.
class PairedTimes {
public:
    void add(int variant, qint64 nanoseconds);
    // Counters: the mean and the median of each ("<name>_ms", "median_<name>_ms")
    // and how much longer the second takes, in percent ("overhead_pct",
    // "median_overhead_pct").
    void report(benchmark::State& state, const char* first, const char* second);

private:
    qint64 m_spent[2] = {0, 0};
    std::vector<qint64> m_each[2];
};
