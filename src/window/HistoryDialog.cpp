/*
 * Shows a supplier entry's kept versions and the deleted entries on two tabs, with a read-only
 * form below that mirrors the version picked on the visible tab. The constructor builds the tabs,
 * the form and the buttons before connecting anything, because showChosen runs on every change of
 * row or tab and needs m_restore, m_fields and m_order. m_order maps each form row to an index in
 * a version's values. Restoring closes the box and hands the version on through a signal. A double
 * click on a masked field announces it through secretShown, then shows the secret in a message
 * box.
 */
#include "window/HistoryDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/ActionBoundary.h"
#include "desktop/MessageBox.h"
#include "suppliers/SupplierFields.h"
#include "window/PasswordField.h"

namespace {
// The fields as the window shows them, top to bottom, without those the
// program works out itself; a kept version holds them in the table's order.
QList<int> inWindowOrder(const QStringList& names) {
    // Example: names [a, firma, x] with window order [firma, a] gives [1, 0]; if x is not derived,
    // the second pass appends it, giving [1, 0, 2]. Window names missing from names are skipped.
    QList<int> order;
    for (const QString& name : suppliers::supplierFieldsInWindowOrder())
        if (const qsizetype i = names.indexOf(name); i >= 0)
            order << int(i);
    // Second pass: anything the window order lacks keeps its table position at the end, except
    // fields the program derives, which never get a form row.
    for (int i = 0; i < names.size(); ++i)
        if (!order.contains(i) && !suppliers::isDerivedField(names[i]))
            order << i;
    return order;
}
} // namespace

// A read-only list where one whole row is selected at a time; the dialog owns it as its parent.
QTableWidget* HistoryDialog::newList(const QStringList& headers, int rows, const char* name) {
    auto* list = new QTableWidget(rows, int(headers.size()), this);
    list->setObjectName(QLatin1String(name));
    list->setHorizontalHeaderLabels(headers);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->verticalHeader()->hide();
    list->horizontalHeader()->setStretchLastSection(true);
    return list;
}

HistoryDialog::HistoryDialog(std::vector<suppliers::SupplierVersion> versions, QStringList current,
                             std::vector<suppliers::SupplierVersion> deleted, QWidget* parent)
    : QDialog(parent), m_versions(std::move(versions)), m_deleted(std::move(deleted)), m_current(std::move(current)),
      m_order(inWindowOrder(suppliers::versionFieldNames())) {
    setObjectName(QStringLiteral("historyDialog"));
    setWindowTitle(QStringLiteral("Verlauf"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(buildPages(), 1);
    layout->addLayout(buildValueForm());
    layout->addWidget(buildButtons());
    // Both lists and the tab widget report a change of choice, so the form and the restore button
    // follow whichever row is current on the visible page.
    for (QTableWidget* list : {m_list, m_deletedList})
        connect(list, &QTableWidget::currentCellChanged, this, controls::asAction([this] { showChosen(); }));
    connect(m_pages, &QTabWidget::currentChanged, this, controls::asAction([this] { showChosen(); }));
    resize(620, 520);
    // The newest deleted entry is picked first, then the newest version, which keeps the first
    // page in front; when no version exists, the deleted page is brought forward instead.
    if (!m_deleted.empty())
        m_deletedList->setCurrentCell(0, 0);
    if (!m_versions.empty())
        m_list->setCurrentCell(0, 0);
    else
        m_pages->setCurrentWidget(m_deletedList);
    // With both lists empty no signal fires, so this call clears the form and disables the restore
    // button.
    showChosen();
}

QTabWidget* HistoryDialog::buildPages() {
    // A version holds the values until someone replaced them: its time and user are those of the replacing.
    m_list = newList({QStringLiteral("Ersetzt am"), QStringLiteral("ersetzt von"), QStringLiteral("Geändert")},
                     int(m_versions.size()), "historyList");
    // Row 0 is the newest version, matching the order changedFields relies on.
    for (int row = 0; row < int(m_versions.size()); ++row) {
        const suppliers::SupplierVersion& v = m_versions[size_t(row)];
        m_list->setItem(row, 0, new QTableWidgetItem(v.shownTime()));
        m_list->setItem(row, 1, new QTableWidgetItem(v.shownAuthor()));
        m_list->setItem(row, 2, new QTableWidgetItem(changedFields(row).join(QLatin1String(", "))));
    }
    m_list->resizeColumnsToContents();

    // This is the naming field's index in a version's values; if the field is absent, value()
    // yields an empty company for every row.
    const qsizetype firma = suppliers::versionFieldNames().indexOf(suppliers::namingField().fieldName());
    m_deletedList = newList({QStringLiteral("Firma"), QStringLiteral("Gelöscht am"), QStringLiteral("von")},
                            int(m_deleted.size()), "deletedList");
    for (int row = 0; row < int(m_deleted.size()); ++row) {
        const suppliers::SupplierVersion& v = m_deleted[size_t(row)];
        m_deletedList->setItem(row, 0, new QTableWidgetItem(v.values.value(firma)));
        m_deletedList->setItem(row, 1, new QTableWidgetItem(v.shownTime()));
        m_deletedList->setItem(row, 2, new QTableWidgetItem(v.shownAuthor()));
    }
    m_deletedList->resizeColumnsToContents();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("historyPages"));
    m_pages->addTab(m_list, QStringLiteral("Dieser Eintrag"));
    m_pages->addTab(m_deletedList, QStringLiteral("Gelöschte Einträge"));
    // An empty list leaves its tab disabled, so it cannot be picked.
    m_pages->setTabEnabled(0, !m_versions.empty());
    m_pages->setTabEnabled(1, !m_deleted.empty());
    return m_pages;
}

QFormLayout* HistoryDialog::buildValueForm() {
    auto* form = new QFormLayout;
    const QStringList names = suppliers::versionFieldNames();
    for (const int field : std::as_const(m_order)) {
        const QString& name = names[field];
        const suppliers::SupplierField* described = suppliers::supplierField(name);
        const QString caption = described ? described->caption() : name;
        // A memo field gets a multi-line box, and its entry in m_fields is null, which showChosen
        // reads as a sign to put the text into m_remark.
        if (described && described->kind == suppliers::SupplierField::Memo) {
            m_remark = new QPlainTextEdit(this);
            m_remark->setObjectName(QStringLiteral("history") + name);
            m_remark->setReadOnly(true);
            m_remark->setMaximumHeight(80);
            form->addRow(caption, m_remark);
            m_fields.push_back(nullptr);
            continue;
        }
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("history") + name);
        edit->setReadOnly(true);
        // Secret fields stay masked; the filter catches their double click, and m_secrets keeps
        // the caption for the message and the signal.
        if (described && described->secret) {
            showAsPassword(edit); // a double click shows it, below
            edit->installEventFilter(this);
            m_secrets.insert(edit, caption);
        }
        form->addRow(caption, edit);
        // m_fields gains one entry per m_order entry, so the same index picks both the widget and
        // the value.
        m_fields.push_back(edit);
    }
    return form;
}

