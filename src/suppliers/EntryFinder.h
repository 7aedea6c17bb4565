#pragma once

#include <QString>
#include <memory>

#include "suppliers/EntrySearch.h"

namespace engine {
class Database;
}

namespace suppliers {

// The search over every field as its window asks it: the entries holding a text, in the list's order, each with
// the first field (in the window's order) that holds it. Fields are numbered as EntrySearch::fieldNames().
class EntryFinder {
public:
    virtual ~EntryFinder() = default;
    // Looks for the text; how many entries hold it (none for an empty text).
    virtual int find(const QString& text) = 0;
    // Of the last find, in the list's order:
    virtual qint64 id(int match) const = 0;
    virtual int field(int match) = 0;
    virtual QString value(int match, int field) = 0;
    // How many entries there are to search.
    virtual qint64 searchable() = 0;
};

// Over the entries read into memory: for a server, whose index would have to hold what it must not read, and for a
// file without the index.
class EntriesInMemory : public EntryFinder {
public:
    explicit EntriesInMemory(std::vector<SupplierEntry> entries) : m_search(std::move(entries)) {}
    int find(const QString& text) override {
        m_matches = m_search.find(text);
        return int(m_matches.size());
    }
    qint64 id(int match) const override { return m_search.entries()[size_t(m_matches[size_t(match)].entry)].id; }
    int field(int match) override { return m_matches[size_t(match)].field; }
    QString value(int match, int field) override { return m_search.value(m_matches[size_t(match)].entry, field); }
    qint64 searchable() override { return qint64(m_search.entries().size()); }

private:
    EntrySearch m_search;
    std::vector<EntrySearch::Match> m_matches;
};

// Over the file's index: nothing is read when it opens, each search reads the IDs and companies of the entries it
// finds, and an entry's fields are read when its line is shown.
std::unique_ptr<EntryFinder> indexedFinder(engine::Database& db);

} // namespace suppliers
