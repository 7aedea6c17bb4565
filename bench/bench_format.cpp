// The two file formats side by side in one run, on the same entries: the
// earlier (SQLCipher 3: 1 KB pages, HMAC-SHA1) that older versions wrote, and
// the current (SQLCipher 4: 4 KB pages, HMAC-SHA512). The second argument is
// the format: 0 earlier, 1 current.
#include <benchmark/benchmark.h>

#include <QFile>
#include <QProcess>
#include <cstdio>

#include "BenchFiles.h"
#include "database/DbEngine.h"
#include "suppliers/SupplierSchema.h"

namespace {

// benchFile(entries) written in the earlier format, as the standard shell converts.
QString earlierFile(int entries) {
    const QString current = benchFile(entries);
    const QString path = QString(current).replace(QStringLiteral(".db"), QStringLiteral("-sqlcipher3.db"));
    if (!QFile::exists(path)) {
        std::fprintf(stderr, "Schreibe %s im früheren Format ...\n", qPrintable(path));
        QProcess shell;
        shell.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), current});
        shell.write(QStringLiteral("PRAGMA key = '%1'; PRAGMA kdf_iter = 1000;\n"
                                   "ATTACH DATABASE '%2.tmp' AS alt KEY '%1'; PRAGMA alt.cipher_compatibility = 3;\n"
                                   "SELECT sqlcipher_export('alt'); DETACH DATABASE alt;\n")
                        .arg(QLatin1String(suppliers::databasePassword), path)
                        .toUtf8());
        shell.closeWriteChannel();
        shell.waitForFinished(-1);
        if (shell.exitCode() != 0 || !QFile::rename(path + ".tmp", path)) {
            std::fprintf(stderr, "Umwandeln fehlgeschlagen: %s\n", shell.readAllStandardError().constData());
            std::abort();
        }
    }
    return path;
}

std::unique_ptr<engine::Database> openIn(const benchmark::State& state) {
    const int n = int(state.range(0));
    const QString path = state.range(1) == 0 ? earlierFile(n) : benchFile(n);
    return engine::openDatabase(path, suppliers::builtInKey());
}

std::unique_ptr<engine::Recordset> sorted(engine::Database& db) {
    auto first = db.openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    return first->openRecordset();
}

void BM_FormatOpenToFirstRows(benchmark::State& state) {
    openIn(state);
    for (auto _ : state) {
        auto db = openIn(state);
        auto rs = sorted(*db);
        for (int i = 0; i < 30 && !rs->eof(); ++i, rs->moveNext())
            benchmark::DoNotOptimize(rs->value(2));
    }
}

void BM_FormatReadAllKeys(benchmark::State& state) {
    openIn(state);
    for (auto _ : state) {
        auto db = openIn(state);
        auto rs = sorted(*db);
        benchmark::DoNotOptimize(rs->recordCount());
    }
}

// A page of the grid (30 rows with every field) at places spread over the file.
void BM_FormatPageDown(benchmark::State& state) {
    auto db = openIn(state);
    auto rs = sorted(*db);
    const int n = int(rs->recordCount());
    const int columns = rs->fieldCount();
    int pos = 0;
    for (auto _ : state) {
        pos = (pos + 7919) % (n - 30);
        rs->setAbsolutePosition(pos);
        for (int i = 0; i < 30; ++i, rs->moveNext())
            for (int c = 0; c < columns; ++c)
                benchmark::DoNotOptimize(rs->value(c));
    }
}

// A save of one entry, with its kept version, at places spread over the file.
void BM_FormatSave(benchmark::State& state) {
    auto db = openIn(state);
    auto rs = sorted(*db);
    const int n = int(rs->recordCount());
    const int kdnr = rs->columnIndex("KDNR");
    int pos = 0, round = 0;
    for (auto _ : state) {
        pos = (pos + 7919) % n;
        rs->setAbsolutePosition(pos);
        rs->updateCurrent(rs->readForEdit(), {{kdnr, QStringLiteral("B-%1").arg(++round)}});
    }
}

void formatsAtEachSize(benchmark::internal::Benchmark* b) {
    for (const int n : {10000, 100000, 1000000})
        for (const int format : {0, 1})
            b->Args({n, format});
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

} // namespace

BENCHMARK(BM_FormatOpenToFirstRows)->Apply(formatsAtEachSize);
BENCHMARK(BM_FormatReadAllKeys)->Apply(formatsAtEachSize);
BENCHMARK(BM_FormatPageDown)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FormatSave)->Args({1000000, 0})->Args({1000000, 1})->Unit(benchmark::kMillisecond);
