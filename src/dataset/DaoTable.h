#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "dataset/Field.h"
#include "engine/EngineError.h"
#include "stores/Recordset.h"

namespace engine {
class Database;
}

namespace dataset {

class DaoDatabase;

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Something bound to the table that may hold text not yet handed to its field.
class DataLink {
public:
    virtual ~DataLink() = default;
    // Hands pending text to the field; throws when the field refuses it.
    virtual void updateRecord() = 0;
};

// The table component: one sorted dynaset of a table with its record state,
// its current entry and the field objects bound to its columns.
class DaoTable : public QObject {
    Q_OBJECT
public:
    explicit DaoTable(QString name, QObject* parent = nullptr);
    ~DaoTable() override;

    QString name() const { return m_name; }
    DaoDatabase* database = nullptr;
    QString tableName;
    QStringList sortedBy;
    int lockType = engine::dbOptimistic;
    bool readOnly = false;

    Field* addField(const QString& fieldName, FieldType type, int size = 0, bool fieldReadOnly = false);
    Field* findField(const QString& fieldName) const;
    const std::vector<std::unique_ptr<Field>>& fields() const { return m_fields; }

    void open();
    void close();
    bool active() const { return m_state != DataSetState::Inactive; }
    DataSetState state() const { return m_state; }
    bool modified() const { return m_modified; }
    bool canModify() const { return active() && m_canModify; }

    bool isEmpty();
    int recordCount();
    int recNo();
    void setRecNo(int n);
    // Set when a move ran into the first / last entry (and on an empty or
    // closed table): the navigator's rule for its buttons.
    bool bof();
    bool eof();

    void first();
    void prior();
    void next();
    void last();
    void moveBy(int distance);
    bool locate(const QString& fieldName, const QString& value, bool caseInsensitive, bool partialKey);

    void edit();
    void insert();
    void append();
    void post();
    void cancel();
    void remove();
    // The automatic save-or-discard step before every move.
    void checkBrowseMode();

    // Rows as a grid shows them: the stored entries plus a pending new one.
    int displayRowCount();
    int currentDisplayRow();
    QString displayText(int row, const Field* field);
    // The texts of several fields of several displayed rows, the stored ones read at once.
    std::vector<QStringList> displayTexts(const std::vector<int>& rows, const std::vector<const Field*>& fields);
    void moveToDisplayRow(int row);
    // Goes to the entry with this key, reading the rows anew first when it
    // is not among them (an entry another user or the admin tool added).
    // False, staying where it is, when there is no such entry.
    bool showEntry(engine::RowId id);
    bool insertIsAppend() const { return m_insertAtEnd; }
    // Whether the pending entry's value of the field was set since it was loaded or begun.
    bool fieldSet(const Field* field) const;
    // Whether another entry than the current one holds this text in the field
    // (ignoring case as the search does).
    bool otherEntryHolds(const Field* field, const QString& text);
    // Whether any entry, the current one included, holds this text in the field.
    bool anyEntryHolds(const Field* field, const QString& text);
    // Runs at the start of every save (the automatic one before a move
    // included); it may stop the save by throwing `Aborted`, which leaves the
    // entry pending as it is and shows no message.
    void setBeforePost(std::function<void()> check) { m_beforePost = std::move(check); }
    // Runs once a save has passed that check, just before it writes: sets the
    // values the program works out from the others.
    void setDeriveValues(std::function<void()> derive) { m_deriveValues = std::move(derive); }
    // Asked when a save finds that another user deleted the entry being
    // edited: true saves the values shown as a new entry; false, or throwing
    // `Aborted`, keeps them pending. Without it the save fails as it was.
    void setOnEntryGone(std::function<bool()> ask) { m_onEntryGone = std::move(ask); }
    // Changes whenever displayed rows may stand for other entries than before:
    // a new entry begun, saved or dropped, an entry deleted, the rows read anew.
    quint64 rowPlacement() const { return m_rowPlacement; }

    // Reads the rows anew, keeping the current entry: at once (F5), or every
    // `milliseconds` when another user has changed the table since. The new
    // rows are read in steps behind the window's events while those read
    // before stay shown, and take their place in one turn. A pending entry
    // stays as it is; what others changed is read once it is saved or
    // dropped (a conflict with it is the save's to find). A failure of a
    // refresh asked for by the user throws; one that came by itself is
    // tried again at the next look.
    void refresh();
    void watchOthers(int milliseconds);
    // Whether a refresh is being read.
    bool refreshing() const { return m_next != nullptr; }

