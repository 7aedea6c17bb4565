/*
 * Opens, closes and reads a table through the engine's sorted recordset, and binds each Field to a
 * column by name. open builds the recordset with openSortedRecordset, checks every field against
 * its column and registers the table with its database. It then loads the current row into
 * m_values and queues the reading of the remaining keys. Fields read and write through fieldText
 * and setFieldText, which find a field's slot in m_values and m_set by its position in m_fields.
 * setState keeps m_base only in Edit and bumps m_rowPlacement whenever Insert or Inactive is
 * entered or left.
 */
#include "dataset/DaoTable.h"

#include <QTimer>

#include <algorithm>

#include "dataset/DaoDatabase.h"
#include "dataset/DatabaseError.h"
#include "dataset/TableText.h"
#include "engine/EngineError.h"
#include "engine/TextLength.h"

namespace dataset {

namespace {

// About a frame and a half: the first rows are on screen before the rest of the keys is read.
constexpr int firstScreenMilliseconds = 25;

// A Long column becomes AutoInc only when it auto-increments; a type outside the switch falls back
// to String.
FieldType fieldTypeOf(const engine::Column& c) {
    switch (c.type) {
    case engine::ColumnType::Text: return FieldType::String;
    case engine::ColumnType::Memo: return FieldType::Memo;
    case engine::ColumnType::Integer: return FieldType::SmallInt;
    case engine::ColumnType::Long: return c.autoIncrement ? FieldType::AutoInc : FieldType::Integer;
    }
    return FieldType::String;
}

// Types in the same group may bind to each other, so a field declared Integer accepts a column
// read as SmallInt (both give 1), while String (0) against Memo (2) fails in bindFields.
int typeGroup(FieldType t) {
    switch (t) {
    case FieldType::String: return 0;
    case FieldType::Integer:
    case FieldType::SmallInt:
    case FieldType::AutoInc: return 1;
    case FieldType::Memo: return 2;
    }
    return -1;
}

// The starting value of a new entry from the column's declared default.
QString startValue(const engine::Column& c) {
    if (c.autoIncrement)
        return {};
    QString d = c.defaultValue;
    // A default of "Null", in any case, means no start value.
    if (d.compare(QLatin1String("Null"), Qt::CaseInsensitive) == 0)
        return {};
    // Only Text and Memo defaults lose their surrounding quotes: "Neu" in quotes becomes Neu,
    // while a lone quote character (size 1) and numeric defaults stay as written.
    if ((c.type == engine::ColumnType::Text || c.type == engine::ColumnType::Memo) && d.size() >= 2 &&
        d.startsWith(u'"') && d.endsWith(u'"'))
        d = d.mid(1, d.size() - 2);
    return d;
}

} // namespace

DaoTable::DaoTable(QString name, QObject* parent) : QObject(parent), m_name(std::move(name)) {}

DaoTable::~DaoTable() {
    // Only a table that opened is known to its database; the database may be gone already.
    if (database && m_registered)
        std::erase(database->m_tables, this);
}

// The unique_ptr keeps the returned pointer valid as m_fields grows; the order of adding is the
// index used for m_values and m_set.
Field* DaoTable::addField(const QString& fieldName, FieldType type, int size, bool fieldReadOnly) {
    m_fields.push_back(std::make_unique<Field>(this, fieldName, type, size, fieldReadOnly));
    return m_fields.back().get();
}

// Compares ignoring case and returns the first match, or nullptr when no field has that name.
Field* DaoTable::findField(const QString& fieldName) const {
    for (const auto& f : m_fields)
        if (f->fieldName().compare(fieldName, Qt::CaseInsensitive) == 0)
            return f.get();
    return nullptr;
}

// Prefixes the message with the table's name and always throws, so callers never continue past it.
void DaoTable::fail(const QString& message) const {
    throw DatabaseError(QStringLiteral("%1: %2").arg(m_name, message));
}

void DaoTable::checkActive() const {
    if (!active())
        fail(QStringLiteral("Operation bei geschlossener Datenmenge nicht ausführbar"));
}

void DaoTable::checkCanModify() const {
    if (!m_canModify)
        fail(QStringLiteral("Eine Datenmenge, die nur zum Lesen ist, kann nicht geändert werden"));
}

void DaoTable::addLink(DataLink* link) { m_links.push_back(link); }

void DaoTable::removeLink(DataLink* link) { std::erase(m_links, link); }

void DaoTable::updateRecord() {
    // Iterates over a copy, so a link that removes itself while handing over its text leaves the
    // loop intact; a link that throws stops the rest.
    for (DataLink* link : std::vector<DataLink*>(m_links))
        link->updateRecord();
}

void DaoTable::setState(DataSetState state) {
    // m_base is cleared on every call outside Edit, even when the state does not change.
    if (state != DataSetState::Edit)
        m_base.clear();
    if (m_state == state)
        return;
    const auto placesRows = [](DataSetState s) { return s == DataSetState::Insert || s == DataSetState::Inactive; };
    // A pending insert adds a display row and Inactive drops them all, so only these transitions
    // move rows; Browse to Edit does not.
    if (placesRows(m_state) || placesRows(state))
        ++m_rowPlacement;
    m_state = state;
    emit stateChanged();
    // What others changed while an entry was pending is read once it is saved or dropped.
    if (state == DataSetState::Browse && m_refreshWanted)
        QTimer::singleShot(0, this, [this] { lookForOthersChanges(); });
}

void DaoTable::notifyAll() {
    emit rowsChanged();
    emit recordChanged();
}

// --- opening and closing

std::unique_ptr<engine::Recordset> openSortedRecordset(engine::Database& db, const QString& table, int lockType,
                                                       const QStringList& sortedBy) {
    // Each sort line gets a trailing space before joining, e.g. "[Firma] ASC" and "[Ort]" become
    // "[Firma] ASC ,[Ort] ".
    auto first = db.openRecordset(table, lockType);
    QStringList terms;
    for (const QString& line : sortedBy)
        terms << line + u' ';
    if (terms.isEmpty())
        return first;
    // The sorted recordset is opened from the first one, which is closed once it is no longer
    // needed.
    first->setSort(terms.join(u','));
    auto sorted = first->openRecordset();
    first->close();
    return sorted;
}

std::unique_ptr<engine::Recordset> DaoTable::sortedRecordset() const {
    // Needs database to be set; open checks this before calling.
    return openSortedRecordset(*database->handle(), tableName, lockType, sortedBy);
}

void DaoTable::openRecordset() {
    m_rs = sortedRecordset();
    // Changes are allowed only when the table is not set read only and the recordset reports
    // itself updatable.
    m_canModify = !readOnly && m_rs->updatable();
    for (auto& f : m_fields) {
        const int col = m_rs->columnIndex(f->fieldName());
        // A field whose column is missing keeps its previous start value.
        if (col >= 0)
            f->m_startValue = startValue(m_rs->column(col));
    }
}

void DaoTable::bindFields() {
    for (auto& f : m_fields) {
        const int col = m_rs->columnIndex(f->fieldName());
        // A missing optional field gets column -1 and counts as read only, so typedValues never
        // writes it.
        if (col < 0 && f->m_optional) {
            f->m_column = -1;
            f->m_columnReadOnly = true;
            continue;
        }
        if (col < 0)
            fail(QStringLiteral("Das Feld '%1' wurde nicht gefunden").arg(f->fieldName()));
        const engine::Column& c = m_rs->column(col);
        const FieldType found = fieldTypeOf(c);
        if (typeGroup(found) != typeGroup(f->dataType()))
            fail(QStringLiteral("Unterschiedliche Typen für Feld '%1'; erwartet: %2, gefunden: %3")
                     .arg(f->fieldName(), fieldTypeName(f->dataType()), fieldTypeName(found)));
        if (f->dataType() == FieldType::String)
            f->m_size = c.size > 0 ? c.size : 255;
        f->m_column = col;
        f->m_columnReadOnly = !c.dataUpdatable;
    }
}

void DaoTable::open() {
    if (active())
        return;
    if (!database || !database->connected())
        throw DatabaseError(QStringLiteral("TKADaoTable.OpenDaoRecordset: Database is NOT connected"));
    // On a failed open or bind the recordset is dropped, and since setState was not reached the
    // table stays Inactive.
    try {
        openRecordset();
        bindFields();
    } catch (...) {
        m_rs.reset();
        throw;
    }
    // The table joins the database's list once, however often it is reopened; the destructor
    // removes it only then.
    if (!m_registered) {
        database->m_tables.push_back(this);
        m_registered = true;
    }
    // The value slots must be sized before loadCurrent fills them.
    m_values.assign(m_fields.size(), QString());
    m_set.assign(m_fields.size(), false);
    m_modified = false;
    m_insertRow = -1;
    setEnds(true, false);
    setState(DataSetState::Browse);
    if (!m_rs->isEmpty())
        m_rs->moveFirst();
    loadCurrent();
    notifyAll();
    readKeysLater(firstScreenMilliseconds); // the window that opened the table paints its first rows meanwhile
}

// Entering Inactive first clears m_base and bumps m_rowPlacement; m_next is dropped, so a refresh
// in progress is abandoned.
void DaoTable::close() {
    if (!active())
        return;
    // A pending entry is dropped, never saved.
    setState(DataSetState::Inactive);
    m_modified = false;
    m_insertRow = -1;
    m_values.assign(m_fields.size(), QString());
    if (m_rs)
        m_rs->close();
    m_rs.reset();
    m_next.reset();
    notifyAll();
}

// --- reading

void DaoTable::loadCurrent() {
    // A negative position means there is no current row, and every value is emptied. After three
    // failed reads the values stay as they were.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int pos = m_rs->absolutePosition();
        if (pos < 0) {
            m_values.assign(m_fields.size(), QString());
            m_set.assign(m_fields.size(), false);
            return;
        }
        // A read that fails (a lock held too long) leaves the values shown as they were.
        const std::optional<engine::Row> row = m_rs->readRow(m_rs->bookmark());
        if (row) {
            std::vector<QString> values(m_fields.size());
            for (size_t i = 0; i < m_fields.size(); ++i)
                if (!m_fields[i]->isBlob())
                    values[i] = textIn(*row, m_fields[i]->m_column);
            m_values = std::move(values);
            m_set.assign(m_fields.size(), false);
            return;
        }
        // Another user deleted the current entry: read the rows anew.
        reopenAt(pos);
    }
}

