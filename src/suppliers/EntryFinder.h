#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <memory>

#include "suppliers/EntrySearch.h"

namespace engine {
class Database;
}

namespace suppliers {

// The search over every field as its window asks it: the entries holding a text, in the list's order, each with
// the first field (in the window's order) that holds it. Fields are numbered as EntrySearch::fieldNames().
// A search may come in steps: the window shows the first matches at once and the rest as they are found.
class EntryFinder {
public:
    virtual ~EntryFinder() = default;
    // Starts looking for the text, forgetting the last search; nothing is found for an empty text.
    virtual void start(const QString& text) = 0;
    // Looks on until the deadline has passed, or the search is through: true while there is more to look at.
    // A few steps are always taken, so that a small table is searched in one call.
    virtual bool searchOn(const QDeadlineTimer& deadline) = 0;
    // How many entries hold the text, of those looked at so far.
    virtual int found() const = 0;
    // How far the search has come, from 0 to 1.
    virtual double progress() const = 0;
    // The whole search in one: how many entries hold the text.
    int find(const QString& text) {
        start(text);
        while (searchOn(QDeadlineTimer(QDeadlineTimer::Forever))) {
        }
        return found();
    }
    // Of the matches found, in the list's order:
    virtual qint64 id(int match) const = 0;
    virtual int field(int match) = 0;
    virtual QString value(int match, int field) = 0;
    // How many entries there are to search.
    virtual qint64 searchable() = 0;
};

// Over the entries read into memory at once: for a file without the index.
class EntriesInMemory : public EntryFinder {
public:
    explicit EntriesInMemory(std::vector<SupplierEntry> entries) : m_search(std::move(entries)) {}
    void start(const QString& text) override { m_matches = m_search.find(text); }
    bool searchOn(const QDeadlineTimer&) override { return false; }
    int found() const override { return int(m_matches.size()); }
    double progress() const override { return 1; }
    qint64 id(int match) const override { return m_search.entries()[size_t(m_matches[size_t(match)].entry)].id; }
    int field(int match) override { return m_matches[size_t(match)].field; }
    QString value(int match, int field) override { return m_search.value(m_matches[size_t(match)].entry, field); }
    qint64 searchable() override { return qint64(m_search.entries().size()); }

private:
    EntrySearch m_search;
    std::vector<EntrySearch::Match> m_matches;
};

// Over the file's index: nothing is read when it opens; a search walks the list's order in pages, taking the
// entries the index names (or, for one or two letters, whose fields hold the text), and an entry's fields are
// read when its line is shown.
std::unique_ptr<EntryFinder> indexedFinder(engine::Database& db);

// Over the table read in pages in the list's order, for a server, whose index would have to hold what it must not
// read: each page decrypted and folded on every core, and only the folded text kept, for the next keystroke; the
// matches are listed as they are found, and an entry's fields read again when its line is shown.
std::unique_ptr<EntryFinder> pagedFinder(engine::Database& db);

} // namespace suppliers
