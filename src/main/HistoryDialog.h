#pragma once

#include <QDialog>
#include <vector>

#include "SupplierHistory.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The kept versions of one entry, newest first: when, who, which fields the
// change replaced. A version chosen shows its values, the password masked;
// "Wiederherstellen" hands them to the window as the entry's pending change.
class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // `current`: the entry's values as stored now, in the versions' field order.
    HistoryDialog(std::vector<daten::SupplierVersion> versions, QStringList current, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    QLineEdit* valueField(const QString& fieldName) const;
    QPushButton* restoreButton() const { return m_restore; }

signals:
    void restoreRequested(const QStringList& values);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showVersion(int row);
    QStringList changedFields(int row) const;

    std::vector<daten::SupplierVersion> m_versions;
    QStringList m_current;
    QList<int> m_order; // indexes into a version's values, in the window's order of fields
    QTableWidget* m_list;
    std::vector<QLineEdit*> m_fields;
    QPlainTextEdit* m_remark;
    QLineEdit* m_password = nullptr;
    QPushButton* m_restore;
};
