#include "suppliers/EntryFinder.h"

#include <QHash>
#include <algorithm>
#include <unordered_set>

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

class IndexedFinder : public EntryFinder {
public:
    explicit IndexedFinder(engine::Database& db) : m_db(db) {
        // The fields as the bulk reader reads them: one too long for its field reads as NULL, never whole.
        const QStringList stored = supplierFieldNames(false);
        for (const QString& f : EntrySearch::fieldNames())
            m_readAt << int(stored.indexOf(f));
        m_fields = int(stored.size());
        const QString fields = guardedFieldsSql(db, supplierTable);
        m_rowSql =
            QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ").arg(fields, engine::quoteIdentifier(supplierTable));
        m_allSql = QStringLiteral("SELECT \"ID\", %1 FROM %2").arg(fields, engine::quoteIdentifier(supplierTable));
        m_firmaAt = int(stored.indexOf(namingField().fieldName()));
        m_sortIndex = hasSupplierIndex(db, sortIndexName);
    }
    // The searched text may be part of a password: it does not outlive the window.
    ~IndexedFinder() override {
        forget();
        engine::wipeSecret(m_needle);
    }

    int find(const QString& text) override {
        forget();
        m_found.clear();
        engine::wipeSecret(m_needle);
        m_needle = engine::sortFold(text);
        if (m_needle.isEmpty() || m_needle.contains('\0'))
            return 0;
        const QString query = searchIndexQuery(m_needle);
        if (!query.isEmpty() && askIndex(query))
            return int(m_found.size());
        if (query.isEmpty())
            scanEveryEntry();
        std::sort(m_found.begin(), m_found.end());
        return int(m_found.size());
    }

    qint64 id(int match) const override { return m_found[size_t(match)].id; }

    int field(int match) override { return lineOf(match).field; }

    QString value(int match, int field) override { return lineOf(match).values.value(field); }

    qint64 searchable() override {
        return m_db.query(QStringLiteral("SELECT count(*) FROM %1").arg(engine::quoteIdentifier(supplierTable)))
            .value(0)
            .value(0)
            .toLongLong();
    }

private:
    // The index names the entries. A few are placed in the list by their companies, to be sorted; many are
    // taken in the list's order from the sort index, which holds it already: true when they are in order.
    bool askIndex(const QString& query) {
        QString literal = QLatin1Char('\'') + QString(query).replace(u'\'', QStringLiteral("''")) + u'\'';
        QString matching = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2")
                               .arg(engine::quoteIdentifier(searchIndexTable), literal);
        const std::unique_ptr<engine::TextRows> ids = m_db.connection().queryTexts(matching);
        engine::wipeSecret(literal);
        engine::wipeSecret(matching);
        if (ids->rows() <= fewToSort || !m_sortIndex) {
            // The companies of the entries found, by the keys just read (whole numbers): the index is asked once.
            QStringList keys;
            keys.reserve(ids->rows());
            for (int r = 0; r < ids->rows(); ++r)
                keys << QString::number(ids->text(r, 0).toLongLong());
            const std::unique_ptr<engine::TextRows> rows = m_db.connection().queryTexts(
                QStringLiteral("SELECT \"ID\", %1 FROM %2 WHERE \"ID\" IN (%3)")
                    .arg(engine::quoteIdentifier(namingField().fieldName()), engine::quoteIdentifier(supplierTable),
                         keys.join(QLatin1Char(','))));
            m_found.reserve(size_t(rows->rows()));
            for (int r = 0; r < rows->rows(); ++r)
                m_found.push_back(placed(*rows, r, 1));
            return false;
        }
        std::unordered_set<qint64> found;
        found.reserve(size_t(ids->rows()));
        for (int r = 0; r < ids->rows(); ++r)
            found.insert(ids->text(r, 0).toLongLong());
        const std::unique_ptr<engine::TextRows> ordered = m_db.connection().queryTexts(
            QStringLiteral("SELECT \"ID\" FROM %1 INDEXED BY %2 ORDER BY %3, \"ID\"")
                .arg(engine::quoteIdentifier(supplierTable), engine::quoteIdentifier(sortIndexName),
                     engine::sortFoldSql(namingField().fieldName())));
        m_found.reserve(found.size());
        for (int r = 0; r < ordered->rows(); ++r)
            if (const qint64 id = ordered->text(r, 0).toLongLong(); found.contains(id))
                m_found.push_back({false, {}, id, 0});
        return true;
    }

    // Up to so many matches are sorted here; more are taken in the order of the sort index.
    static constexpr int fewToSort = 5000;

    // One or two letters are no part the index keeps: every entry is read, and only the matches are kept.
    void scanEveryEntry() {
        const std::unique_ptr<engine::TextRows> rows = m_db.connection().queryTexts(m_allSql);
        const int firma = m_firmaAt + 1;
        QByteArray folded;
        for (int r = 0; r < rows->rows(); ++r) {
            bool holds = false;
            for (int c = 1; c <= m_fields && !holds; ++c) { // the guard's mark follows the fields
                folded.clear();
                engine::appendSortFold(QString::fromUtf8(rows->text(r, c)), folded);
                holds = folded.contains(m_needle);
            }
            if (holds)
                m_found.push_back(placed(*rows, r, firma));
        }
        engine::wipeSecret(folded);
    }

    // Row `r` (its ID first), placed by its company in column `company`.
    static ListPlace placed(const engine::TextRows& rows, int r, int company) {
        const bool hasCompany = !rows.isNull(r, company);
        return {hasCompany, hasCompany ? engine::sortFold(QString::fromUtf8(rows.text(r, company))) : QByteArray(),
                rows.text(r, 0).toLongLong(), 0};
    }

    struct Line {
        QStringList values; // in the window's order
        int field = 0;      // the first that holds the text
    };

    // An entry's fields, read once while its line is shown, and the field that holds the text.
    const Line& lineOf(int match) {
        const qint64 id = m_found[size_t(match)].id;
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
        QByteArray folded;
        for (int f = 0; f < line.values.size(); ++f) {
            folded.clear();
            engine::appendSortFold(line.values[f], folded);
            if (folded.contains(m_needle)) {
                line.field = f;
                break;
            }
        }
        engine::wipeSecret(folded);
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
    int m_firmaAt = 0;
    QString m_rowSql; // the entry's key follows
    QString m_allSql;
    bool m_sortIndex = false;
    QByteArray m_needle;
    std::vector<ListPlace> m_found;
    QHash<qint64, Line> m_lines;
};

} // namespace

std::unique_ptr<EntryFinder> indexedFinder(engine::Database& db) { return std::make_unique<IndexedFinder>(db); }

} // namespace suppliers
