/*
 * Builds the read-only history window for one entry: a table of kept versions, newest first, above
 * a form that shows the chosen version's values, with a button that hands those values back. The
 * table's rows index m_versions directly. m_order maps each form position to an index into a
 * version's values, so m_fields, with one slot per form row and null for the remark, runs parallel
 * to m_order. Choosing a row drives showVersion, and the restore button emits that row's values
 * and accepts.
 */
#include "HistoryDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "MessageBox.h"
#include "PasswordField.h"

namespace {
const QString passwordField = QStringLiteral("Kennwort");
const QString remarkField = QStringLiteral("Bemerkung");

// The fields as the window shows them, top to bottom; a kept version holds
// them in the table's order.
QList<int> inWindowOrder(const QStringList& names) {
    // Known names the list lacks are skipped, and names the list has but this order omits follow
    // in their table order; for example names Firma, Bemerkung, URL, Extra give 0, 2, 1, 3.
    QList<int> order;
    for (const char* name : {"Firma", "URL", "KDNR", "Benutzername", "Kennwort", "E-Mailadresse", "Bemerkung"})
        if (const qsizetype i = names.indexOf(QLatin1String(name)); i >= 0)
            order << int(i);
    for (int i = 0; i < names.size(); ++i)
        if (!order.contains(i))
            order << i;
    return order;
}
} // namespace

HistoryDialog::HistoryDialog(std::vector<daten::SupplierVersion> versions, QStringList current, QWidget* parent)
    : QDialog(parent), m_versions(std::move(versions)), m_current(std::move(current)),
      m_order(inWindowOrder(daten::versionFieldNames())) {
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Verlauf"));
    auto* layout = new QVBoxLayout(this);

    m_list = new QTableWidget(int(m_versions.size()), 3, this);
    m_list->setObjectName(QStringLiteral("historyList"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Zeit"), QStringLiteral("Benutzer"), QStringLiteral("Geändert")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < int(m_versions.size()); ++row) {
        const daten::SupplierVersion& v = m_versions[size_t(row)];
        m_list->setItem(row, 0, new QTableWidgetItem(v.shownTime()));
        m_list->setItem(row, 1, new QTableWidgetItem(v.shownAuthor()));
        // The third column names, in window order, the fields that differ from the next newer
        // state.
        m_list->setItem(row, 2, new QTableWidgetItem(changedFields(row).join(QLatin1String(", "))));
    }
    m_list->resizeColumnsToContents();
    layout->addWidget(m_list, 1);

    auto* form = new QFormLayout;
    const QStringList names = daten::versionFieldNames();
    for (const int field : std::as_const(m_order)) {
        const QString& name = names[field];
        if (name == remarkField) {
            // The remark alone gets a multi-line editor; its slot in m_fields stays null so
            // showVersion knows to fill m_remark instead.
            m_remark = new QPlainTextEdit(this);
            m_remark->setObjectName(QStringLiteral("history") + name);
            m_remark->setReadOnly(true);
            m_remark->setMaximumHeight(80);
            form->addRow(name, m_remark);
            m_fields.push_back(nullptr);
            continue;
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("history") + name);
        edit->setReadOnly(true);
        if (name == passwordField) {
            showAsPassword(edit); // a double click shows it, below
            // The dialog filters this field's events, and eventFilter turns a double click into a
            // message box showing the password.
            edit->installEventFilter(this);
            m_password = edit;
        }
        form->addRow(name, edit);
        m_fields.push_back(edit);
    }
    layout->addLayout(form);

    auto* buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("Wiederherstellen"), QDialogButtonBox::AcceptRole);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    m_restore->setToolTip(QStringLiteral("Übernimmt diese Version als Änderung des Eintrags; Speichern schreibt sie"));
    m_restore->setEnabled(false);
    buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_restore, &QPushButton::clicked, this, [this] {
        // The row is read at click time; with no row selected nothing is emitted and the dialog
        // stays open.
        const int row = m_list->currentRow();
        if (row < 0)
            return;
        emit restoreRequested(m_versions[size_t(row)].values);
        accept();
    });
    // Connected before the first row is selected below, so that selection fills the form and
    // enables the restore button; with no versions the button stays disabled and the form empty.
    connect(m_list, &QTableWidget::currentCellChanged, this, [this](int row) { showVersion(row); });
    resize(620, 520);
    if (!m_versions.empty())
        m_list->setCurrentCell(0, 0);
}

QLineEdit* HistoryDialog::valueField(const QString& fieldName) const {
    // Fields are found by object name, "history" plus the field name; the remark is a plain text
    // edit, so it and any unknown name give null.
    return findChild<QLineEdit*>(QStringLiteral("history") + fieldName);
}

QStringList HistoryDialog::changedFields(int row) const {
    // Version n holds the values the change replaced; what it changed shows against the next newer state.
    const QStringList& before = m_versions[size_t(row)].values;
    // Example: if row 0 stored Kennwort "a" and the entry holds "b" now, row 0 lists Kennwort.
    // value() gives an empty string past a list's end, so a shorter list compares as empty there.
    const QStringList& after = row == 0 ? m_current : m_versions[size_t(row) - 1].values;
    const QStringList names = daten::versionFieldNames();
    QStringList changed;
    for (const int i : m_order)
        if (before.value(i) != after.value(i))
            changed << names[i];
    return changed;
}

void HistoryDialog::showVersion(int row) {
    // Row -1, no selection, clears every field and disables restore.
    m_restore->setEnabled(row >= 0);
    const QStringList values = row >= 0 ? m_versions[size_t(row)].values : QStringList();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString value = values.value(m_order[qsizetype(i)]);
        if (m_fields[i])
            m_fields[i]->setText(value);
        else
            m_remark->setPlainText(value);
    }
}

bool HistoryDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_password && event->type() == QEvent::MouseButtonDblClick) {
        const int row = m_list->currentRow();
        const QString firma =
            valueField(QStringLiteral("Firma")) ? valueField(QStringLiteral("Firma"))->text() : QString();
        controls::showMessage(m_password->text(),
                              QStringLiteral("Kennwort von „%1“, Fassung vom %2")
                                  .arg(firma, row >= 0 ? m_versions[size_t(row)].shownTime() : QString()));
        // Returning true consumes the double click; every other event goes on to QDialog.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
