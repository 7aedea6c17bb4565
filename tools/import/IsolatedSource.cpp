/*
 * Reads an Access table in a child process and brings it back to this one. readAccessTableIsolated
 * starts the program itself with childArgument under memory and core-dump limits. In the child,
 * serveAccessTable writes progress frames and then either one table frame or one failure frame to
 * standard output. Each frame is a length-prefixed byte array whose first byte is its type. In the
 * parent, ChildFrames collects output until whole frames can be taken and decodes them within the
 * limits. refuseBadEnd turns every ending other than a complete, silent table into a German
 * failure.
 */
#include "IsolatedSource.h"
#include "ToolFailure.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <optional>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What the child writes, one frame after another: a type, then its data.
enum Frame : quint8 { Progress = 'P', Table = 'T', Failure = 'E' };
// The child's exit code when its memory ran out.
constexpr int outOfMemory = 4;

// Streaming a QByteArray puts its 32-bit length before it, which lets the reader tell whether a
// frame has fully arrived.
void writeFrame(const QByteArray& frame) {
    QByteArray framed;
    QDataStream out(&framed, QIODevice::WriteOnly);
    out << frame;
    for (qsizetype done = 0; done < framed.size();) {
        // Loops because write may take only part of the data.
        const ssize_t n = ::write(STDOUT_FILENO, framed.constData() + done, size_t(framed.size() - done));
        // A failed write ends the child at once with code 3; the parent then finds no table.
        if (n <= 0)
            ::_exit(3);
        done += n;
    }
}

// The field order here must match readTable exactly.
QDataStream& operator<<(QDataStream& s, const SourceTable& t) {
    s << t.name << quint32(t.columns.size());
    for (const SourceColumn& c : t.columns)
        s << c.name << qint32(c.kind) << c.typeName;
    s << quint64(t.rows.size());
    for (const auto& row : t.rows) {
        s << quint32(row.size());
        for (const QVariant& v : row)
            s << v;
    }
    return s;
}

enum class Decoded { Whole, TooManyRows, Damaged };

// The child's table, taking no more rows than `rowLimit`: the count is read
// before any row is decoded.
Decoded readTable(QDataStream& s, SourceTable& t, qint64 rowLimit) {
    quint32 columns = 0;
    s >> t.name >> columns;
    // The column count is not bounded; the loop stops as soon as the stream runs short.
    for (quint32 i = 0; i < columns && s.status() == QDataStream::Ok; ++i) {
        SourceColumn c;
        qint32 kind = 0;
        s >> c.name >> kind >> c.typeName;
        c.kind = SourceColumn::Kind(kind);
        t.columns.push_back(c);
    }
    quint64 rows = 0;
    s >> rows;
    // The count is checked before any row is built, so a claimed count above the limit, 1000000 by
    // default, allocates nothing.
    if (rows > quint64(rowLimit))
        return Decoded::TooManyRows;
    for (quint64 r = 0; r < rows && s.status() == QDataStream::Ok; ++r) {
        quint32 n = 0;
        s >> n;
        // A row with more values than columns counts as damaged; a row with fewer values is
        // accepted as it is.
        if (n > t.columns.size())
            return Decoded::Damaged;
        std::vector<QVariant> row(n);
        for (QVariant& v : row)
            s >> v;
        t.rows.push_back(std::move(row));
    }
    return s.status() == QDataStream::Ok ? Decoded::Whole : Decoded::Damaged;
}

} // namespace

// Exit codes: 0 after a table frame, 1 after a failure frame, and outOfMemory with no frame.
// bad_alloc must be caught before std::exception, since it derives from it.
int serveAccessTable(const QString& path, const QString& table) {
    try {
        const SourceTable t = readAccessTable(path, table, [](qint64 done, qint64 total) {
            QByteArray frame;
            QDataStream out(&frame, QIODevice::WriteOnly);
            out << quint8(Progress) << done << total;
            writeFrame(frame);
        });
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out << quint8(Table) << t;
        writeFrame(frame);
        return 0;
    } catch (const std::bad_alloc&) {
        return outOfMemory;
    } catch (const std::exception& e) {
        QByteArray frame;
        QDataStream out(&frame, QIODevice::WriteOnly);
        out << quint8(Failure) << QString::fromUtf8(e.what());
        writeFrame(frame);
        return 1;
    }
}

