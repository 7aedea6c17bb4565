#pragma once

#include <QByteArrayView>
#include <QList>
#include <QVariant>
#include <vector>

namespace engine {

// The result of a query as the UTF-8 text of each value, without a QVariant
// for each: reading every entry of a large table is then mostly the
// caller's own work, which it may share among threads (reading is safe from
// several threads at once).
class TextRows {
public:
    virtual ~TextRows() = default;
    virtual int rows() const = 0;
    virtual int columns() const = 0;
    virtual bool isNull(int row, int column) const = 0;
    virtual QByteArrayView text(int row, int column) const = 0;
};

// Rows read as values, held as text.
class CopiedTextRows : public TextRows {
public:
    explicit CopiedTextRows(const QList<QVariantList>& rows);
    ~CopiedTextRows() override;
    CopiedTextRows(const CopiedTextRows&) = delete;
    CopiedTextRows& operator=(const CopiedTextRows&) = delete;
    int rows() const override { return m_rows; }
    int columns() const override { return m_columns; }
    bool isNull(int row, int column) const override { return m_null[size_t(row * m_columns + column)]; }
    QByteArrayView text(int row, int column) const override { return m_text[size_t(row * m_columns + column)]; }

private:
    int m_rows = 0;
    int m_columns = 0;
    std::vector<QByteArray> m_text;
    std::vector<bool> m_null;
};

} // namespace engine
