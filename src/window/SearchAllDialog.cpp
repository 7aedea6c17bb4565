#include "window/SearchAllDialog.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QVBoxLayout>

#include "controls/ActionBoundary.h"
#include "suppliers/Counted.h"
#include "suppliers/SupplierFields.h"

// The matches as rows, read from the search as they are drawn: a search that
// finds every entry of a large table lists them without building each row.
class MatchList : public QAbstractTableModel {
public:
    explicit MatchList(QObject* parent) : QAbstractTableModel(parent) {}

    // The finder's matches of the text, which the list reads until the next matches are shown.
    void show(suppliers::EntryFinder& finder, const QString& text) {
        beginResetModel();
        m_finder = &finder;
        m_found = finder.find(text);
        endResetModel();
    }
    qint64 entryId(int row) const { return m_finder->id(row); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_found; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int row = index.row();
        const int found = m_finder->field(row);
        const QString& field = suppliers::EntrySearch::fieldNames()[found];
        switch (index.column()) {
        case 0: return m_finder->value(row, 0);
        case 1: {
            const suppliers::SupplierField* described = suppliers::supplierField(field);
            return described ? described->caption() : field;
        }
        default:
            if (suppliers::isSecretField(field))
                return QString(8, QChar(0x25CF));
            return m_finder->value(row, found).simplified();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList headers{QStringLiteral("Firma"), QStringLiteral("Gefunden in"),
                                         QStringLiteral("Inhalt")};
        return headers.value(section);
    }

private:
    suppliers::EntryFinder* m_finder = nullptr;
    int m_found = 0;
};

SearchAllDialog::SearchAllDialog(std::unique_ptr<suppliers::EntryFinder> index, QWidget* parent)
    : QDialog(parent), m_search(std::move(index)) {
    setObjectName(QStringLiteral("searchAllDialog"));
    setWindowTitle(QStringLiteral("In allen Feldern suchen"));
    auto* layout = new QVBoxLayout(this);
    auto* caption = new QLabel(QStringLiteral("&Suchen nach:"), this);
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("searchAllText"));
    m_text->setPlaceholderText(QStringLiteral("Text in Firma, URL, Kundennummer, Benutzername, E-Mail, Bemerkung …"));
    m_text->setClearButtonEnabled(true);
    caption->setBuddy(m_text);
    layout->addWidget(caption);
    layout->addWidget(m_text);

    m_model = new MatchList(this);
    m_list = new QTableView(this);
    m_list->setObjectName(QStringLiteral("searchAllMatches"));
    m_list->setModel(m_model);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setTabKeyNavigation(false);
    m_list->verticalHeader()->hide();
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 220);
    m_list->setColumnWidth(1, 110);
    layout->addWidget(m_list, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("searchAllCount"));
    layout->addWidget(m_count);

    connect(m_text, &QLineEdit::textChanged, this, controls::asAction([this] { search(); }));
    connect(m_list, &QTableView::doubleClicked, this,
            controls::asAction([this](const QModelIndex& at) { choose(at.row()); }));
    m_text->installEventFilter(this);
    m_list->installEventFilter(this);
    resize(640, 420);
    search();
}

SearchAllDialog::~SearchAllDialog() {
    m_list->setModel(nullptr); // the rows read from the search, which goes first
    delete m_model;
}

void SearchAllDialog::search() {
    const QString text = m_text->text();
    m_model->show(*m_search, text);
    const int found = m_model->rowCount();
    if (found > 0)
        m_list->setCurrentIndex(m_model->index(0, 0));
    m_count->setText(text.isEmpty()
                         ? QStringLiteral("%1 durchsuchbar").arg(suppliers::countedEntries(m_search->searchable()))
                     : found == 0 ? QStringLiteral("Kein Eintrag enthält „%1“.").arg(text)
                                  : QStringLiteral("%1 gefunden").arg(suppliers::countedEntries(found)));
}

void SearchAllDialog::setIndex(std::unique_ptr<suppliers::EntryFinder> index) {
    const QModelIndex chosen = m_list->currentIndex();
    const qint64 id = chosen.isValid() ? m_model->entryId(chosen.row()) : -1;
    std::swap(m_search, index); // the entries read before go once the list shows the new ones
    search();
    for (int row = 0; row < m_model->rowCount(); ++row)
        if (m_model->entryId(row) == id)
            m_list->setCurrentIndex(m_model->index(row, 0));
}

void SearchAllDialog::choose(int row) {
    if (row < 0 || row >= m_model->rowCount())
        return;
    const qint64 id = m_model->entryId(row);
    accept();
    emit entryChosen(id);
}

bool SearchAllDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        controls::runAction([this] { choose(m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0); });
        return true;
    }
    // The arrows move through the matches while the text keeps the focus.
    if (watched == m_text && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                              key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
        QCoreApplication::sendEvent(m_list, &forwarded);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