QDialogButtonBox* HistoryDialog::buildButtons() {
    auto* buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(QStringLiteral("Wiederherstellen"), QDialogButtonBox::AcceptRole);
    m_restore->setObjectName(QStringLiteral("restoreButton"));
    buttons->addButton(QStringLiteral("Schließen"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Does nothing when no row is chosen; showChosen keeps the button disabled then.
    connect(m_restore, &QPushButton::clicked, this, controls::asAction([this] {
                const suppliers::SupplierVersion* version = chosen();
                if (!version)
                    return;
                accept(); // first: what the window asks while restoring stands on the window, not on this box
                // The page in front decides: a deleted entry is handed on whole, to be saved as a
                // new entry, while a version hands on only its values, to become the entry's
                // pending change.
                if (m_pages->currentWidget() == m_deletedList)
                    emit restoreDeletedRequested(*version);
                else
                    emit restoreRequested(version->values);
            }));
    return buttons;
}

void HistoryDialog::showDeleted() { m_pages->setCurrentWidget(m_deletedList); }

const suppliers::SupplierVersion* HistoryDialog::chosen() const {
    const bool deleted = m_pages->currentWidget() == m_deletedList;
    const int row = deleted ? m_deletedList->currentRow() : m_list->currentRow();
    const auto& versions = deleted ? m_deleted : m_versions;
    // A current row of -1, as with nothing chosen, or a row past the list's end gives null.
    return row >= 0 && row < int(versions.size()) ? &versions[size_t(row)] : nullptr;
}

QLineEdit* HistoryDialog::valueField(const QString& fieldName) const {
    return findChild<QLineEdit*>(QStringLiteral("history") + fieldName);
}

QStringList HistoryDialog::changedFields(int row) const {
    // Version n holds the values the change replaced; what it changed shows against the next newer state.
    const QStringList& before = m_versions[size_t(row)].values;
    // Versions run newest first, so the newer state of row n is row n-1, and row 0's newer state
    // is the stored entry; for example, row 2 compares with row 1's values. Only fields in m_order
    // are compared, so derived fields never count as changed. value() turns a missing index into
    // an empty string, so lists of different lengths still compare.
    const QStringList& after = row == 0 ? m_current : m_versions[size_t(row) - 1].values;
    const QStringList names = suppliers::versionFieldNames();
    QStringList changed;
    for (const int i : m_order)
        if (before.value(i) != after.value(i))
            changed << names[i];
    return changed;
}

void HistoryDialog::showChosen() {
    const suppliers::SupplierVersion* version = chosen();
    const bool deleted = m_pages->currentWidget() == m_deletedList;
    m_restore->setEnabled(version != nullptr);
    m_restore->setToolTip(
        deleted ? QStringLiteral("Speichert diesen gelöschten Eintrag wieder als neuen Eintrag")
                : QStringLiteral("Übernimmt diese Version als Änderung des Eintrags; Speichern schreibt sie"));
    // With nothing chosen, every field is cleared, since value() on an empty list gives empty
    // strings.
    const QStringList values = version ? version->values : QStringList();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        const QString value = values.value(m_order[qsizetype(i)]);
        if (m_fields[i])
            m_fields[i]->setText(value);
        else
            m_remark->setPlainText(value);
    }
}

bool HistoryDialog::eventFilter(QObject* watched, QEvent* event) {
    // Only a double click on a masked field of this dialog is taken; every other event passes on.
    if (auto* secret = qobject_cast<QLineEdit*>(watched);
        secret && m_secrets.contains(secret) && event->type() == QEvent::MouseButtonDblClick) {
        const suppliers::SupplierVersion* version = chosen();
        // The company comes from the form, which shows the chosen version; it is empty if the
        // naming field has no line edit.
        const QString firma = valueField(suppliers::namingField().fieldName())
                                  ? valueField(suppliers::namingField().fieldName())->text()
                                  : QString();
        // The announcement goes out before the message is shown; with no version chosen, the entry
        // is given as 0.
        emit secretShown(version ? version->id : 0, m_secrets.value(secret));
        controls::showMessage(secret->text(),
                              QStringLiteral("%1 von „%2“, Fassung vom %3")
                                  .arg(m_secrets.value(secret), firma, version ? version->shownTime() : QString()));
        // The event is consumed, so the line edit does not also act on the double click.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
