// The same measurements on a PostgreSQL server, when $LIEFERANTEN_BENCH_PG names one.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <cstring>

#include "BenchFiles.h"
#include "HistorySaves.h"
#include "PairedTimes.h"
#include "SearchAllTyping.h"
#include "WindowParts.h"
#include "controls/DbGrid.h"
#include "crypto/MemberKeys.h"
#include "database/DbEngine.h"
#include "datamodule/TData.h"
#include "stores/TeamMembers.h"
#include "suppliers/EntrySearch.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierMembers.h"
#include "suppliers/SupplierSchema.h"
#include "window/Tfmain.h"

namespace {

// The company password of the encrypted bench tables.
const QString benchCompanyPassword = QStringLiteral("Bench-Tinte-Wal-42");

// A schema "bench100000" on the server, filled once; with versions, a schema
// "bench100000verlauf10" whose entries have that many kept versions each;
// encrypted, "bench100000krypt" with the same entries, every field but ID and
// Firma encrypted.
QString serverAddress(int entries, int versions = 0, bool encrypted = false, const QString& kind = {}) {
    const QString base = qEnvironmentVariable("LIEFERANTEN_BENCH_PG");
    if (base.isEmpty())
        return {};
    const QString schema = (versions > 0 ? QStringLiteral("bench%1verlauf%2").arg(entries).arg(versions)
                                         : QStringLiteral("bench%1").arg(entries)) +
                           (encrypted ? QStringLiteral("krypt") : QString()) + kind;
    auto db = engine::openDatabase(base, QString());
    db->execute(QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(schema));
    const QString uri =
        base + (base.contains(u'?') ? u'&' : u'?') + QStringLiteral("options=-csearch_path%3D") + schema;
    auto inSchema = engine::openDatabase(uri, QString());
    if (!inSchema->connection().hasTable(QStringLiteral("Lieferanten"))) {
        std::fprintf(stderr, "Erzeuge %d Einträge auf dem Server ...\n", entries);
        QProcess::execute(QStringLiteral(ADMIN_TOOL), {QStringLiteral("generate"), uri, QString::number(entries)});
        if (versions > 0)
            fillHistory(*inSchema, entries, versions);
        if (encrypted) {
            QProcess passwd;
            passwd.start(QStringLiteral(ADMIN_TOOL),
                         {QStringLiteral("passwd"), uri, QStringLiteral("--kennwort-stdin")});
            passwd.write(benchCompanyPassword.toUtf8() + '\n');
            passwd.closeWriteChannel();
            passwd.waitForFinished(-1);
            // Every row was written anew: compacted, both tables lie alike on disk.
            inSchema->execute(QStringLiteral("VACUUM FULL \"Lieferanten\""));
            inSchema->execute(QStringLiteral("VACUUM FULL \"LieferantenVerlauf\""));
        }
        inSchema->execute(QStringLiteral("ANALYZE \"Lieferanten\""));
        inSchema->execute(QStringLiteral("ANALYZE \"LieferantenVerlauf\""));
    }
    return uri;
}

std::unique_ptr<engine::Recordset> sorted(engine::Database& db) {
    auto first = db.openRecordset("Lieferanten");
    first->setSort("[Firma] ASC ");
    return first->openRecordset();
}

void BM_ServerOpenSortedAndFirstRow(benchmark::State& state) {
    const QString uri = serverAddress(int(state.range(0)));
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    for (auto _ : state) {
        auto db = engine::openDatabase(uri, QString());
        auto rs = sorted(*db);
        benchmark::DoNotOptimize(rs->value(2));
    }
}

void BM_ServerMoveOneRow(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString uri = serverAddress(n);
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    auto db = engine::openDatabase(uri, QString());
    auto rs = sorted(*db);
    int pos = 0;
    for (auto _ : state) {
        pos = (pos + 997) % n;
        rs->setAbsolutePosition(pos);
        benchmark::DoNotOptimize(rs->value(2));
    }
}

void BM_ServerSearch(benchmark::State& state, const char* text) {
    const QString uri = serverAddress(int(state.range(0)));
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    auto db = engine::openDatabase(uri, QString());
    auto rs = sorted(*db);
    const int firma = rs->columnIndex("Firma");
    const QString prefix = QString::fromUtf8(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(rs->findFirstPrefix(firma, prefix));
}

// The file's save benchmark on the server: there a kept version goes into the
// server's write-ahead log with the change.
void BM_ServerSaveWithAndWithoutHistory(benchmark::State& state) {
    const int n = int(state.range(0));
    const QString uri = serverAddress(n, 10);
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    auto db = engine::openDatabase(uri, QString());
    measureSavesWithAndWithoutHistory(state, *db, n);
}

// The same table plain and encrypted, measured turn about (PairedTimes).
// The company password's derivation (Argon2id) is measured on its own: it is
// slow on purpose, and the user types the password first anyway.
std::unique_ptr<engine::Database> openBenchTable(const QString& uri, bool encrypted) {
    auto db = engine::openDatabase(uri, QString());
    if (encrypted)
        db->connection().unlock(QStringLiteral("Lieferanten"), benchCompanyPassword);
    return db;
}

// What the window reads for a screen: every field of the current entry (the
// remark included), and the grid's other 24 rows from there in one read.
void readScreen(engine::Recordset& rs) {
    for (int c = 0; c < rs.fieldCount(); ++c)
        benchmark::DoNotOptimize(rs.value(c));
    std::vector<engine::Bookmark> rows;
    const int from = rs.absolutePosition();
    const int known = rs.countAtLeast(from + 25);
    for (int i = 1; i < 25 && from + i < known; ++i)
        rows.push_back(rs.bookmarkAt(from + i));
    benchmark::DoNotOptimize(rs.readRows(rows));
}

// Both tables, or none when there is no bench server.
struct BothTables {
    explicit BothTables(int n) : uri{serverAddress(n), serverAddress(n, 0, true)} {}
    bool ready() const { return !uri[0].isEmpty(); }
    QString uri[2];
};

// Both tables open and sorted, the encrypted one unlocked.
struct OpenTables {
    explicit OpenTables(const BothTables& tables)
        : db{openBenchTable(tables.uri[0], false), openBenchTable(tables.uri[1], true)}, rs{sorted(*db[0]),
                                                                                            sorted(*db[1])} {}
    std::unique_ptr<engine::Database> db[2];
    std::unique_ptr<engine::Recordset> rs[2];
};

// Starting on a table: connecting, the sorted keys, the first screen of rows.
void BM_ServerStartPlainAndEncrypted(benchmark::State& state) {
    const BothTables tables(int(state.range(0)));
    if (!tables.ready())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    PairedTimes times;
    QElapsedTimer clock;
    int turn = 0;
    for (auto _ : state) {
        const int encrypted = turn++ % 2;
        clock.start();
        auto db = engine::openDatabase(tables.uri[encrypted], QString());
        qint64 took = clock.nsecsElapsed();
        if (encrypted)
            db->connection().unlock(QStringLiteral("Lieferanten"), benchCompanyPassword);
        clock.start();
        auto rs = sorted(*db);
        readScreen(*rs);
        took += clock.nsecsElapsed();
        times.add(encrypted, took);
    }
    times.report(state, "plain", "encrypted");
}

// Page Down: a screen of rows somewhere else in the table.
void BM_ServerPageDownPlainAndEncrypted(benchmark::State& state) {
    const int n = int(state.range(0));
    const BothTables tables(n);
    if (!tables.ready())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    OpenTables open(tables);
    std::unique_ptr<engine::Recordset>* rs = open.rs;
    PairedTimes times;
    QElapsedTimer clock;
    int turn = 0, pos = 0;
    for (auto _ : state) {
        const int encrypted = turn++ % 2;
        if (encrypted == 0)
            pos = (pos + 9973) % (n - 25);
        clock.start();
        rs[encrypted]->setAbsolutePosition(pos);
        readScreen(*rs[encrypted]);
        times.add(encrypted, clock.nsecsElapsed());
    }
    times.report(state, "plain", "encrypted");
}

// The program's window on a server table, in a program folder of its own.
struct ServerWindow {
    ServerWindow(const QString& uri, TData::PasswordPrompt prompt) {
        QFile ini(folder.filePath(QStringLiteral("Lieferanten.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write(QStringLiteral("[DB]\nmain=%1\n").arg(uri).toUtf8());
        ini.close();
        data = std::make_unique<TData>([](const std::exception&) {}, dataset::defaultEngineFactory(),
                                       folder.filePath(QStringLiteral("Lieferanten")), std::move(prompt));
        window = std::make_unique<Tfmain>();
        window->bindData(data.get());
        window->show();
        shown = QTest::qWaitForWindowExposed(window.get());
        parts::grid(window)->setFocus();
    }
    QTemporaryDir folder;
    bool shown = false;
    std::unique_ptr<TData> data;
    std::unique_ptr<Tfmain> window;
};

// Page Down as the user sees it: the key in the grid until the new screen of
// rows and the current entry's fields are painted, in two windows turn about.
void BM_ServerWindowPageDownPlainAndEncrypted(benchmark::State& state) {
    const int n = int(state.range(0));
    const BothTables tables(n);
    if (!tables.ready())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    const auto prompt = [](const QString&, int, PasswordKind) { return std::optional<QString>(benchCompanyPassword); };
    ServerWindow windows[2] = {ServerWindow(tables.uri[0], prompt), ServerWindow(tables.uri[1], prompt)};
    if (!windows[0].shown || !windows[1].shown)
        return state.SkipWithError("window not shown");
    PairedTimes times;
    QElapsedTimer clock;
    int turn = 0;
    qint64 rowsRead = 0;
    for (auto _ : state) {
        const int encrypted = turn++ % 2;
        ServerWindow& w = windows[encrypted];
        if (w.data->Lieferanten->recNo() > n - 100)
            w.data->Lieferanten->first();
        const qint64 readBefore = parts::grid(w.window)->gridModel()->rowsRead();
        clock.start();
        QTest::keyClick(parts::grid(w.window), Qt::Key_PageDown);
        QCoreApplication::processEvents();
        parts::grid(w.window)->viewport()->repaint();
        parts::edbemerkung(w.window)->repaint();
        times.add(encrypted, clock.nsecsElapsed());
        rowsRead += parts::grid(w.window)->gridModel()->rowsRead() - readBefore;
    }
    times.report(state, "plain", "encrypted");
    state.counters["rows_read_per_page"] = double(rowsRead) / double(turn);
}

// One keystroke in the search box: the first match, and the fields the window shows of it.
void BM_ServerSearchPlainAndEncrypted(benchmark::State& state) {
    const BothTables tables(int(state.range(0)));
    if (!tables.ready())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    OpenTables open(tables);
    std::unique_ptr<engine::Recordset>* rs = open.rs;
    const int firma = rs[0]->columnIndex("Firma");
    const QStringList prefixes{"k", "ka", "kab", "m", "mo", "mon"};
    PairedTimes times;
    QElapsedTimer clock;
    int turn = 0;
    for (auto _ : state) {
        const int encrypted = turn % 2;
        const QString& prefix = prefixes[(turn++ / 2) % prefixes.size()];
        clock.start();
        rs[encrypted]->findFirstPrefix(firma, prefix);
        for (int c = 0; c < rs[encrypted]->fieldCount(); ++c)
            benchmark::DoNotOptimize(rs[encrypted]->value(c));
        times.add(encrypted, clock.nsecsElapsed());
    }
    times.report(state, "plain", "encrypted");
}

// A save of two changed fields, the server keeping the version.
void BM_ServerSavePlainAndEncrypted(benchmark::State& state) {
    const int n = int(state.range(0));
    const BothTables tables(n);
    if (!tables.ready())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    OpenTables open(tables);
    std::unique_ptr<engine::Recordset>* rs = open.rs;
    const int kdnr = rs[0]->columnIndex("KDNR");
    const int password = rs[0]->columnIndex("Kennwort");
    PairedTimes times;
    QElapsedTimer clock;
    int turn = 0, pos = 0;
    for (auto _ : state) {
        const int encrypted = turn++ % 2;
        if (encrypted == 0)
            pos = (pos + 7919) % n;
        engine::Recordset& r = *rs[encrypted];
        clock.start();
        r.setAbsolutePosition(pos);
        r.updateCurrent(r.readForEdit(), {{kdnr, QStringLiteral("B-%1").arg(turn)},
                                          {password, QStringLiteral("Kennwort-%1").arg(turn)}});
        times.add(encrypted, clock.nsecsElapsed());
    }
    times.report(state, "plain", "encrypted");
}

void BM_ServerCompanyPassword(benchmark::State& state) {
    const QString uri = serverAddress(int(state.range(0)), 0, true);
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    auto db = engine::openDatabase(uri, QString());
    for (auto _ : state) {
        state.PauseTiming();
        db = engine::openDatabase(uri, QString());
        state.ResumeTiming();
        benchmark::DoNotOptimize(db->connection().unlock(QStringLiteral("Lieferanten"), benchCompanyPassword));
    }
}

// The process's resident memory now and at its peak, in kB; the peak set back to now.
qint64 residentKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The search over every field on the encrypted table as the window runs it: read in pages, decrypted and folded
// on every core, searched as it comes. The time is the whole search's; the counters: the keystroke's answer (the
// first slice), the first screen of matches, opening it (the table's columns), and the memory the search took at its
// peak over what the process held.
void BM_ServerSearchAllFieldsPaged(benchmark::State& state, const char* text) {
    const QString uri = serverAddress(int(state.range(0)), 0, true);
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    auto db = openBenchTable(uri, true);
    SlicedSearch times;
    double addedMb = 0, openMs = 0;
    for (auto _ : state) {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5"); // the peak starts again from here
        clear.close();
        const qint64 before = residentKb("VmRSS:");
        QElapsedTimer opening;
        opening.start();
        auto finder = suppliers::pagedFinder(*db);
        openMs = double(opening.nsecsElapsed()) / 1e6;
        times = searchInSlices(*finder, QString::fromUtf8(text));
        addedMb = double(residentKb("VmHWM:") - before) / 1024;
        state.PauseTiming(); // wiping it when the window closes is not waited for
        finder.reset();
        state.ResumeTiming();
    }
    state.counters["open_ms"] = openMs;
    state.counters["answer_ms"] = times.answerMs;
    state.counters["screen_ms"] = times.screenMs;
    state.counters["found"] = times.found;
    state.counters["added_MB"] = addedMb;
}

void BM_ServerSearchAllFieldsKeystroke(benchmark::State& state) {
    const QString uri = serverAddress(int(state.range(0)), 0, true);
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    typeIntoSearchAll(state, suppliers::pagedFinder(*openBenchTable(uri, true)));
}

// Removing a colleague where each has a key of their own: a new table key,
// every entry and kept version encrypted anew under it in one transaction,
// and the key sealed to those who stay. A colleague who asked is removed
// each time (put back between the runs).
void BM_ServerRemoveMember(benchmark::State& state) {
    const QString uri = serverAddress(int(state.range(0)), 0, true, QStringLiteral("mitglieder"));
    if (uri.isEmpty())
        return state.SkipWithError("LIEFERANTEN_BENCH_PG is not set");
    const QString owners = QStringLiteral("Bench-Leuchtturm-Hafer-42");
    auto db = openBenchTable(uri, true);
    if (db->connection().cipher(QStringLiteral("Lieferanten")))
        suppliers::turnIntoMembersTable(*db, owners); // from the company password, as the owner, once
    else
        db->connection().unlock(QStringLiteral("Lieferanten"), owners);
    const QString members = db->connection().qualified(engine::membersTableName(QStringLiteral("Lieferanten")));
    for (auto _ : state) {
        state.PauseTiming();
        db->execute(QStringLiteral("INSERT INTO %1 (\"Rolle\", \"Oeffentlich\", \"Angefragt\") VALUES "
                                   "('bench_kollege', $1, '2026-12-17')")
                        .arg(members),
                    {QString::fromLatin1(engine::MemberKeyPair::generate().publicKey.toBase64())});
        state.ResumeTiming();
        suppliers::removeMember(*db, QStringLiteral("bench_kollege"));
    }
}

} // namespace

BENCHMARK(BM_ServerRemoveMember)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ServerSearchAllFieldsPaged, common, "gmbh")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ServerSearchAllFieldsPaged, tenthOfAll, "lieferant1")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_ServerSearchAllFieldsPaged, rare, "lieferant123.")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(BM_ServerSearchAllFieldsKeystroke)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(130);
BENCHMARK(BM_ServerStartPlainAndEncrypted)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_ServerPageDownPlainAndEncrypted)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_ServerWindowPageDownPlainAndEncrypted)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_ServerSearchPlainAndEncrypted)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3000);
BENCHMARK(BM_ServerSavePlainAndEncrypted)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(4000);
BENCHMARK(BM_ServerCompanyPassword)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ServerOpenSortedAndFirstRow)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_ServerMoveOneRow)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServerSearch, one_letter, "k")->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServerSearch, five_letters, "kabel")->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServerSearch, no_match, "xyz")->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ServerSearch, umlaut, "üb")->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ServerSaveWithAndWithoutHistory)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(5)->Repetitions(3);
