/*
 * Runs in a process of its own and prints each measurement as a line of a name and a number,
 * flushing after each line so a reader sees it at once. The window is first shown with every key
 * read; then the search dialog is opened, one text is set in it, and the probe waits until the
 * search ends. All times after the keystroke run on one clock.
 */
#include "SearchProbe.h"
#include "StartProbe.h"
#include "WindowParts.h"

#include <QtTest>

#include "datamodule/TData.h"
#include "window/SearchAllDialog.h"
#include "window/Tfmain.h"

namespace {

// The process's own peak (getrusage's would keep the peak of the process that started it).
qint64 peakKb() {
    // Reads the VmHWM line, for example "VmHWM:   12345 kB", and returns 12345. It returns 0 when
    // the file cannot be read or has no such line.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

void report(const char* what, qint64 value) {
    std::printf("%s %lld\n", what, static_cast<long long>(value));
    std::fflush(stdout);
}

} // namespace

int runSearchProbe(const QString& programFolder, const QString& text) {
    ProbeWindow shown;
    if (!showProbeWindow(programFolder, shown))
        return 1;
    const auto& window = shown.window;
    const auto& data = shown.data;
    // Waits for every key, so the memory and times after it exclude the window's start.
    while (!data->Lieferanten->allKeysRead())
        QCoreApplication::processEvents();
    report("FENSTER_KB", peakKb());

    QElapsedTimer clock;
    clock.start();
    parts::searchAllAction(window)->trigger();
    auto* dialog = window->findChild<SearchAllDialog*>();
    // Exit code 1 when no dialog appeared or it was never shown.
    if (!dialog || !QTest::qWaitForWindowExposed(dialog))
        return 1;
    dialog->repaint();
    report("OEFFNEN_US", clock.nsecsElapsed() / 1000);

    // The clock is not restarted after this point, so the screen, done and found reports count
    // from the keystroke.
    clock.restart();
    dialog->searchField()->setText(text);
    dialog->matchList()->viewport()->repaint();
    report("ANTWORT_US", clock.nsecsElapsed() / 1000);
    // Handles events for up to 5 ms at a time until the list holds 30 rows or the search stops.
    while (dialog->searching() && dialog->matchList()->model()->rowCount() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog->matchList()->viewport()->repaint();
    report("BILDSCHIRM_US", clock.nsecsElapsed() / 1000);
    while (dialog->searching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    report("FERTIG_US", clock.nsecsElapsed() / 1000);
    report("GEFUNDEN", dialog->matchList()->model()->rowCount());
    report("SUCHE_KB", peakKb());
    return 0;
}