namespace {

// What has come from the reading process so far.
struct ChildFrames {
    // Bytes that do not yet make a whole frame.
    QByteArray buffer;
    std::optional<SourceTable> result;
    QString failure;
    bool tooLarge = false;
    bool tooManyRows = false;

    // Takes every whole frame the child has written.
    void take(QProcess& child, const SourceLimits& limits, const std::function<void(qint64, qint64)>& progress) {
        buffer += child.readAllStandardOutput();
        // The child's memory is bounded; what reaches this process is bounded too.
        if (buffer.size() > limits.memoryBytes / 2) {
            buffer.clear();
            child.kill();
            // Waiting lets the child's state settle before the caller's loop checks it.
            child.waitForFinished();
            tooLarge = true;
            return;
        }
        for (;;) {
            // A fresh stream over what is left each time. The transaction rolls back when the
            // frame is incomplete, leaving the buffer for the next call.
            QDataStream in(buffer);
            QByteArray frame;
            in.startTransaction();
            in >> frame;
            if (!in.commitTransaction())
                return;
            // Removes exactly the bytes of the frame just taken, length prefix included.
            buffer.remove(0, qsizetype(in.device()->pos()));
            QDataStream f(frame);
            quint8 type = 0;
            f >> type;
            if (type == Progress) {
                qint64 done = 0, total = 0;
                f >> done >> total;
                if (progress)
                    progress(done, total);
            } else if (type == Table) {
                SourceTable t;
                const Decoded decoded = readTable(f, t, limits.rows);
                tooManyRows = decoded == Decoded::TooManyRows;
                if (decoded == Decoded::Whole)
                    result = std::move(t);
            } else if (type == Failure) {
                f >> failure;
            }
        }
    }
};

void startChild(QProcess& child, const QString& path, const QString& table, const SourceLimits& limits) {
    const rlim_t memory = rlim_t(limits.memoryBytes);
    // The modifier runs in the child before the program starts. RLIMIT_AS bounds its address
    // space, and a core limit of 0 prevents a dump on a crash.
    child.setChildProcessModifier([memory] {
#ifndef __SANITIZE_ADDRESS__ // AddressSanitizer's shadow memory alone is far beyond any such bound
        const rlimit bound{memory, memory};
        ::setrlimit(RLIMIT_AS, &bound);
#else
        (void)memory;
#endif
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    child.start(QCoreApplication::applicationFilePath(), {QLatin1String(childArgument), path, table});
    if (!child.waitForStarted())
        fail(QStringLiteral("Das Lesen der Access-Datei '%1' lässt sich nicht starten: %2")
                 .arg(path, child.errorString()));
}

// Refuses what a child that ran out of a bound, crashed, failed or left rows out has delivered.
void refuseBadEnd(QProcess& child, const ChildFrames& got, const QString& path, const SourceLimits& limits) {
    // memoryBytes >> 21 is half the bound in MB, the buffer limit take() applies: 1 GiB gives 512.
    if (got.tooLarge)
        fail(QStringLiteral("Die Access-Datei '%1' liefert mehr als %2 MB Daten und wurde nicht übernommen; die Datei "
                            "ist beschädigt oder ungewöhnlich groß. Es wurde nichts importiert. (Die Grenze setzt "
                            "--max-speicher MB.)")
                 .arg(path)
                 .arg(limits.memoryBytes >> 21));
    if (got.tooManyRows)
        fail(QStringLiteral("Die Tabelle der Access-Datei '%1' hat mehr als %2 Zeilen und wurde nicht übernommen; die "
                            "Datei ist beschädigt (Zeilen, die sich wiederholen) oder keine Lieferantenliste. Es wurde "
                            "nichts importiert. (Die Grenze setzt --max-zeilen N.)")
                 .arg(path)
                 .arg(limits.rows));
    // The child's own message is passed on as it stands.
    if (!got.failure.isEmpty())
        fail(got.failure);
    const QString report = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    // At most the first three lines of the child's error output appear in messages.
    const QString shownReport = report.section(u'\n', 0, 2);
    if (child.exitStatus() == QProcess::CrashExit || !got.result) {
        // Running out of memory is recognised by the child's exit code or by its error output
        // mentioning alloc or memory. >> 20 gives the full bound in MB: 1 GiB gives 1024.
        const bool ranOut = (child.exitStatus() == QProcess::NormalExit && child.exitCode() == outOfMemory) ||
                            report.contains(QLatin1String("alloc"), Qt::CaseInsensitive) ||
                            report.contains(QLatin1String("memory"), Qt::CaseInsensitive);
        if (ranOut)
            fail(
                QStringLiteral("Das Lesen der Access-Datei '%1' braucht mehr als %2 MB Speicher und wurde abgebrochen; "
                               "die Datei ist beschädigt oder ungewöhnlich groß. Es wurde nichts importiert. (Die "
                               "Grenze setzt --max-speicher MB.)")
                    .arg(path)
                    .arg(limits.memoryBytes >> 20));
        // Qt's own words for a crash are English: the user gets ours.
        const QString cause = child.exitStatus() == QProcess::CrashExit
                                  ? QStringLiteral("der Leseprozess ist abgestürzt")
                                  : QStringLiteral("der Leseprozess hat keine Tabelle geliefert");
        fail(QStringLiteral("Das Lesen der Access-Datei '%1' ist abgebrochen (%2); die Datei ist beschädigt. Es wurde "
                            "nichts importiert.")
                 .arg(path, shownReport.isEmpty() ? cause : cause + QStringLiteral(": ") + shownReport));
    }
    // Even a complete table fails when mdbtools wrote anything to standard error.
    if (!report.isEmpty())
        fail(
            QStringLiteral("Die Access-Datei '%1' ist beschädigt: mdbtools meldet beim Lesen „%2“ und hat dabei Zeilen "
                           "oder Werte ausgelassen. Es wurde nichts importiert.")
                .arg(path, shownReport));
}

} // namespace

SourceTable readAccessTableIsolated(const QString& path, const QString& table, const SourceLimits& limits,
                                    const std::function<void(qint64 done, qint64 total)>& progress) {
    QProcess child;
    startChild(child, path, table, limits);
    // The time limit covers the whole read, starting after the child has started.
    const QDeadlineTimer deadline(qint64(limits.seconds) * 1000);
    ChildFrames got;
    while (child.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            child.kill();
            child.waitForFinished();
            fail(QStringLiteral("Das Lesen der Access-Datei '%1' dauerte länger als %2 Sekunden und wurde abgebrochen; "
                                "die Datei ist beschädigt oder nicht von Access geschrieben. Es wurde nichts "
                                "importiert. (Die Grenze setzt --max-zeit SEKUNDEN.)")
                     .arg(path)
                     .arg(limits.seconds));
        }
        // Waits at most 200 ms at a time, so the deadline is checked and progress is passed on
        // often.
        child.waitForReadyRead(int(std::min<qint64>(deadline.remainingTime(), 200)));
        got.take(child, limits, progress);
    }
    // Takes frames written just before the child ended. This is skipped after tooLarge, when the
    // output was dropped and the child killed.
    if (!got.tooLarge)
        got.take(child, limits, progress);
    refuseBadEnd(child, got, path, limits);
    // refuseBadEnd fails whenever result is empty, so a value is present here.
    return std::move(*got.result);
}
