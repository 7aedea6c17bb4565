/*
 * Measures the search over every field, either as keystrokes in a shown dialog or as a search
 * driven directly in the slices the dialog uses.
 */
#include "SearchAllTyping.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTableView>

#include "window/SearchAllDialog.h"

void typeIntoSearchAll(benchmark::State& state, std::unique_ptr<suppliers::EntryFinder> finder) {
    SearchAllDialog dialog(std::move(finder));
    dialog.show();
    QApplication::processEvents();
    const QStringList texts{"l", "la", "lag", "lage", "lager", "lage", "lag", "la", "l", "", "e", "ei", "ein"};
    qsizetype next = 0;
    for (auto _ : state) {
        // The modulo cycles through the 13 texts: the 14th turn starts again at "l".
        dialog.searchField()->setText(texts[next++ % texts.size()]);
        // repaint draws at once, so each turn's time includes the drawing.
        dialog.matchList()->viewport()->repaint();
    }
}

SlicedSearch searchInSlices(suppliers::EntryFinder& finder, const QString& text) {
    SlicedSearch times;
    QElapsedTimer clock;
    clock.start();
    finder.start(text);
    // The first slice gets at most 30 ms, and its time is the answer the keystroke sees.
    bool more = finder.searchOn(QDeadlineTimer(30));
    times.answerMs = double(clock.nsecsElapsed()) / 1e6;
    // Further 15 ms slices run until 30 matches are found or the search ends.
    while (more && finder.found() < 30)
        more = finder.searchOn(QDeadlineTimer(15));
    // Reads the fields of at most 30 matches, which is fewer when the search found less.
    for (int m = 0; m < std::min(finder.found(), 30); ++m)
        benchmark::DoNotOptimize(finder.value(m, finder.field(m)));
    times.screenMs = double(clock.nsecsElapsed()) / 1e6;
    while (more)
        more = finder.searchOn(QDeadlineTimer(15));
    times.found = finder.found();
    return times;
}
