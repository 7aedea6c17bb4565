#include "SearchAllTyping.h"

#include <QApplication>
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
        dialog.searchField()->setText(texts[next++ % texts.size()]);
        dialog.matchList()->viewport()->repaint();
    }
}
