#include "suppliers/SearchIndex.h"

#include "database/DbEngine.h"
#include "engine/SortFold.h"
#include "engine/TableSql.h"
#include "suppliers/SupplierFields.h"
#include "suppliers/SupplierSchema.h"

namespace suppliers {

namespace {

const QStringList& triggerNames() {
    static const QStringList names{QStringLiteral("LieferantenSucheNeu"), QStringLiteral("LieferantenSucheGeaendert"),
                                   QStringLiteral("LieferantenSucheGeloescht")};
    return names;
}

// "NEW"."Firma" and the like, folded by the file itself.
QStringList foldedValues(const QStringList& fields, const QString& row) {
    QStringList out;
    for (const QString& f : fields)
        out << engine::sortFoldSql(row + engine::quoteIdentifier(f));
    return out;
}

// A row's fields as one JSON array, folded at once and taken apart again. The fold turns only letters beyond
// ASCII into ASCII letters and lowers A to Z, so the array stays the array of each field folded, whatever the
// fields hold. Every open of the file parses its triggers: folding each field on its own made them six times
// as long, which cost every open about three milliseconds.
QString foldedRow(const QStringList& fields, const QString& row) {
    QStringList values;
    QStringList parts;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        values << QStringLiteral("CAST(%1%2 AS TEXT)").arg(row, engine::quoteIdentifier(fields[i]));
        parts << QStringLiteral("json_extract(f, '$[%1]')").arg(i);
    }
    return QStringLiteral("%1 FROM (SELECT %2 AS f)")
        .arg(parts.join(QLatin1String(", ")),
             engine::sortFoldSql(QStringLiteral("json_array(%1)").arg(values.join(QLatin1String(", ")))));
}

QStringList triggerStatements(const QStringList& fields) {
    const QString index = engine::quoteIdentifier(searchIndexTable);
    QStringList quoted;
    for (const QString& f : fields)
        quoted << engine::quoteIdentifier(f);
    const QString insert = QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT NEW.\"ID\", %3;")
                               .arg(index, quoted.join(QLatin1String(", ")), foldedRow(fields, QStringLiteral("NEW.")));
    const QString remove = QStringLiteral("DELETE FROM %1 WHERE rowid = OLD.\"ID\";").arg(index);
    const QString table = engine::quoteIdentifier(supplierTable);
    return {
        QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 BEGIN %3 END")
            .arg(engine::quoteIdentifier(triggerNames()[0]), table, insert),
        QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 BEGIN %3 %4 END")
            .arg(engine::quoteIdentifier(triggerNames()[1]), table, remove, insert),
        QStringLiteral("CREATE TRIGGER %1 AFTER DELETE ON %2 BEGIN %3 END")
            .arg(engine::quoteIdentifier(triggerNames()[2]), table, remove),
    };
}

} // namespace

bool hasSearchIndex(engine::Database& db) {
    engine::Connection& c = db.connection();
    if (!c.sqlDialect().indexesTextParts || !c.hasTable(searchIndexTable))
        return false;
    // An index without its triggers would fall behind: it does not count.
    return db.query(
                 QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (?1, ?2, ?3)"),
                 {triggerNames()[0], triggerNames()[1], triggerNames()[2]})
               .value(0)
               .value(0)
               .toInt() == int(triggerNames().size());
}

QStringList searchIndexFields(engine::Database& db) {
    QStringList fields;
    for (const QString& f : supplierFieldsInWindowOrder())
        if (hasColumn(db.connection(), supplierTable, f))
            fields << f;
    return fields;
}

void dropSearchIndex(engine::Database& db) {
    if (!db.connection().sqlDialect().indexesTextParts)
        return;
    for (const QString& trigger : triggerNames())
        db.execute(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(engine::quoteIdentifier(trigger)));
    db.execute(QStringLiteral("DROP TABLE IF EXISTS %1").arg(engine::quoteIdentifier(searchIndexTable)));
}

bool rewriteSearchTriggers(engine::Database& db) {
    if (!hasSearchIndex(db))
        return false;
    const QStringList statements = triggerStatements(searchIndexFields(db));
    bool rewritten = false;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        const QString stored = db.query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'trigger' AND "
                                                       "name = ?1"),
                                        {triggerNames()[i]})
                                   .value(0)
                                   .value(0)
                                   .toString();
        if (stored == statements[i])
            continue;
        db.execute(QStringLiteral("DROP TRIGGER %1").arg(engine::quoteIdentifier(triggerNames()[i])));
        db.execute(statements[i]);
        rewritten = true;
    }
    return rewritten;
}

bool createSearchIndex(engine::Database& db, const std::function<void(qint64, qint64)>& progress) {
    if (!db.connection().sqlDialect().indexesTextParts)
        return false;
    dropSearchIndex(db);
    const QString index = engine::quoteIdentifier(searchIndexTable);
    const QStringList fields = searchIndexFields(db);
    QStringList quoted;
    for (const QString& f : fields)
        quoted << engine::quoteIdentifier(f);
    // Contentless: the values stay in the supplier table only; the index keeps where each part of three letters
    // stands, which finds a text as a phrase of them. The text is folded before, so it is taken as it comes.
    db.execute(QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize = 'trigram case_sensitive 1', "
                              "content = '', contentless_delete = 1)")
                   .arg(index, quoted.join(QLatin1String(", "))));
    for (const QString& statement : triggerStatements(fields))
        db.execute(statement);

    // Filled in steps, so that a large file shows how far it is.
    const QString table = engine::quoteIdentifier(supplierTable);
    const qint64 total = db.query(QStringLiteral("SELECT count(*) FROM %1").arg(table)).value(0).value(0).toLongLong();
    const QString fill = QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT \"ID\", %3 FROM %4 WHERE \"ID\" > ?1 AND "
                                        "\"ID\" <= ?2")
                             .arg(index, quoted.join(QLatin1String(", ")),
                                  foldedValues(fields, QString()).join(QLatin1String(", ")), table);
    constexpr qint64 step = 2000; // a fifth of a second or so: the box that shows it answers between
    qint64 done = 0;
    qint64 after = std::numeric_limits<qint64>::min();
    while (done < total) {
        const QList<QVariantList> bound =
            db.query(QStringLiteral("SELECT max(\"ID\"), count(*) FROM (SELECT \"ID\" FROM %1 WHERE \"ID\" > ?1 "
                                    "ORDER BY \"ID\" LIMIT %2)")
                         .arg(table)
                         .arg(step),
                     {after});
        const qint64 taken = bound.value(0).value(1).toLongLong();
        if (taken == 0)
            break;
        const qint64 upTo = bound.value(0).value(0).toLongLong();
        db.execute(fill, {after, upTo});
        after = upTo;
        done += taken;
        if (progress)
            progress(done, total);
    }
    return true;
}

QString searchIndexQuery(const QByteArray& folded) {
    const QString text = QString::fromUtf8(folded);
    if (text.toUcs4().size() < 3)
        return {};
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

} // namespace suppliers
