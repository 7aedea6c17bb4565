/*
 * Builds the password report dialog and fills its table from the reader passed in. The constructor
 * sets up a months spin box, a read-only two-column table and a summary label. Changing the months
 * restarts a 600 ms single-shot timer whose timeout calls check(), so a quick run of steps leads
 * to one read. check() calls the reader, keeps its findings in m_found and rebuilds every row from
 * them, so row i always stands for m_found[i]. A double click or Enter maps a row back through
 * m_found to the id sent by entryChosen. The constructor never calls check(), so the table stays
 * empty until something calls it or the months change.
 */
#include "window/PasswordReportDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

#include "controls/ActionBoundary.h"

PasswordReportDialog::PasswordReportDialog(Reader read, QWidget* parent) : QDialog(parent), m_read(std::move(read)) {
    setObjectName(QStringLiteral("passwordReport"));
    setWindowTitle(QStringLiteral("Kennwort-Bericht"));
    auto* layout = new QVBoxLayout(this);
    auto* age = new QHBoxLayout;
    age->addWidget(new QLabel(QStringLiteral("Unverändert seit mehr als")));
    m_months = new QSpinBox(this);
    m_months->setObjectName(QStringLiteral("reportMonths"));
    m_months->setRange(1, 1200);
    // The spin box starts at the months of a default-constructed HealthOptions, so its first value
    // matches the reader's default threshold. The range above allows 1 to 1200 months.
    m_months->setValue(passwords::HealthOptions{}.months);
    m_months->setSuffix(QStringLiteral(" Monaten"));
    age->addWidget(m_months);
    age->addStretch(1);
    layout->addLayout(age);

    m_list = new QTableWidget(0, 2, this);
    m_list->setObjectName(QStringLiteral("reportList"));
    m_list->setHorizontalHeaderLabels({QStringLiteral("Firma"), QStringLiteral("Was auffällt")});
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 220);
    m_list->setWordWrap(false);
    layout->addWidget(m_list, 1);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("reportSummary"));
    layout->addWidget(m_summary);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("Schließen"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Rows index m_found directly, because check() builds row i from m_found[i]. A row outside the
    // findings, such as -1, emits nothing.
    const auto choose = [this](int row) {
        if (row >= 0 && row < int(m_found.size()))
            emit entryChosen(m_found[size_t(row)].id);
    };
    // Both signals go through the same bounds-checked lambda. For a double click the column is
    // ignored.
    connect(m_list, &QTableWidget::cellDoubleClicked, this,
            controls::asAction([choose](int row, int) { choose(row); }));
    connect(m_list, &QTableWidget::itemActivated, this, // Enter
            controls::asAction([choose](QTableWidgetItem* item) { choose(item->row()); }));
    m_settle.setSingleShot(true);
    m_settle.setInterval(600);
    // Each valueChanged restarts the timer. Three clicks from 12 to 15 within 600 ms lead to a
    // single check with 15.
    connect(m_months, &QSpinBox::valueChanged, &m_settle, qOverload<>(&QTimer::start));
    connect(&m_settle, &QTimer::timeout, this, controls::asAction([this] { check(); }));
    resize(720, 480);
}

void PasswordReportDialog::check() {
    // A check called directly as a slot cancels a pending timeout, so the same months are not read
    // a second time.
    m_settle.stop();
    passwords::HealthOptions options;
    options.months = m_months->value();
    {
        // The scope guard restores the cursor even when the reader throws. In that case the
        // assignment never happens, so m_found and the table keep the previous findings.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        m_found = m_read(options);
    }
    // setRowCount grows or shrinks the table to the new count, and each setItem below replaces the
    // cell's old item.
    m_list->setRowCount(int(m_found.size()));
    for (int row = 0; row < int(m_found.size()); ++row) {
        const passwords::HealthFinding& f = m_found[size_t(row)];
        // An entry with an empty company name still gets a visible label.
        m_list->setItem(row, 0, new QTableWidgetItem(f.name.isEmpty() ? QStringLiteral("(ohne Firma)") : f.name));
        // The cell shows all reasons on one line separated by "; ". The tooltip shows one reason
        // per line.
        auto* why = new QTableWidgetItem(f.reasons.join(QStringLiteral("; ")));
        // Company names are a colleague's text: never read as rich text.
        why->setToolTip(QStringLiteral("<p style='white-space:pre'>%1</p>").arg(f.reasons.join(u'\n').toHtmlEscaped()));
        m_list->setItem(row, 1, why);
    }
    // The first finding is made current, so Enter works at once without a click.
    if (!m_found.empty())
        m_list->setCurrentCell(0, 0);
    // The summary has three forms: none, exactly one, or the count. For example, 3 findings give
    // "3 Einträge fallen auf."
    m_summary->setText(m_found.empty() ? QStringLiteral("Kein Eintrag fällt auf.")
                       : m_found.size() == 1
                           ? QStringLiteral("1 Eintrag fällt auf. Doppelklick zeigt ihn.")
                           : QStringLiteral("%1 Einträge fallen auf. Doppelklick zeigt einen.").arg(m_found.size()));
}
