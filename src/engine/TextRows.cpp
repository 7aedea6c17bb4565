/*
 * Copies every value into UTF-8 text plus a null flag, kept row after row in flat vectors indexed
 * by row * columns + column.
 */
#include "engine/TextRows.h"

#include "crypto/Secrets.h"

namespace engine {

CopiedTextRows::CopiedTextRows(const QList<QVariantList>& rows)
    : m_rows(int(rows.size())), m_columns(rows.isEmpty() ? 0 : int(rows.front().size())) {
    m_text.reserve(size_t(m_rows) * size_t(m_columns));
    m_null.reserve(size_t(m_rows) * size_t(m_columns));
    for (const QVariantList& row : rows)
        for (int c = 0; c < m_columns; ++c) {
            // The first row sets the width: past a shorter row's end value() gives a null
            // QVariant, and a longer row's extra values are dropped.
            const QVariant& value = row.value(c);
            m_null.push_back(value.isNull());
            m_text.push_back(value.isNull() ? QByteArray() : value.toString().toUtf8());
        }
}

// They may hold a file's passwords.
CopiedTextRows::~CopiedTextRows() {
    for (QByteArray& text : m_text)
        wipeSecret(text);
}

} // namespace engine
