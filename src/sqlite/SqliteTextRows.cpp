/*
 * Runs one query and copies every value of every row as UTF-8 text into a single growing buffer,
 * recording for each value where it starts and whether it was NULL. The TextRows accessors then
 * find a value at row times column count plus column. The buffer is wiped when a larger one
 * replaces it and when the object is destroyed.
 */
#include "sqlite/SqliteTextRows.h"

#include <vector>

#include "crypto/Secrets.h"
#include "engine/EngineError.h"
#include "sqlite/SqliteStatement.h"

namespace engine {

namespace {

class BufferedTextRows : public TextRows {
public:
    BufferedTextRows(sqlite3* db, const QString& sql) {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            if ((rc & 0xff) == SQLITE_ERROR)
                throw EngineError(
                    ErrInternal,
                    QStringLiteral("Ungültige Datenbankabfrage: %1").arg(QString::fromUtf8(sqlite3_errmsg(db))));
            throwSqlite(db, rc);
        }
        m_columns = sqlite3_column_count(st);
        // m_start holds one entry more than there are values: value i spans m_start[i] to
        // m_start[i+1]. Example: a row "ab", NULL, "xyz" gives 0, 2, 2, 5 and nulls false, true,
        // false; the NULL takes no bytes and reads as an empty view.
        m_start.push_back(0);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(st)) == SQLITE_ROW) {
            for (int c = 0; c < m_columns; ++c) {
                const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                const int bytes = sqlite3_column_bytes(st, c);
                m_null.push_back(value == nullptr);
                if (value)
                    append(value, bytes);
                m_start.push_back(m_buffer.size());
            }
            ++m_rows;
        }
        sqlite3_finalize(st);
        // The rows read so far are kept, but an error that ended the stepping is still thrown.
        if (step != SQLITE_DONE)
            throwSqlite(db, step);
    }
    ~BufferedTextRows() override { wipeSecret(m_buffer); }
    BufferedTextRows(const BufferedTextRows&) = delete;
    BufferedTextRows& operator=(const BufferedTextRows&) = delete;

    int rows() const override { return m_rows; }
    int columns() const override { return m_columns; }
    bool isNull(int row, int column) const override { return m_null[size_t(row) * size_t(m_columns) + size_t(column)]; }
    QByteArrayView text(int row, int column) const override {
        const size_t at = size_t(row) * size_t(m_columns) + size_t(column);
        return QByteArrayView(m_buffer.constData() + m_start[at], m_start[at + 1] - m_start[at]);
    }

private:
    // A buffer that grows leaves no copy of what it held behind.
    void append(const char* value, int bytes) {
        if (m_buffer.size() + bytes > m_buffer.capacity()) {
            QByteArray larger;
            // Example: from capacity 0, a 10-byte value reserves at least 4106 bytes; each later
            // growth at least doubles the capacity, so copies stay few.
            larger.reserve(2 * m_buffer.capacity() + bytes + 4096);
            larger += m_buffer;
            wipeSecret(m_buffer);
            m_buffer = std::move(larger);
        }
        m_buffer.append(value, bytes);
    }

    int m_rows = 0;
    int m_columns = 0;
    QByteArray m_buffer;
    std::vector<qsizetype> m_start; // of each value in the buffer, and where the last one ends
    std::vector<bool> m_null;
};

} // namespace

std::unique_ptr<TextRows> sqliteTextRows(sqlite3* db, const QString& sql) {
    return std::make_unique<BufferedTextRows>(db, sql);
}

} // namespace engine