void DaoTable::reopenAt(int position) {
    m_rs->close();
    m_rs.reset();
    openRecordset();
    bindFields();
    // Reads keys only as far as the old position needs and clamps to the last row, e.g. position
    // 10 with 7 rows goes to 6; with no rows the position is left unset.
    const int count = m_rs->countAtLeast(position + 1);
    if (count > 0)
        m_rs->setAbsolutePosition(std::min(position, count - 1));
    ++m_rowPlacement;
    emit rowsChanged();
    readKeysLater();
}

QString DaoTable::fieldText(const Field* field) {
    if (!active())
        return {};
    // The field must belong to this table, because its slot is found by pointer identity.
    const size_t i =
        size_t(std::find_if(m_fields.begin(), m_fields.end(), [field](const auto& f) { return f.get() == field; }) -
               m_fields.begin());
    // In Edit and Insert the memo's text comes from m_values, which edit filled from the stored
    // row.
    if (m_state != DataSetState::Browse || !field->isBlob())
        return m_values[i];
    // The memo is read from the file each time it is shown, never kept.
    if (m_rs->absolutePosition() < 0 || field->m_column < 0)
        return {};
    // A failed read throws: the control keeps what it showed and reports it once.
    const auto v = m_rs->readLongData(m_rs->bookmark(), field->m_column);
    if (v)
        return textOf(*v);
    // An empty result reloads the current entry, reading the rows anew if it is gone, and tells
    // views the rows may differ.
    loadCurrent();
    emit rowsChanged();
    return {};
}

