#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "database/DbEngine.h"

// Skips a test that needs the PostgreSQL test server when there is none; where
// the run promises one (the test script sets LIEFERANTEN_TEST_PG_REQUIRED),
// its absence fails the test instead of passing it unseen.
#define LIEFERANTEN_REQUIRE_TEST_SERVER()                                                                              \
    do {                                                                                                               \
        if (TestDb::serverAddress().isEmpty()) {                                                                       \
            if (qEnvironmentVariableIsSet("LIEFERANTEN_TEST_PG_REQUIRED"))                                             \
                QFAIL("no test server, though this run needs one: LIEFERANTEN_TEST_PG is not set");                    \
            QSKIP("no test server: LIEFERANTEN_TEST_PG is not set");                                                   \
        }                                                                                                              \
    } while (false)

// A fresh encrypted supplier database in a temporary folder.
class TestDb {
public:
    // Each entry: Firma, then optionally KDNR, Benutzername, Kennwort, E-Mailadresse, URL, Bemerkung, Einmalcode.
    TestDb() : TestDb(QList<QStringList>{}) {}
    TestDb(std::initializer_list<QStringList> rows) : TestDb(QList<QStringList>(rows)) {}
    explicit TestDb(const QList<QStringList>& rows);
    ~TestDb();

    // The file, or the server address with a schema of its own for this test.
    QString path() const { return m_path; }
    // The tests run on a file unless LIEFERANTEN_TEST_BACKEND=server names the server
    // (its address in LIEFERANTEN_TEST_PG).
    static bool onServer();
    static QString serverAddress();
    QString folder() const { return m_dir.path(); }
    // The server schema of this test's tables, quoted for a statement that creates one; empty on a file.
    QString schema() const { return m_schema; }
    // A second user: another connection to the same file.
    std::unique_ptr<engine::Database> connect() const;
    std::unique_ptr<engine::Recordset> sortedRecordset(engine::Database& db) const;
    void exec(const QString& sql) const;
    QVariant scalar(const QString& sql) const;

private:
    QTemporaryDir m_dir;
    QString m_path;
    QString m_schema;
};

// The engine's error number of what the call throws; 0 when it throws nothing
// or something other than an engine error.
int errorNumberOf(const std::function<void()>& f);

// Saves the values over the current row as it is stored now: one user's whole edit.
void writeCurrent(engine::Recordset& rs, const engine::ColumnValues& values);

// What the standard sqlcipher shell prints last for `sql` after `opening` (the
// statements that open the file: PRAGMA key and what else its format needs), or
// its error output when it prints nothing. The way an administrator, or
// another computer's program, reaches the file.
QString sqlcipherShell(const QString& path, const QString& opening, const QString& sql);
