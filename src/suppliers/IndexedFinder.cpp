#include "suppliers/EntryFinder.h"

#include <QHash>
#include <algorithm>

#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "engine/TextRows.h"
#include "suppliers/GuardedFields.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

QString sqlText(const QString& text) {
    return QLatin1Char('\'') + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// A search walks the list's order (the sort index's) in pages, each read with a statement of its own, so that
// no read lock is held between pages while colleagues write. Where the index names many entries, or the text is
// too short for it, the first page is read whole and folded here, which fills a screen at once; then the index
// (or a read of every entry in the table's order) names every match, and the rest of the walk reads only keys.
class IndexedFinder : public EntryFinder {
public:
    explicit IndexedFinder(engine::Database& db) : m_db(db) {
        // The fields as the bulk reader reads them: one too long for its field reads as NULL, never whole.
        const QStringList stored = supplierFieldNames(false);
        for (const QString& f : EntrySearch::fieldNames())
            m_readAt << int(stored.indexOf(f));
        m_fields = int(stored.size());
        const QString fields = guardedFieldsSql(db, supplierTable);
        const QString table = engine::quoteIdentifier(supplierTable);
        m_rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ").arg(fields, table);
        m_fold = engine::sortFoldSql(namingField().fieldName());
        const QString walked = hasSupplierIndex(db, sortIndexName)
                                   ? table + QStringLiteral(" INDEXED BY ") + engine::quoteIdentifier(sortIndexName)
                                   : table;
        m_walkRowsSql = QStringLiteral("SELECT \"ID\", ") + fields + QStringLiteral(", ") + m_fold +
                        QStringLiteral(" FROM ") + walked;
        m_walkKeysSql = QStringLiteral("SELECT \"ID\", ") + m_fold + QStringLiteral(" FROM ") + walked;
        m_scanSql = QStringLiteral("SELECT \"ID\", ") + fields + QStringLiteral(" FROM ") + table;
    }
    // The searched text may be part of a password: it does not outlive the window.
    ~IndexedFinder() override {
        forget();
        engine::wipeSecret(m_needle);
        engine::wipeSecret(m_query);
    }

    void start(const QString& text) override {
        forget();
        m_found.clear();
        m_members.clear();
        m_membersComplete = false;
        m_place = {};
        m_walked = 0;
        m_step = Step::Through;
        engine::wipeSecret(m_needle);
        engine::wipeSecret(m_query);
        m_needle = engine::sortFold(text);
        if (m_needle.isEmpty() || m_needle.contains('\0'))
            return;
        const QList<QVariantList> bounds =
            m_db.query(QStringLiteral("SELECT (SELECT min(\"ID\") FROM %1), (SELECT max(\"ID\") FROM %1)")
                           .arg(engine::quoteIdentifier(supplierTable)));
        m_lowest = bounds.value(0).value(0).toLongLong();
        m_highest = bounds.value(0).value(1).toLongLong();
        m_membersAfter = m_lowest - 1;
        m_total = m_highest - m_lowest + 1; // for the share walked: the keys' range, not counted
        m_query = searchIndexQuery(m_needle);
        if (m_query.isEmpty()) {
            m_step = Step::ListRows;
            return;
        }
        m_membersComplete = !readIndexedMembers(fewToSort + 1);
        if (m_membersComplete) {
            placeFew();
            return;
        }
        // Many matches: where they are dense the first page of the list holds a screen of them.
        const double density = double(m_members.size()) / double(std::max<qint64>(1, m_membersAfter - m_lowest + 1));
        m_step = density >= 0.01 ? Step::ListRows : Step::Members;
    }

    bool searchOn(const QDeadlineTimer& deadline) override {
        for (int steps = 0; m_step != Step::Through; ++steps) {
            if (steps >= fewSteps && deadline.hasExpired())
                break;
            switch (m_step) {
            case Step::ListRows: readListRows(); break;
            case Step::Members: readMembers(); break;
            case Step::Walk: walkKeys(); break;
            case Step::Through: break;
            }
        }
        return m_step != Step::Through;
    }

    int found() const override { return int(m_found.size()); }

    double progress() const override {
        const auto share = [](qint64 part, qint64 whole) {
            return whole > 0 ? std::min(1.0, double(part) / whole) : 1;
        };
        switch (m_step) {
        case Step::ListRows: return share(m_walked, m_total);
        case Step::Members: return 0.9 * share(m_membersAfter - m_lowest + 1, m_highest - m_lowest + 1);
        case Step::Walk: return 0.9 + 0.1 * share(m_walked, m_total);
        case Step::Through: break;
        }
        return 1;
    }

    qint64 id(int match) const override { return m_found[size_t(match)]; }

    int field(int match) override { return lineOf(match).field; }

    QString value(int match, int field) override { return lineOf(match).values.value(field); }

    qint64 searchable() override {
        return m_db.query(QStringLiteral("SELECT count(*) FROM %1").arg(engine::quoteIdentifier(supplierTable)))
            .value(0)
            .value(0)
            .toLongLong();
    }

private:
    enum class Step { ListRows, Members, Walk, Through };

    // Where the walk stands in the list: after the entry `id` with the folded company `fold` (none: no company).
    struct Place {
        bool started = false;
        bool present = false;
        QString fold;
        qint64 id = 0;
    };

    static constexpr int fewToSort = 1000; // so many matches are placed by their companies and sorted here
    static constexpr int fewSteps = 2;     // taken before a deadline counts
    static constexpr int screenful = 60;   // the first page's matches that fill the window
    static constexpr int listPage = 256;   // entries read whole and folded in a step
    static constexpr int listPages = 160;  // read so before a rare text's matches are collected the faster way
    static constexpr int indexPage = 5000;
    static constexpr int scanPage = 1000;
    static constexpr int keysPage = 8192;

    // The next part of the list, after the place reached, read by `select` (the ID first, the fold last).
    std::unique_ptr<engine::TextRows> walkPage(const QString& select, int limit) {
        QString sql = select;
        if (m_place.started && !m_place.present)
            sql += QStringLiteral(" WHERE (") + m_fold + QStringLiteral(" IS NULL AND \"ID\" > ") +
                   QString::number(m_place.id) + QStringLiteral(") OR ") + m_fold + QStringLiteral(" IS NOT NULL");
        else if (m_place.started)
            sql += QStringLiteral(" WHERE ") + m_fold + QStringLiteral(" >= ") + sqlText(m_place.fold) +
                   QStringLiteral(" AND (") + m_fold + QStringLiteral(" > ") + sqlText(m_place.fold) +
                   QStringLiteral(" OR \"ID\" > ") + QString::number(m_place.id) + u')';
        sql += QStringLiteral(" ORDER BY ") + m_fold + QStringLiteral(", \"ID\" LIMIT ") + QString::number(limit);
        std::unique_ptr<engine::TextRows> rows = m_db.connection().queryTexts(sql);
        if (const int last = rows->rows() - 1; last >= 0) {
            const int fold = rows->columns() - 1;
            m_place = {true, !rows->isNull(last, fold), QString::fromUtf8(rows->text(last, fold)),
                       rows->text(last, 0).toLongLong()};
        }
        m_walked += rows->rows();
        return rows;
    }

    // A page of the list read whole: its matches found by folding their fields.
    void readListRows() {
        const std::unique_ptr<engine::TextRows> rows = walkPage(m_walkRowsSql, listPage);
        for (int r = 0; r < rows->rows(); ++r)
            if (holds(*rows, r))
                m_found.push_back(rows->text(r, 0).toLongLong());
        wipeFolded();
        // Read whole, an entry takes a page of the file of its own: once a screen is filled, or the text proves
        // rare, the members are collected in the table's order and the rest of the list read by keys alone.
        if (rows->rows() < listPage)
            m_step = Step::Through;
        else if (m_found.size() >= screenful || m_walked >= qint64(listPage) * listPages)
            m_step = m_membersComplete ? Step::Walk : Step::Members;
    }

    // The next keys of the entries that hold the text, in the table's order.
    void readMembers() {
        if (!m_query.isEmpty()) {
            m_membersComplete = !readIndexedMembers(indexPage);
        } else {
            // One or two letters are no part the index keeps: the entries are read in pages and folded here.
            const std::unique_ptr<engine::TextRows> rows = m_db.connection().queryTexts(
                m_scanSql + QStringLiteral(" WHERE \"ID\" > ") + QString::number(m_membersAfter) +
                QStringLiteral(" ORDER BY \"ID\" LIMIT ") + QString::number(scanPage));
            for (int r = 0; r < rows->rows(); ++r)
                if (holds(*rows, r))
                    m_members.push_back(rows->text(r, 0).toLongLong());
            wipeFolded();
            if (rows->rows() > 0)
                m_membersAfter = rows->text(rows->rows() - 1, 0).toLongLong();
            m_membersComplete = rows->rows() < scanPage;
        }
        if (m_membersComplete)
            m_step = Step::Walk;
    }

    // Up to `limit` more keys the index names; true when there may be more.
    bool readIndexedMembers(int limit) {
        QString sql =
            QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH ").arg(engine::quoteIdentifier(searchIndexTable));
        sql += sqlText(m_query) + QStringLiteral(" AND rowid > ") + QString::number(m_membersAfter) +
               QStringLiteral(" ORDER BY rowid LIMIT ") + QString::number(limit);
        const std::unique_ptr<engine::TextRows> ids = m_db.connection().queryTexts(sql);
        engine::wipeSecret(sql);
        for (int r = 0; r < ids->rows(); ++r)
            m_members.push_back(ids->text(r, 0).toLongLong());
        if (!m_members.empty())
            m_membersAfter = m_members.back();
        return ids->rows() == limit;
    }

    // The rest of the list by its keys alone, taking those the members name.
    void walkKeys() {
        const std::unique_ptr<engine::TextRows> rows = walkPage(m_walkKeysSql, keysPage);
        for (int r = 0; r < rows->rows(); ++r)
            if (const qint64 id = rows->text(r, 0).toLongLong();
                std::binary_search(m_members.begin(), m_members.end(), id))
                m_found.push_back(id);
        if (rows->rows() < keysPage)
            m_step = Step::Through;
    }

    // A few matches, placed by their companies (read by the keys found: the index was asked once) and sorted.
    void placeFew() {
        QStringList keys;
        keys.reserve(qsizetype(m_members.size()));
        for (const qint64 id : m_members)
            keys << QString::number(id);
        const std::unique_ptr<engine::TextRows> rows =
            m_db.connection().queryTexts(QStringLiteral("SELECT \"ID\", %1 FROM %2 WHERE \"ID\" IN (%3)")
                                             .arg(engine::quoteIdentifier(namingField().fieldName()),
                                                  engine::quoteIdentifier(supplierTable), keys.join(QLatin1Char(','))));
        std::vector<ListPlace> places;
        places.reserve(size_t(rows->rows()));
        for (int r = 0; r < rows->rows(); ++r) {
            const bool hasCompany = !rows->isNull(r, 1);
            places.push_back({hasCompany,
                              hasCompany ? engine::sortFold(QString::fromUtf8(rows->text(r, 1))) : QByteArray(),
                              rows->text(r, 0).toLongLong(), 0});
        }
        std::sort(places.begin(), places.end());
        for (const ListPlace& place : places)
            m_found.push_back(place.id);
    }

    // Whether row `r` (its ID first, then the fields as the guard reads them) holds the text in a field.
    bool holds(const engine::TextRows& rows, int r) {
        bool holds = false;
        for (int c = 1; c <= m_fields && !holds; ++c) {
            m_folded.resize(0); // keeps the buffer, wiped after the page
            engine::appendSortFold(QString::fromUtf8(rows.text(r, c)), m_folded);
            holds = m_folded.contains(m_needle);
        }
        return holds;
    }

    // The folded values leave nothing behind in the buffer they were folded into.
    void wipeFolded() {
        m_folded.resize(m_folded.capacity());
        engine::wipeSecret(m_folded);
    }

    struct Line {
        QStringList values; // in the window's order
        int field = 0;      // the first that holds the text
    };

    // An entry's fields, read once while its line is shown, and the field that holds the text.
    const Line& lineOf(int match) {
        const qint64 id = m_found[size_t(match)];
        if (auto it = m_lines.find(id); it != m_lines.end())
            return *it;
        if (m_lines.size() > 500)
            forget(); // a screen's lines, a few times over
        const std::unique_ptr<engine::TextRows> row = m_db.connection().queryTexts(m_rowSql + QString::number(id));
        Line line;
        for (const int at : std::as_const(m_readAt))
            line.values << (at >= 0 && row->rows() > 0 && !row->isNull(0, at) ? QString::fromUtf8(row->text(0, at))
                                                                              : QString());
        // None when a colleague changed the entry since: the line stays until the next search.
        for (int f = 0; f < line.values.size(); ++f) {
            m_folded.resize(0);
            engine::appendSortFold(line.values[f], m_folded);
            if (m_folded.contains(m_needle)) {
                line.field = f;
                break;
            }
        }
        wipeFolded();
        return *m_lines.insert(id, std::move(line));
    }

    void forget() {
        for (Line& line : m_lines)
            for (QString& v : line.values)
                engine::wipeSecret(v);
        m_lines.clear();
    }

    engine::Database& m_db;
    QList<int> m_readAt; // EntrySearch::fieldNames()[i] is column m_readAt[i] of a row read (-1: not a field)
    int m_fields = 0;    // the fields a row read holds, before the guard's mark
    QString m_rowSql;    // the entry's key follows
    QString m_fold;      // the company folded, as the sort index holds it
    QString m_walkRowsSql;
    QString m_walkKeysSql;
    QString m_scanSql;

    QByteArray m_needle;
    QString m_query; // the index's query of it; empty for one or two letters
    QByteArray m_folded;
    Step m_step = Step::Through;
    Place m_place;
    qint64 m_walked = 0;
    qint64 m_total = 0;
    qint64 m_lowest = 0;
    qint64 m_highest = 0;
    std::vector<qint64> m_members; // the keys of the entries that hold the text, ascending
    qint64 m_membersAfter = 0;     // how far the members are known
    bool m_membersComplete = false;
    std::vector<qint64> m_found; // in the list's order
    QHash<qint64, Line> m_lines;
};

} // namespace

std::unique_ptr<EntryFinder> indexedFinder(engine::Database& db) { return std::make_unique<IndexedFinder>(db); }

} // namespace suppliers
