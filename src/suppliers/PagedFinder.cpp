#include "suppliers/EntryFinder.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>

#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "suppliers/FoldedEntries.h"
#include "suppliers/GuardedFields.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

// The entries read in pages in the list's order, decrypted and folded on every core; of them only the folded
// text is kept, in blocks that never move (a buffer that grew would leave a copy behind), so that the next
// keystroke searches memory. An entry's values are read again when its line is shown.
class PagedFinder : public EntryFinder {
public:
    explicit PagedFinder(engine::Database& db) : m_db(db), m_table(db.connection().openTable(supplierTable)) {
        const QStringList stored = supplierFieldNames(false);
        for (const QString& f : EntrySearch::fieldNames())
            m_readAt << int(stored.indexOf(f));
        int firma = 0;
        for (size_t c = 0; c < m_table->columns().size(); ++c)
            if (m_table->columns()[c].name == namingField().fieldName())
                firma = int(c);
        m_order = {{firma, false}};
    }
    ~PagedFinder() override {
        forget();
        for (Block& block : m_blocks)
            engine::wipeSecret(block.folded);
        engine::wipeSecret(m_needle);
    }

    void start(const QString& text) override {
        forget();
        m_found.clear();
        m_searchedUpTo = 0;
        engine::wipeSecret(m_needle);
        m_needle = engine::sortFold(text);
        m_searching = !m_needle.isEmpty() && !m_needle.contains('\0');
    }

    bool searchOn(const QDeadlineTimer& deadline) override {
        for (int steps = 0; m_searching; ++steps) {
            const bool reads = m_searchedUpTo >= entries() && !m_allRead;
            // A page that would not end before the deadline waits for the next slice.
            if (steps >= fewSteps && (deadline.hasExpired() || (reads && deadline.remainingTime() < m_pageMs)))
                break;
            if (m_searchedUpTo < entries())
                searchRead();
            else if (!m_allRead)
                readPage();
            else
                m_searching = false;
        }
        return m_searching;
    }

    int found() const override { return int(m_found.size()); }

    double progress() const override {
        if (!m_searching)
            return 1;
        // The estimate may be none, or behind a colleague who added: at least a page is still to come.
        const qint64 whole = m_allRead ? entries() : std::max(m_expected, qint64(entries()) + pageSize);
        return whole > 0 ? double(m_searchedUpTo) / double(whole) : 0;
    }

    qint64 id(int match) const override { return m_ids[size_t(m_found[size_t(match)].entry)]; }
    int field(int match) override { return m_found[size_t(match)].field; }
    QString value(int match, int field) override { return lineOf(id(match)).value(field); }

    qint64 searchable() override {
        return m_db.query(QStringLiteral("SELECT count(*) FROM \"Lieferanten\"")).value(0).value(0).toLongLong();
    }

private:
    static constexpr int fewSteps = 2;        // taken before a deadline counts
    static constexpr int firstPageSize = 500; // the keystroke's answer
    static constexpr int pageSize = 2000;     // entries read from the server at once
    static constexpr int searchedAtOnce = 50000;
    static constexpr qsizetype blockSize = 4 << 20;

    struct Block {
        QByteArray folded; // each entry's fields folded in the window's order, each followed by a zero byte
        int firstEntry = 0;
    };
    struct Match {
        int entry;
        int field;
    };

    int entries() const { return int(m_ids.size()); }

    // A server's own estimate, which costs nothing: counting a large table would hold up the first matches.
    qint64 expectedEntries() {
        engine::Connection& c = m_db.connection();
        if (!c.sqlDialect().tablesInOwnSchema)
            return searchable();
        return m_db
            .query(QStringLiteral("SELECT pg_catalog.int8(reltuples) FROM pg_catalog.pg_class WHERE oid "
                                  "OPERATOR(pg_catalog.=) pg_catalog.regclass($1::text)"),
                   {c.qualified(supplierTable)})
            .value(0)
            .value(0)
            .toLongLong();
    }

