#include "SearchAllTyping.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include "window/SearchAllDialog.h"

void typeIntoSearchAll(benchmark::State& state, std::vector<suppliers::SupplierEntry> entries) {
    SearchAllDialog dialog(std::make_unique<suppliers::EntrySearch>(std::move(entries)));
    dialog.show();
    QApplication::processEvents();
    const QStringList texts{"l", "la", "lag", "lage", "lager", "lage", "lag", "la", "l", "", "e", "ei", "ein"};
    qsizetype next = 0;
    for (auto _ : state) {
        dialog.searchField()->setText(texts[next++ % texts.size()]);
        dialog.matchList()->viewport()->repaint();
    }
}
