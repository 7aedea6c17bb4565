// One-time codes: what the window does each second for the shown entry (read
// the secret, compute its code), for each hash a site may ask for.
#include <benchmark/benchmark.h>

#include "passwords/OneTimeCode.h"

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