void DaoTable::setFieldText(Field* field, const QString& text) {
    if (m_state != DataSetState::Edit && m_state != DataSetState::Insert)
        fail(QStringLiteral("Datenmenge weder im Editier- noch im Einfügemodus"));
    if (field->readOnly())
        fail(QStringLiteral("Feld '%1' kann nicht geändert werden").arg(field->fieldName()));
    const size_t i =
        size_t(std::find_if(m_fields.begin(), m_fields.end(), [field](const auto& f) { return f.get() == field; }) -
               m_fields.begin());
    m_values[i] = field->dataType() == FieldType::String ? engine::leftChars(text, field->size()) : text;
    // Marking the field set makes typedValues write it, and m_modified makes checkBrowseMode save
    // rather than drop.
    m_set[i] = true;
    m_modified = true;
    // Nothing shows a field the program works out itself: a change to it, made during a save, refreshes nothing.
    if (!field->derived())
        emit recordChanged();
}

bool DaoTable::isEmpty() { return !active() || m_rs->isEmpty(); }

int DaoTable::recordCount() { return active() ? m_rs->recordCount() : 0; }

// One-based: in Insert it is the pending row's place, e.g. an append to 7 rows gives m_insertRow 7
// and recNo 8.
int DaoTable::recNo() {
    if (!active())
        return -1;
    if (m_state == DataSetState::Insert)
        return m_insertRow + 1;
    const int pos = m_rs->absolutePosition();
    return pos < 0 ? -1 : pos + 1;
}

} // namespace dataset
