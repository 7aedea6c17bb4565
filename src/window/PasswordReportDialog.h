#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <vector>

#include "passwords/PasswordHealth.h"

class QLabel;
class QSpinBox;
class QTableWidget;

// The password health report (Datei → Kennwort-Bericht): one line an entry
// whose log-in is weak, shared, old, empty or unencrypted, with why; a
// double click or Enter shows the entry in the window. Passwords are never shown.
class PasswordReportDialog : public QDialog {
    Q_OBJECT
public:
    using Reader = std::function<std::vector<passwords::HealthFinding>(const passwords::HealthOptions&)>;
    explicit PasswordReportDialog(Reader read, QWidget* parent = nullptr);

    QTableWidget* list() const { return m_list; }
    QSpinBox* months() const { return m_months; }
    QLabel* summary() const { return m_summary; }

public slots:
    // Reads the report anew, with the months set.
    void check();

signals:
    void entryChosen(qint64 id);

private:
    Reader m_read;
    std::vector<passwords::HealthFinding> m_found;
    QSpinBox* m_months;
    QTableWidget* m_list;
    QLabel* m_summary;
    QTimer m_settle; // the months are read once the user stops changing them
};
