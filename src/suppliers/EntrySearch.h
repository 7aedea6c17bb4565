#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "suppliers/SupplierEntries.h"

namespace suppliers {

// A search for a text anywhere in any field of every entry, letter case and
// umlauts folded as the list's order folds them ("lager" finds "Hochregal-
// LAGER", "muller" finds "Müller"). Built once from the entries, as the
// user typed them, and kept while the search window is open; each keystroke
// then searches memory only. The values are wiped when it goes.
class EntrySearch {
public:
    explicit EntrySearch(std::vector<SupplierEntry> entries);
    ~EntrySearch();
    EntrySearch(const EntrySearch&) = delete;
    EntrySearch& operator=(const EntrySearch&) = delete;

    // The entries' fields in the order searched and shown: the window's, top to bottom.
    static const QStringList& fieldNames();

    struct Match {
        int entry; // index into entries()
        int field; // index into fieldNames(): the first field, in that order, that holds the text
    };
    // Every entry holding the text, in the entries' order; none for an empty text.
    std::vector<Match> find(const QString& text) const;

    const std::vector<SupplierEntry>& entries() const { return m_entries; }
    // An entry's value of a field of fieldNames().
    QString value(int entry, int field) const;

private:
    std::vector<SupplierEntry> m_entries;
    QList<int> m_valueIndex; // fieldNames()[i] is m_entries[..].values[m_valueIndex[i]]
    QByteArray m_folded;     // every field folded, each followed by a zero byte
    std::vector<quint32> m_fieldStart;
};

} // namespace suppliers