    // Entries whose place in the order is known: all of them once the keys
    // are read, which happens step by step after the table opens.
    int knownRecordCount() { return active() ? m_rs->knownCount() : 0; }
    bool allKeysRead() const { return !active() || m_rs->allKeysRead(); }

    // The engine's recordset, for measurements.
    engine::Recordset* recordset() const { return m_rs.get(); }

    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    // Asks every bound control to hand its pending text to its field.
    void updateRecord();

signals:
    void stateChanged();
    void recordChanged();  // the current entry or its values changed
    void rowsChanged();    // rows were added, removed or re-read
    void rowsAppended();   // more keys were read: the rows known now stand after those known before
    void aboutToRefresh(); // the rows read anew are about to take the place of those shown
    void refreshed();      // they have: after others' changes or F5

private:
    friend class Field;
    friend class DaoDatabase;
    QString fieldText(const Field* field);
    void setFieldText(Field* field, const QString& text);

    [[noreturn]] void fail(const QString& message) const;
    void checkActive() const;
    void checkCanModify() const;
    std::unique_ptr<engine::Recordset> sortedRecordset() const;
    void openRecordset();
    void bindFields();
    void loadCurrent();
    void reopenAt(int position);
    struct Ends {
        bool bof;
        bool eof;
    };
    void moveEngine(const std::function<Ends()>& move);
    void beginInsert(bool atEnd);
    // The entry is stored or dropped: browse it as it is stored now.
    void backToBrowse();
    // After a refused save: the version stored now becomes the base, and the
    // fields nobody typed into show it.
    void showStoredVersion();
    engine::ColumnValues typedValues() const;
    // The refused save's error, naming each field both users changed with the
    // other user's value beside the one typed here (secrets masked).
    engine::EngineError conflictNaming(const engine::Row& editedFrom, const engine::EngineError& refusal) const;
    // The values shown become a pending new entry, every field set.
    void becomeNewEntry();
    // Reads the rest of the keys in steps short enough to keep the window
    // responsive; the first step after a wait, where the first screen is
    // about to be painted.
    void readKeysLater(int firstAfterMilliseconds = 0);
    void readKeyStep();
    void lookForOthersChanges();
    void refreshStep();
    void queueRefreshStep();
    void takeRefreshedRows();
    // A step of reading keys waits behind every other pending event: the window paints first.
    void customEvent(QEvent* event) override;
    void announceKeysRead(int knownBefore);
    void setState(DataSetState state);
    void setEnds(bool bof, bool eof);
    void notifyAll();

    QString m_name;
    std::vector<std::unique_ptr<Field>> m_fields;
    std::vector<DataLink*> m_links;
    std::unique_ptr<engine::Recordset> m_rs;
    std::unique_ptr<engine::Recordset> m_next; // the rows being read anew
    bool m_refreshWanted = false;              // others changed the table since the rows were read
    QTimer* m_watch = nullptr;
    DataSetState m_state = DataSetState::Inactive;
    bool m_canModify = false;
    bool m_modified = false;
    // The one record state: the current or pending entry's values, one per
    // field, which of them were set since it was loaded or begun, and in Edit
    // the stored version the edit started from (after a refused save, the
    // version the user was shown), against which the save is checked.
    std::vector<QString> m_values;
    std::vector<bool> m_set;
    engine::Row m_base;
    int m_insertRow = -1;
    quint64 m_rowPlacement = 0;
    std::function<void()> m_beforePost;
    std::function<void()> m_deriveValues;
    std::function<bool()> m_onEntryGone;
    bool m_atBof = true;
    bool m_atEof = false;
    bool m_insertAtEnd = false;
    bool m_registered = false; // in the database's list of tables
    bool m_keyStepQueued = false;
};

// The recordset of `table` sorted by `sortedBy` (lines as "[Firma] ASC"), as a table opens it: one who reads
// ahead what a table will read opens it this way, for the same statements.
std::unique_ptr<engine::Recordset> openSortedRecordset(engine::Database& db, const QString& table, int lockType,
                                                       const QStringList& sortedBy);

} // namespace dataset
