#pragma once

#include <QDialog>
#include <chrono>
#include <memory>

#include "suppliers/EntryFinder.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTableView;
class MatchList;

// The search over every field (Strg+Umschalt+F): what is typed is looked for
// anywhere in any field of every entry; the matches list the company, the
// field that holds the text and its value (a password masked). Enter or a
// double click chooses an entry, which the window then shows. A long search
// lists its first matches at once and the rest as they are found, with how far
// it has come and a button that stops it.
class SearchAllDialog : public QDialog {
    Q_OBJECT
public:
    // `searchable`: how many entries there are, where the caller knows (else the finder counts them).
    SearchAllDialog(std::unique_ptr<suppliers::EntryFinder> index, QWidget* parent = nullptr, qint64 searchable = -1);
    ~SearchAllDialog() override;

    QLineEdit* searchField() const { return m_text; }
    QTableView* matchList() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    // A long search still looking on, between the user's input.
    bool searching() const;
    // The entries read anew (a colleague changed some): the same search over them, the chosen entry kept.
    void setIndex(std::unique_ptr<suppliers::EntryFinder> index, qint64 searchable = -1);

signals:
    void entryChosen(qint64 id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search();
    void searchOn(std::chrono::milliseconds slice);
    void stopSearching();
    void showCount(bool more, bool stopped);
    void choose(int row);

    // A keystroke's answer comes within a frame or two; the rest in slices between the user's input.
    static constexpr std::chrono::milliseconds firstSlice{30};
    static constexpr std::chrono::milliseconds laterSlice{15};

    std::unique_ptr<suppliers::EntryFinder> m_search;
    QLineEdit* m_text;
    QTableView* m_list;
    MatchList* m_model;
    QLabel* m_count;
    QPushButton* m_stop;
    QTimer* m_searching;
    qint64 m_searchable = -1;
    qint64 m_keep = -1; // the entry chosen before the entries were read anew, chosen again once found
};