    // The next page of the list, decrypted, folded and appended; the values themselves are wiped.
    void readPage() {
        QElapsedTimer took;
        took.start();
        const int size = m_keys ? pageSize : firstPageSize;
        if (!m_keys) {
            m_keys = m_table->readKeys(m_order);
            m_expected = expectedEntries();
        }
        std::vector<engine::RowId> keys;
        m_allRead = !m_keys->read(keys, size);
        std::vector<SupplierEntry> page =
            supplierEntriesByKey(m_db, std::vector<qint64>(keys.begin(), keys.end()), fieldsSql());
        std::vector<FoldedPart> done = foldEntries(page, m_readAt);
        for (SupplierEntry& entry : page)
            for (QString& v : entry.values)
                engine::wipeSecret(v);
        m_pageMs = took.elapsed() * pageSize / size;
        size_t e = 0;
        const size_t fields = size_t(m_readAt.size());
        for (FoldedPart& part : done) {
            if (part.fieldStarts.empty())
                continue;
            if (m_blocks.empty() ||
                m_blocks.back().folded.size() + part.folded.size() > m_blocks.back().folded.capacity()) {
                Block block;
                block.folded.reserve(std::max(blockSize, part.folded.size()));
                block.firstEntry = entries();
                m_blocks.push_back(std::move(block));
            }
            Block& block = m_blocks.back();
            const quint32 base = quint32(block.folded.size());
            block.folded += part.folded;
            engine::wipeSecret(part.folded);
            for (size_t f = 0; f < part.fieldStarts.size(); f += fields) {
                m_starts.push_back(base + part.fieldStarts[f]);
                m_ids.push_back(page[e++].id);
            }
        }
    }

    // Searches the next entries read, block by block.
    void searchRead() {
        const int upTo = std::min(entries(), m_searchedUpTo + searchedAtOnce);
        const std::boyer_moore_horspool_searcher searcher(m_needle.begin(), m_needle.end());
        while (m_searchedUpTo < upTo) {
            const auto blockAt = std::upper_bound(m_blocks.begin(), m_blocks.end(), m_searchedUpTo,
                                                  [](int entry, const Block& b) { return entry < b.firstEntry; }) -
                                 1;
            const int blockEnd = blockAt + 1 == m_blocks.end() ? entries() : (blockAt + 1)->firstEntry;
            const int last = std::min(upTo, blockEnd); // searched here: [m_searchedUpTo, last)
            const char* base = blockAt->folded.constData();
            const char* end = base + (last < blockEnd ? m_starts[size_t(last)] : blockAt->folded.size());
            for (const char* at = base + m_starts[size_t(m_searchedUpTo)]; at < end;) {
                const char* hit = std::search(at, end, searcher);
                if (hit == end)
                    break;
                const auto first = m_starts.begin() + blockAt->firstEntry;
                const auto next = std::upper_bound(first, m_starts.begin() + blockEnd, quint32(hit - base));
                const int entry = int(next - m_starts.begin()) - 1;
                const char* entryStart = base + m_starts[size_t(entry)];
                m_found.push_back({entry, int(std::count(entryStart, hit, '\0'))});
                // One match an entry: go on at the next.
                at = next == m_starts.begin() + blockEnd ? end : base + *next;
            }
            m_searchedUpTo = last;
        }
    }

    // The fields' guarded reads, asked of the schema once for the window rather than for every page and line.
    const QString& fieldsSql() {
        if (m_fieldsSql.isEmpty())
            m_fieldsSql = guardedFieldsSql(m_db, supplierTable);
        return m_fieldsSql;
    }

    // An entry's values in the window's order, read once while its line is shown.
    const QStringList& lineOf(qint64 id) {
        if (auto it = m_lines.find(id); it != m_lines.end())
            return *it;
        if (m_lines.size() > 500)
            forget(); // a screen's lines, a few times over
        QStringList line;
        std::vector<SupplierEntry> read = supplierEntriesByKey(m_db, {id}, fieldsSql());
        for (const int at : std::as_const(m_readAt))
            line << (read.empty() ? QString() : read.front().values.value(at));
        for (SupplierEntry& entry : read)
            for (QString& v : entry.values)
                engine::wipeSecret(v);
        return *m_lines.insert(id, line);
    }

    void forget() {
        for (QStringList& line : m_lines)
            for (QString& v : line)
                engine::wipeSecret(v);
        m_lines.clear();
    }

    engine::Database& m_db;
    std::shared_ptr<engine::TableStore> m_table;
    std::vector<engine::SortKey> m_order;
    QString m_fieldsSql;
    QList<int> m_readAt; // EntrySearch::fieldNames()[i] is values[m_readAt[i]] of an entry read
    std::unique_ptr<engine::KeyReader> m_keys;
    bool m_allRead = false;
    qint64 m_pageMs = 0;   // how long a full page takes, judged by the last one
    qint64 m_expected = 0; // entries there are thought to be, for the share searched

    std::vector<Block> m_blocks;
    std::vector<quint32> m_starts; // each entry's start in its block
    std::vector<qint64> m_ids;

    QByteArray m_needle;
    bool m_searching = false;
    int m_searchedUpTo = 0;
    std::vector<Match> m_found;
    QHash<qint64, QStringList> m_lines;
};

} // namespace

std::unique_ptr<EntryFinder> pagedFinder(engine::Database& db) { return std::make_unique<PagedFinder>(db); }

} // namespace suppliers
