#include "suppliers/EntryFinder.h"

#include <QHash>
#include <algorithm>
#include <unordered_set>

#include "crypto/Secrets.h"
#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "engine/TextRows.h"
#include "suppliers/SearchIndex.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

class IndexedFinder : public EntryFinder {
public:
    explicit IndexedFinder(engine::Database& db) : m_db(db) {
        const QStringList stored = searchIndexFields(db);
        QStringList read;
        for (const QString& f : EntrySearch::fieldNames()) {
            m_readAt << int(stored.indexOf(f));
            if (stored.contains(f))
                read << engine::quoteIdentifier(f);
        }
        m_rowSql = QStringLiteral("SELECT %1 FROM %2 WHERE \"ID\" = ?1")
                       .arg(read.join(QLatin1String(", ")), engine::quoteIdentifier(supplierTable));
        m_allSql = QStringLiteral("SELECT \"ID\", %1 FROM %2")
                       .arg(read.join(QLatin1String(", ")), engine::quoteIdentifier(supplierTable));
        m_sortIndex = hasSupplierIndex(db, sortIndexName);
    }
    ~IndexedFinder() override { forget(); }

    int find(const QString& text) override {
        forget();
        m_found.clear();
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

    int field(int match) override {
        const QStringList& values = valuesOf(match);
        for (int f = 0; f < values.size(); ++f)
            if (engine::sortFold(values[f]).contains(m_needle))
                return f;
        return 0; // changed by a colleague since: the line stays until the next search
    }

    QString value(int match, int field) override { return valuesOf(match).value(field); }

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
        const QString literal = QLatin1Char('\'') + QString(query).replace(u'\'', QStringLiteral("''")) + u'\'';
        const QString matching = QStringLiteral("SELECT rowid FROM %1 WHERE %1 MATCH %2")
                                     .arg(engine::quoteIdentifier(searchIndexTable), literal);
        const std::unique_ptr<engine::TextRows> ids = m_db.connection().queryTexts(matching);
        if (ids->rows() <= fewToSort || !m_sortIndex) {
            const std::unique_ptr<engine::TextRows> rows =
                m_db.connection().queryTexts(QStringLiteral("SELECT \"ID\", %1 FROM %2 WHERE \"ID\" IN (%3)")
                                                 .arg(engine::quoteIdentifier(namingField().fieldName()),
                                                      engine::quoteIdentifier(supplierTable), matching));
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
        const int firma = m_readAt.value(int(EntrySearch::fieldNames().indexOf(namingField().fieldName()))) + 1;
        QByteArray folded;
        for (int r = 0; r < rows->rows(); ++r) {
            bool holds = false;
            for (int c = 1; c < rows->columns() && !holds; ++c) {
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

    // An entry's fields in the window's order, read once while its line is shown.
    const QStringList& valuesOf(int match) {
        const qint64 id = m_found[size_t(match)].id;
        if (auto it = m_values.find(id); it != m_values.end())
            return *it;
        if (m_values.size() > 500)
            forget(); // a screen's lines, a few times over
        const QVariantList row = m_db.query(m_rowSql, {id}).value(0);
        QStringList values;
        for (const int at : std::as_const(m_readAt))
            values << (at >= 0 ? row.value(at).toString() : QString());
        return *m_values.insert(id, values);
    }

    void forget() {
        for (QStringList& values : m_values)
            for (QString& v : values)
                engine::wipeSecret(v);
        m_values.clear();
    }

    engine::Database& m_db;
    QList<int> m_readAt; // EntrySearch::fieldNames()[i] is column m_readAt[i] of a row read (-1: not in the table)
    QString m_rowSql;
    QString m_allSql;
    bool m_sortIndex = false;
    QByteArray m_needle;
    std::vector<ListPlace> m_found;
    QHash<qint64, QStringList> m_values;
};

} // namespace

std::unique_ptr<EntryFinder> indexedFinder(engine::Database& db) { return std::make_unique<IndexedFinder>(db); }

} // namespace suppliers
