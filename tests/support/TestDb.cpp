/*
 * Builds each test's supplier database with the given rows, either in a file in a temporary folder
 * or, in server mode, in a new randomly named schema on the test server. connect, exec and scalar
 * each open a fresh connection on the stored path, and the destructor drops the schema.
 */
#include "TestDb.h"

#include <QProcess>

#include "engine/EngineError.h"
#include "suppliers/SupplierSchema.h"

#include <QRandomGenerator>

bool TestDb::onServer() { return qEnvironmentVariable("LIEFERANTEN_TEST_BACKEND") == QLatin1String("server"); }

QString TestDb::serverAddress() { return qEnvironmentVariable("LIEFERANTEN_TEST_PG"); }

TestDb::TestDb(const QList<QStringList>& rows) {
    m_path = m_dir.filePath(QStringLiteral("lieferanten.db"));
    if (onServer()) {
        // A schema of its own: tests running side by side never meet.
        m_schema = QStringLiteral("t%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        engine::openDatabase(serverAddress(), QString())->execute(QStringLiteral("CREATE SCHEMA %1").arg(m_schema));
        // The schema becomes the search path through the connection options, joined with '&' when
        // the address already has a query string; an address without '?' gets
        // '?options=-csearch_path%3D' plus the schema.
        m_path = serverAddress() + (serverAddress().contains(u'?') ? u'&' : u'?') +
                 QStringLiteral("options=-csearch_path%3D") + m_schema;
    }
    auto db = engine::createDatabase(m_path, suppliers::builtInKey());
    suppliers::createSupplierTable(*db);
    for (const QStringList& row : rows) {
        QVariantList params;
        // Each row always binds eight parameters: missing or null cells become NULL, so a row with
        // only Firma leaves the other seven columns empty.
        for (int i = 0; i < 8; ++i)
            params << (i < row.size() && !row[i].isNull() ? QVariant(row[i]) : QVariant());
        db->execute("INSERT INTO \"Lieferanten\" (\"Firma\", \"KDNR\", \"Benutzername\", \"Kennwort\", "
                    "\"E-Mailadresse\", \"URL\", \"Bemerkung\", \"Einmalcode\") "
                    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                    params);
    }
}

TestDb::~TestDb() {
    if (m_schema.isEmpty())
        return;
    // A failed drop is swallowed so the destructor cannot throw.
    try {
        engine::openDatabase(serverAddress(), QString())
            ->execute(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(m_schema));
    } catch (...) {
    }
}

std::unique_ptr<engine::Database> TestDb::connect() const {
    return engine::openDatabase(m_path, suppliers::builtInKey());
}

std::unique_ptr<engine::Recordset> TestDb::sortedRecordset(engine::Database& db) const {
    auto first = db.openRecordset(QStringLiteral("Lieferanten"), engine::dbOptimistic);
    // The sort applies to the recordset opened from this one, and that second recordset is the one
    // returned.
    first->setSort(QStringLiteral("[Firma] ASC "));
    return first->openRecordset();
}

void TestDb::exec(const QString& sql) const { connect()->execute(sql); }

QVariant TestDb::scalar(const QString& sql) const { return connect()->query(sql).value(0).value(0); }

QString sqlcipherShell(const QString& path, const QString& opening, const QString& sql) {
    QProcess p;
    p.start(QStringLiteral("sqlcipher"), {QStringLiteral("-batch"), path});
    p.write((opening + u'\n' + sql + u'\n').toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // Only the last non-empty output line is kept; with no output at all, the error stream is
    // returned instead.
    return lines.isEmpty() ? QString::fromUtf8(p.readAllStandardError()) : lines.last();
}

void writeCurrent(engine::Recordset& rs, const engine::ColumnValues& values) {
    rs.updateCurrent(rs.readForEdit(), values);
}

int errorNumberOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const engine::EngineError& e) {
        return e.number();
    } catch (const std::exception&) {
    }
    return 0;
}
