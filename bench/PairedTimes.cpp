/*
 * add adds each time to a running total and to the list of single times for its variant. report
 * turns those into means, medians and the second variant's excess over the first.
 */
#include "PairedTimes.h"

#include <algorithm>
#include <string>

namespace {

// Takes the vector by value, so nth_element reorders a copy. With an even count it takes the upper
// middle: for 4 times it takes index 2.
double medianMs(std::vector<qint64> nanoseconds) {
    if (nanoseconds.empty())
        return 0;
    std::nth_element(nanoseconds.begin(), nanoseconds.begin() + nanoseconds.size() / 2, nanoseconds.end());
    return double(nanoseconds[nanoseconds.size() / 2]) / 1e6;
}

// For example, 12 ms against 10 ms gives 20; a first value of 0 gives 0 instead of dividing by it.
double percentMore(double second, double first) { return first > 0 ? (second / first - 1) * 100 : 0; }

} // namespace

// variant indexes the two-element arrays, so only 0 and 1 are valid.
void PairedTimes::add(int variant, qint64 nanoseconds) {
    m_spent[variant] += nanoseconds;
    m_each[variant].push_back(nanoseconds);
}

void PairedTimes::report(benchmark::State& state, const char* first, const char* second) {
    const auto mean = [this](int v) {
        // Divides by at least 1, so a variant with no times reports 0.
        return double(m_spent[v]) / double(std::max<size_t>(1, m_each[v].size())) / 1e6;
    };
    state.counters[std::string(first) + "_ms"] = mean(0);
    state.counters[std::string(second) + "_ms"] = mean(1);
    state.counters["overhead_pct"] = percentMore(mean(1), mean(0));
    // The median, untouched by the occasional slow flush.
    const double median0 = medianMs(m_each[0]);
    const double median1 = medianMs(m_each[1]);
    state.counters["median_" + std::string(first) + "_ms"] = median0;
    state.counters["median_" + std::string(second) + "_ms"] = median1;
    state.counters["median_overhead_pct"] = percentMore(median1, median0);
}
