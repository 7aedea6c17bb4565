#pragma once

#include <QDialog>
#include <QHash>
#include <vector>

#include "suppliers/SupplierHistory.h"

class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

// Two pages. The kept versions of one entry, newest first: when, who, which
// fields the change replaced; "Wiederherstellen" hands a version to the
// window as the entry's pending change. The deleted entries, newest first:
// company, when, who; "Wiederherstellen" has the window save one as a new
// entry. A version chosen shows its values, the password masked.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the entry's values as stored now, in the versions' field order.
    HistoryDialog(std::vector<suppliers::SupplierVersion> versions, QStringList current,
                  std::vector<suppliers::SupplierVersion> deleted, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    QTableWidget* deletedList() const { return m_deletedList; }
    QTabWidget* pages() const { return m_pages; }
    void showDeleted();
    QLineEdit* valueField(const QString& fieldName) const;
    QPushButton* restoreButton() const { return m_restore; }

signals:
    void restoreRequested(const QStringList& values);
    void restoreDeletedRequested(const suppliers::SupplierVersion& version);
    // A kept secret was shown: the entry and the field's caption.
    void secretShown(qint64 entry, const QString& caption);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const suppliers::SupplierVersion* chosen() const;
    void showChosen();
    QStringList changedFields(int row) const;
    QTableWidget* newList(const QStringList& headers, int rows, const char* name);
    // The parts of the box, top to bottom.
    QTabWidget* buildPages();
    QFormLayout* buildValueForm();
    QDialogButtonBox* buildButtons();

    std::vector<suppliers::SupplierVersion> m_versions;
    std::vector<suppliers::SupplierVersion> m_deleted;
    QStringList m_current;
    QList<int> m_order; // indexes into a version's values, in the window's order of fields
    QTabWidget* m_pages = nullptr;
    QTableWidget* m_list = nullptr;
    QTableWidget* m_deletedList = nullptr;
    std::vector<QLineEdit*> m_fields;
    QPlainTextEdit* m_remark = nullptr;
    QHash<QLineEdit*, QString> m_secrets; // masked fields, shown on a double click, with their captions
    QPushButton* m_restore = nullptr;
};
