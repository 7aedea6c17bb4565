#pragma once

#include <QString>
#include <QVariant>
#include <sqlite3.h>

namespace engine {

// Turns an SQLite result code into the engine's error with a German text.
[[noreturn]] void throwSqlite(sqlite3* db, int rc, const QString& context = {});
// What a program is told that meets its open file under another key.
QString keyChangedMessage();

class Statement {
public:
    Statement() = default;
    Statement(sqlite3* db, const char* sql);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool valid() const { return m_stmt != nullptr; }
    sqlite3* db() const { return m_db; }
    // Value n of a statement written with $1, $2, ... (or ?).
    void bind(int n, const QVariant& value);
    void bindInt(int n, qint64 value);
    void bindText(int n, const QByteArray& utf8);
    // Steps once; true when a row is ready.
    bool step();
    void reset();
    int columnCount() const;
    qint64 columnInt(int col) const;
    bool columnIsNull(int col) const;
    QVariant column(int col) const;
    QString columnText(int col) const;

private:
    // Where value n goes: the slot of "$n" when the statement names it (SQLite
    // numbers named slots by first appearance, the server by n), else slot n.
    int slot(int n) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

} // namespace engine
