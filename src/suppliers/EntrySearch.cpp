#include "suppliers/EntrySearch.h"

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "crypto/Secrets.h"
#include "engine/SortFold.h"
#include "suppliers/SupplierFields.h"

namespace suppliers {

const QStringList& EntrySearch::fieldNames() { return supplierFieldsInWindowOrder(); }

EntrySearch::EntrySearch(std::vector<SupplierEntry> entries) : m_entries(std::move(entries)) {
    const QStringList stored = supplierFieldNames(false);
    for (const QString& name : fieldNames())
        m_valueIndex << int(stored.indexOf(name));
    // Folded in parts on every core, then joined: a large table opens the search sooner.
    struct Part {
        QByteArray folded;
        std::vector<quint32> starts;
    };
    const auto fold = [this](size_t from, size_t to) {
        Part part;
        part.starts.reserve((to - from) * size_t(m_valueIndex.size()));
        qsizetype expected = 0;
        for (size_t e = from; e < to; ++e)
            for (const QString& value : m_entries[e].values)
                expected += value.size() + 1;
        part.folded.reserve(expected + expected / 8);
        for (size_t e = from; e < to; ++e)
            for (const int at : std::as_const(m_valueIndex)) {
                part.starts.push_back(quint32(part.folded.size()));
                const QStringList& values = m_entries[e].values;
                const QString none;
                const QString& value = at >= 0 && at < values.size() ? values[at] : none;
                // A character folds to at most three bytes; a buffer that grows leaves no copy behind.
                if (part.folded.size() + 3 * value.size() + 1 > part.folded.capacity()) {
                    QByteArray larger;
                    larger.reserve(2 * part.folded.capacity() + 3 * value.size() + 1);
                    larger += part.folded;
                    engine::wipeSecret(part.folded);
                    part.folded = std::move(larger);
                }
                engine::appendSortFold(value, part.folded);
                part.folded += '\0';
            }
        return part;
    };
    const size_t parts = m_entries.size() > 1000 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    const size_t step = (m_entries.size() + parts - 1) / std::max<size_t>(1, parts);
    std::vector<std::future<Part>> running;
    for (size_t from = step; from < m_entries.size(); from += step)
        running.push_back(std::async(std::launch::async, fold, from, std::min(m_entries.size(), from + step)));
    std::vector<Part> done;
    done.push_back(fold(0, std::min(m_entries.size(), step)));
    for (auto& part : running)
        done.push_back(part.get());
    qsizetype bytes = 0;
    for (const Part& part : done)
        bytes += part.folded.size();
    m_folded.reserve(bytes);
    m_fieldStart.reserve(m_entries.size() * size_t(m_valueIndex.size()));
    for (Part& part : done) {
        const quint32 base = quint32(m_folded.size());
        for (const quint32 start : part.starts)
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
        const auto slot =
            std::upper_bound(m_fieldStart.begin(), m_fieldStart.end(), quint32(hit - begin)) - m_fieldStart.begin() - 1;
        const int entry = int(slot / fields);
        matches.push_back({entry, int(slot % fields)});
        // One match an entry: go on at the next entry's first field.
        const size_t next = size_t(entry + 1) * size_t(fields);
        at = next < m_fieldStart.size() ? begin + m_fieldStart[next] : end;
    }
    return matches;
}

} // namespace suppliers
