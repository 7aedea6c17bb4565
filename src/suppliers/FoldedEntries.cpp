/*
 * Folds the chosen fields of the entries into byte buffers, splitting the entries into runs folded
 * at the same time on several threads. Each part records where each field starts, so the caller
 * can join the parts in order and still map an offset back to its entry and field.
 */
#include "suppliers/FoldedEntries.h"

#include <future>
#include <thread>

#include "crypto/Secrets.h"
#include "engine/SortFold.h"

namespace suppliers {

namespace {

FoldedPart foldPart(const std::vector<SupplierEntry>& entries, const QList<int>& valueAt, size_t from, size_t to) {
    FoldedPart part;
    part.fieldStarts.reserve((to - from) * size_t(valueAt.size()));
    // The estimate counts every stored value, not only the chosen ones, plus an eighth more, so
    // most parts never grow.
    qsizetype expected = 0;
    for (size_t e = from; e < to; ++e)
        for (const QString& value : entries[e].values)
            expected += value.size() + 1;
    part.folded.reserve(expected + expected / 8);
    // A missing field still gets a start and a zero byte, keeping exactly valueAt.size() starts
    // per entry.
    const QString none;
    for (size_t e = from; e < to; ++e)
        for (const int at : valueAt) {
            part.fieldStarts.push_back(quint32(part.folded.size()));
            const QStringList& values = entries[e].values;
            const QString& value = at >= 0 && at < values.size() ? values[at] : none;
            // A character folds to at most three bytes.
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
}

} // namespace

std::vector<FoldedPart> foldEntries(const std::vector<SupplierEntry>& entries, const QList<int>& valueAt) {
    const size_t count = entries.size();
    // Up to 200 entries fold on this thread alone; hardware_concurrency may report 0, hence at
    // least one part.
    const size_t parts = count > 200 ? std::max(1u, std::thread::hardware_concurrency()) : 1;
    // Rounded up: 1000 entries in 8 parts give a step of 125.
    const size_t step = std::max<size_t>(1, (count + parts - 1) / parts);
    std::vector<std::future<FoldedPart>> running;
    for (size_t from = step; from < count; from += step)
        running.push_back(std::async(std::launch::async, foldPart, std::cref(entries), std::cref(valueAt), from,
                                     std::min(count, from + step)));
    std::vector<FoldedPart> done;
    // The first run folds here while the others run; taking the results in launch order keeps the
    // entries' order.
    done.push_back(foldPart(entries, valueAt, 0, std::min(count, step)));
    for (auto& part : running)
        done.push_back(part.get());
    return done;
}

} // namespace suppliers
