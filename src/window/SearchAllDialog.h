#pragma once

#include <QDialog>
#include <memory>

#include "suppliers/EntryFinder.h"

class QLabel;
class QLineEdit;
class QTableView;
class MatchList;

// The search over every field (Strg+Umschalt+F): what is typed is looked for
// anywhere in any field of every entry; the matches list the company, the
// field that holds the text and its value (a password masked). Enter or a
// double click chooses an entry, which the window then shows.
class SearchAllDialog : public QDialog {
    Q_OBJECT
public:
    SearchAllDialog(std::unique_ptr<suppliers::EntryFinder> index, QWidget* parent = nullptr);
    ~SearchAllDialog() override;

    QLineEdit* searchField() const { return m_text; }
    QTableView* matchList() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    // The entries read anew (a colleague changed some): the same search over them, the chosen entry kept.
    void setIndex(std::unique_ptr<suppliers::EntryFinder> index);

signals:
    void entryChosen(qint64 id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void choose(int row);

    std::unique_ptr<suppliers::EntryFinder> m_search;
    QLineEdit* m_text;
    QTableView* m_list;
    MatchList* m_model;
    QLabel* m_count;
};
