// One-time codes: what the window does each second for the shown entry (read
// the secret, compute its code), for each hash a site may ask for; and the
// password report.
#include <benchmark/benchmark.h>

#include "BenchFiles.h"
#include "database/DbEngine.h"
#include "datamodule/PasswordReport.h"
#include "passwords/OneTimeCode.h"
#include "suppliers/SupplierSchema.h"

namespace {

void BM_OneTimeCodeEachSecond(benchmark::State& state) {
    static const char* const hashes[] = {"SHA1", "SHA256", "SHA512"};
    const QString secret =
        QStringLiteral("otpauth://totp/Lieferant:einkauf?secret=GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ&algorithm=%1&digits=8")
            .arg(QLatin1String(hashes[state.range(0)]));
    qint64 now = 1111111109;
    for (auto _ : state) {
        const auto setup = passwords::readOneTimeSecret(secret);
        benchmark::DoNotOptimize(passwords::oneTimeCode(*setup, ++now));
    }
    state.SetLabel(hashes[state.range(0)]);
}

} // namespace

BENCHMARK(BM_OneTimeCodeEachSecond)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// The password report at 100,000 entries: read, decrypt, estimate every password, look at the history.
namespace {

void BM_PasswordReport(benchmark::State& state) {
    auto db = suppliers::openSupplierDatabase(benchFile(int(state.range(0))), suppliers::builtInKey(), true);
    size_t found = 0;
    for (auto _ : state)
        found = passwordReport(*db, passwords::HealthOptions{}).size();
    state.counters["auffaellig"] = double(found);
}

} // namespace

BENCHMARK(BM_PasswordReport)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
