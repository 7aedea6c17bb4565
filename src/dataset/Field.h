#pragma once

#include <QString>

namespace dataset {

class DaoTable;

enum class FieldType { String, Integer, SmallInt, AutoInc, Memo };

QString fieldTypeName(FieldType type);

// A persistent field object of a table: declared with the table, bound by
// name to a column when the table opens.
class Field {
public:
    Field(DaoTable* table, QString fieldName, FieldType type, int size, bool readOnly);

    QString fieldName() const { return m_fieldName; }
    FieldType dataType() const { return m_type; }
    int size() const { return m_size; }
    bool readOnly() const { return m_readOnly || m_columnReadOnly; }
    bool isBlob() const { return m_type == FieldType::Memo; }
    // A secret (a password): no message of the table ever shows its value.
    bool masked() const { return m_masked; }
    void setMasked(bool masked) { m_masked = masked; }
    // Worked out by the program from the others: never named in a message about what someone changed.
    bool derived() const { return m_derived; }
    void setDerived(bool derived) { m_derived = derived; }
    // A field that a table not yet brought up lacks: it then stays empty and cannot be edited.
    bool optional() const { return m_optional; }
    void setOptional(bool optional) { m_optional = optional; }
    // Whether the open table has it.
    bool present() const { return m_column >= 0; }

    // The current entry's value as text; NULL reads as empty.
    QString asString() const;
    // Sets the value in the pending entry: cut to the field's size, marked as set.
    void setAsString(const QString& text);
    bool isNull() const { return asString().isEmpty(); }

private:
    friend class DaoTable;
    DaoTable* m_table;
    QString m_fieldName;
    FieldType m_type;
    int m_size;
    bool m_readOnly;
    bool m_columnReadOnly = false;
    bool m_masked = false;
    bool m_derived = false;
    bool m_optional = false;
    int m_column = -1;    // column index in the recordset
    QString m_startValue; // starting value of a new entry
};

} // namespace dataset
