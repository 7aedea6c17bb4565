/*
 * Folds every entry's fields into one byte buffer, in window order, and searches that buffer with
 * a Boyer-Moore-Horspool searcher on each keystroke. m_fieldStart holds the offset where each
 * field begins, one slot per entry and field, so slot = entry * fields + field turns a hit's
 * offset back into an entry and a field. The destructor wipes the folded buffer and every entry's
 * values.
 */
#include "suppliers/EntrySearch.h"

#include <algorithm>
#include <functional>

#include "crypto/Secrets.h"
#include "engine/SortFold.h"
#include "suppliers/FoldedEntries.h"
#include "suppliers/SupplierFields.h"

namespace suppliers {

const QStringList& EntrySearch::fieldNames() { return supplierFieldsInWindowOrder(); }

EntrySearch::EntrySearch(std::vector<SupplierEntry> entries) : m_entries(std::move(entries)) {
    // A window field that is not stored gets index -1 here, which foldPart and value() both read
    // as an empty value.
    const QStringList stored = supplierFieldNames(false);
    for (const QString& name : fieldNames())
        m_valueIndex << int(stored.indexOf(name));
    // Folded in parts on every core, then joined: a large table opens the search sooner.
    std::vector<FoldedPart> done = foldEntries(m_entries, m_valueIndex);
    qsizetype bytes = 0;
    for (const FoldedPart& part : done)
        bytes += part.folded.size();
    m_folded.reserve(bytes);
    m_fieldStart.reserve(m_entries.size() * size_t(m_valueIndex.size()));
    for (FoldedPart& part : done) {
        // Each part numbers its field starts from its own beginning; adding the joined length so
        // far shifts them, e.g. a part after 40 bytes has its start 7 stored as 47.
        const quint32 base = quint32(m_folded.size());
        for (const quint32 start : part.fieldStarts)
            m_fieldStart.push_back(base + start);
        m_folded += part.folded;
        engine::wipeSecret(part.folded);
    }
}

EntrySearch::~EntrySearch() {
    engine::wipeSecret(m_folded);
    for (SupplierEntry& entry : m_entries)
        for (QString& value : entry.values)
            engine::wipeSecret(value);
}

QString EntrySearch::value(int entry, int field) const {
    return m_entries[size_t(entry)].values.value(m_valueIndex.value(field));
}

std::vector<EntrySearch::Match> EntrySearch::find(const QString& text) const {
    std::vector<Match> matches;
    const QByteArray needle = engine::sortFold(text);
    if (needle.isEmpty() || needle.contains('\0'))
        return matches;
    const int fields = int(fieldNames().size());
    const char* begin = m_folded.constData();
    const char* end = begin + m_folded.size();
    const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
    for (const char* at = begin; at < end;) {
        const char* hit = std::search(at, end, searcher);
        if (hit == end)
            break;
        // upper_bound gives the first start past the hit; one before it is the field holding the
        // hit, e.g. starts {0,5,9} and hit 6 give slot 1.
        const auto slot =
            std::upper_bound(m_fieldStart.begin(), m_fieldStart.end(), quint32(hit - begin)) - m_fieldStart.begin() - 1;
        // With 4 fields, slot 6 is entry 1, field 2; the buffer is searched forward, so this is
        // the first field in window order that holds the text.
        const int entry = int(slot / fields);
        matches.push_back({entry, int(slot % fields)});
        // One match an entry: go on at the next entry's first field.
        const size_t next = size_t(entry + 1) * size_t(fields);
        at = next < m_fieldStart.size() ? begin + m_fieldStart[next] : end;
    }
    return matches;
}

} // namespace suppliers
