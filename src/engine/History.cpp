/*
 * Builds the SQL for a history table kept beside each table, plus the values stamped on each
 * history row. createStatements makes the table and its two indexes, and recordStatement makes an
 * INSERT … SELECT that copies a row's current values from the live table, together with an action,
 * time, user and host supplied as parameters. The key column leads each history row and the other
 * columns follow in their table order, with types mapped per dialect. A process-wide flag, true
 * until setKept changes it, is read through kept(), and user and host names are looked up once and
 * cached.
 */
#include "History.h"

#include <QDateTime>
#include <QDir>
#include <QSysInfo>
#include <pwd.h>
#include <unistd.h>

namespace engine::history {

namespace {

// Text becomes VARCHAR of its size, or 255 when the size is zero or negative. Memo becomes text on
// PostgreSQL and MEMO elsewhere, Integer becomes SMALLINT and Long becomes INTEGER. Any other type
// falls through to TEXT.
QString columnType(const SqlDialect& dialect, const Column& c) {
    const bool server = dialect.name == QLatin1String("postgresql");
    switch (c.type) {
    case ColumnType::Text: return QStringLiteral("VARCHAR(%1)").arg(c.size > 0 ? c.size : 255);
    case ColumnType::Memo: return server ? QStringLiteral("text") : QStringLiteral("MEMO");
    case ColumnType::Integer: return QStringLiteral("SMALLINT");
    case ColumnType::Long: return QStringLiteral("INTEGER");
    }
    return QStringLiteral("TEXT");
}

} // namespace

namespace {
bool s_kept = true;
} // namespace

bool kept() { return s_kept; }
void setKept(bool keep) { s_kept = keep; }

QString tableName(const QString& table) { return table + QStringLiteral("Verlauf"); }

QString entryIndexName(const QString& table) { return tableName(table) + QStringLiteral("Eintrag"); }

QString deletedCondition() {
    // Single quotes in the action value are doubled so it stays one SQL string literal inside the
    // partial index's WHERE clause.
    return QStringLiteral("\"Aktion\" = '%1'").arg(QString(deleted).replace(u'\'', QLatin1String("''")));
}

QStringList createStatements(const SqlDialect& dialect, const QString& table, const std::vector<Column>& columns) {
    const bool server = dialect.name == QLatin1String("postgresql");
    // The key column gets its own INTEGER NOT NULL definition right after Version and is skipped
    // in the loop below, so it appears exactly once.
    const int key = keyColumnOf(columns, table);
    QStringList defs;
    // Version is filled in by the database on insert, which is why recordStatement never names it.
    defs << (server ? QStringLiteral("\"Version\" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY")
                    : QStringLiteral("\"Version\" INTEGER PRIMARY KEY AUTOINCREMENT"))
         << quoteIdentifier(columns[size_t(key)].name) + QStringLiteral(" INTEGER NOT NULL")
         << QStringLiteral("\"Aktion\" VARCHAR(40) NOT NULL") << QStringLiteral("\"Zeit\" VARCHAR(20) NOT NULL")
         << QStringLiteral("\"Benutzer\" VARCHAR(255)") << QStringLiteral("\"Rechner\" VARCHAR(255)");
    for (int c = 0; c < int(columns.size()); ++c)
        if (c != key)
            defs << quoteIdentifier(columns[size_t(c)].name) + u' ' + columnType(dialect, columns[size_t(c)]);
    const QString name = tableName(table);
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(quoteIdentifier(name), defs.join(QLatin1String(", "))),
        // An entry's versions are listed by its key, newest first.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3, \"Version\")")
            .arg(quoteIdentifier(entryIndexName(table)), quoteIdentifier(name),
                 quoteIdentifier(columns[size_t(key)].name)),
        // The deleted entries are listed without reading every version.
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (\"Version\") WHERE %3")
            .arg(quoteIdentifier(name + QStringLiteral("Geloescht")), quoteIdentifier(name), deletedCondition())};
}

// The five values go to consecutive placeholders starting at `first`, in this order: action, time,
// user, host and then the key. With first = 3 they take placeholders 3 to 7. Because the values
// are read from the live table, a row must be recorded before it is deleted.
QString recordStatement(const SqlDialect& dialect, const QString& table, const std::vector<Column>& columns,
                        int first) {
    const int key = keyColumnOf(columns, table);
    QStringList copied;
    for (int c = 0; c < int(columns.size()); ++c)
        if (c != key)
            copied << quoteIdentifier(columns[size_t(c)].name);
    const QString keyName = quoteIdentifier(columns[size_t(key)].name);
    // Maps 1..5 to placeholders first..first+4.
    const auto p = [&](int n) { return dialect.placeholder(first - 1 + n); };
    return QStringLiteral("INSERT INTO %1 (%2, \"Aktion\", \"Zeit\", \"Benutzer\", \"Rechner\", %3) "
                          "SELECT %2, %4, %5, %6, %7, %3 FROM %8 WHERE %2 = %9")
        .arg(quoteIdentifier(tableName(table)), keyName, copied.join(QLatin1String(", ")), p(1), p(2), p(3), p(4),
             quoteIdentifier(table), p(5));
}

// ISO form in UTC without milliseconds, for example yyyy-MM-ddTHH:mm:ssZ: 10 + 1 + 8 + 1 = 20
// characters, which fits Zeit's VARCHAR(20).
QString nowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODate); }

QString userName() {
    // The account, not a name anyone could set in the environment; it does not change while the program runs.
    static const QString name = [] {
        // The effective user's passwd entry is used. USER is read only when that entry or its name
        // is missing.
        if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name)
            return QString::fromLocal8Bit(pw->pw_name);
        return qEnvironmentVariable("USER");
    }();
    return name;
}

QString hostName() {
    // Looked up on the first call and reused afterwards.
    static const QString name = QSysInfo::machineHostName();
    return name;
}

} // namespace engine::history
