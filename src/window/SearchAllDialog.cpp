/*
 * Runs an incremental search over every field of every entry and lists the matches. The dialog
 * owns an EntryFinder. search() restarts the MatchList model on that finder and runs a first time
 * slice. searchOn() then continues in shorter slices from a zero-interval single-shot timer for as
 * long as the finder reports more. MatchList keeps no copy of the matches: it only remembers how
 * many rows it has announced and reads company, field and value from the finder when a row is
 * drawn, so the finder must stay alive while the view uses the model. setIndex swaps in a new
 * finder and runs the current text again, reselecting the previously chosen entry once it appears.
 * Enter or a double click closes the dialog and emits entryChosen.
 */
#include "window/SearchAllDialog.h"

#include <QAbstractTableModel>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "controls/ActionBoundary.h"
#include "suppliers/Counted.h"
#include "suppliers/SupplierFields.h"

// The matches as rows, read from the search as they are drawn: a search that
// finds every entry of a large table lists them without building each row.
class MatchList : public QAbstractTableModel {
public:
    explicit MatchList(QObject* parent) : QAbstractTableModel(parent) {}

    // A new search of the finder, whose matches the list reads until the next search.
    void restart(suppliers::EntryFinder& finder, const QString& text) {
        // The reset drops the rows of the previous search. The finder starts inside the reset, and
        // m_found stays 0, so the view sees no rows until grow() announces them.
        beginResetModel();
        m_finder = &finder;
        finder.start(text);
        m_found = 0;
        endResetModel();
    }
    // The matches found since are added at the end: those shown keep their lines.
    void grow() {
        // found() counts all matches since start(). Only the new ones are inserted: with m_found
        // 40 and found 95, rows 40 to 94 are added. A count that has not grown adds nothing.
        const int found = m_finder->found();
        if (found <= m_found)
            return;
        beginInsertRows({}, m_found, found - 1);
        m_found = found;
        endInsertRows();
    }
    // The id comes from the current finder, so this is only valid after restart() has set
    // m_finder.
    qint64 entryId(int row) const { return m_finder->id(row); }

    // The model is a flat table: no index has children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_found; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int row = index.row();
        // field(row) is the index into fieldNames of the field that matched. Column 0 shows
        // value(row, 0), which the header calls "Firma".
        const int found = m_finder->field(row);
        const QString& field = suppliers::EntrySearch::fieldNames()[found];
        switch (index.column()) {
        case 0: return m_finder->value(row, 0);
        case 1: {
            const suppliers::SupplierField* described = suppliers::supplierField(field);
            // Fields without a description show their raw name.
            return described ? described->caption() : field;
        }
        default:
            if (suppliers::isSecretField(field))
                return QString(8, QChar(0x25CF));
            // simplified() collapses line breaks and runs of whitespace, so a multi-line note fits
            // on one row.
            return m_finder->value(row, found).simplified();
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const QStringList headers{QStringLiteral("Firma"), QStringLiteral("Gefunden in"),
                                         QStringLiteral("Inhalt")};
        // Sections beyond the three headers get an empty string.
        return headers.value(section);
    }

private:
    suppliers::EntryFinder* m_finder = nullptr;
    int m_found = 0;
};

SearchAllDialog::SearchAllDialog(std::unique_ptr<suppliers::EntryFinder> index, QWidget* parent, qint64 searchable)
    : QDialog(parent), m_search(std::move(index)), m_searchable(searchable) {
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
    // Tab leaves the table instead of moving between its cells.
    m_list->setTabKeyNavigation(false);
    m_list->verticalHeader()->hide();
    // Row height is the font height plus 6 pixels.
    m_list->verticalHeader()->setDefaultSectionSize(m_list->fontMetrics().height() + 6);
    m_list->horizontalHeader()->setStretchLastSection(true);
    m_list->setColumnWidth(0, 220);
    m_list->setColumnWidth(1, 110);
    layout->addWidget(m_list, 1);
    auto* status = new QHBoxLayout;
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("searchAllCount"));
    status->addWidget(m_count, 1);
    m_stop = new QPushButton(QStringLiteral("&Anhalten"), this);
    m_stop->setObjectName(QStringLiteral("searchAllStop"));
    // The stop button never becomes the default button, so Enter never presses it; Enter is
    // handled by the event filter instead.
    m_stop->setAutoDefault(false);
    m_stop->hide();
    status->addWidget(m_stop);
    layout->addLayout(status);
    // The rest of a long search is read a slice at a time while the window stays answering.
    m_searching = new QTimer(this);
    m_searching->setSingleShot(true);
    // With an interval of 0, the next slice runs as soon as the event loop has handled the pending
    // input and painting.
    m_searching->setInterval(0);
    connect(m_searching, &QTimer::timeout, this, controls::asAction([this] { searchOn(laterSlice); }));
    connect(m_stop, &QPushButton::clicked, this, [this] { stopSearching(); });

    connect(m_text, &QLineEdit::textChanged, this, controls::asAction([this] {
                // Typing gives up on reselecting the entry chosen before setIndex.
                m_keep = -1;
                search();
            }));
    connect(m_list, &QTableView::doubleClicked, this,
            controls::asAction([this](const QModelIndex& at) { choose(at.row()); }));
    // The filters on both the text and the list handle Enter, and the arrows typed into the text.
    m_text->installEventFilter(this);
    m_list->installEventFilter(this);
    resize(640, 420);
    // The first search runs with empty text, so the count line shows how many entries are
    // searchable from the start.
    search();
}

SearchAllDialog::~SearchAllDialog() {
    // Members such as m_search are destroyed before QDialog deletes its child objects, so the view
    // and the model, which read from the finder, are taken apart here while it still exists.
    m_list->setModel(nullptr); // the rows read from the search, which goes first
    delete m_model;
}

void SearchAllDialog::search() {
    // A pending slice of the previous search is cancelled before the model moves to the new text.
    m_searching->stop();
    m_model->restart(*m_search, m_text->text());
    searchOn(firstSlice);
}

void SearchAllDialog::searchOn(std::chrono::milliseconds slice) {
    bool more = false;
    try {
        // The deadline limits how long the finder works. The result tells whether matches may
        // remain.
        more = m_search->searchOn(QDeadlineTimer(slice));
    } catch (...) {
        // The count line shows what was found as stopped. The timer is not restarted, so the
        // search ends there.
        showCount(false, true);
        throw; // the one message of the action; what was found stays listed
    }
    m_model->grow();
    // The first row is made current only when nothing is current yet, so a row the user moved to
    // stays.
    if (m_model->rowCount() > 0 && !m_list->currentIndex().isValid())
        m_list->setCurrentIndex(m_model->index(0, 0));
    // The kept entry is searched for among the rows found so far. If it has not turned up, m_keep
    // stays, and each later slice looks again.
    if (m_keep >= 0)
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->entryId(row) == m_keep) {
                m_list->setCurrentIndex(m_model->index(row, 0));
                m_keep = -1;
                break;
            }
    showCount(more, false);
    // Another slice is scheduled only while the finder reports more.
    if (more)
        m_searching->start();
}

bool SearchAllDialog::searching() const { return m_searching->isActive(); }

void SearchAllDialog::stopSearching() {
    // Without a pending slice nothing changes, so a finished search is never labelled as stopped.
    if (!m_searching->isActive())
        return;
    m_searching->stop();
    showCount(false, true);
}

void SearchAllDialog::showCount(bool more, bool stopped) {
    const QString text = m_text->text();
    const int found = m_model->rowCount();
    const int percent = int(m_search->progress() * 100);
    m_stop->setVisible(more);
    if (text.isEmpty()) {
        // The searchable count is taken from the finder only when the caller gave none, and then
        // cached.
        if (m_searchable < 0)
            m_searchable = m_search->searchable();
        m_count->setText(QStringLiteral("%1 durchsuchbar").arg(suppliers::countedEntries(m_searchable)));
    } else if (more)
        m_count->setText(
            QStringLiteral("%1 gefunden, sucht weiter … %2 %").arg(suppliers::countedEntries(found)).arg(percent));
    else if (stopped)
        m_count->setText(
            QStringLiteral("%1 gefunden, angehalten bei %2 %").arg(suppliers::countedEntries(found)).arg(percent));
    else if (found == 0)
        m_count->setText(QStringLiteral("Kein Eintrag enthält „%1“.").arg(text));
    else
        m_count->setText(QStringLiteral("%1 gefunden").arg(suppliers::countedEntries(found)));
}

void SearchAllDialog::setIndex(std::unique_ptr<suppliers::EntryFinder> index, qint64 searchable) {
    m_searchable = searchable;
    // The chosen entry's id is read before the swap, while the model still reads from the old
    // finder.
    const QModelIndex chosen = m_list->currentIndex();
    m_keep = chosen.isValid() ? m_model->entryId(chosen.row()) : -1;
    // After the swap, the old finder lives on in `index` until this method returns. search() has
    // moved the model to the new finder by then, so the view never reads from a destroyed finder.
    std::swap(m_search, index); // the entries read before go once the list shows the new ones
    search();
}

void SearchAllDialog::choose(int row) {
    // An out-of-range row does nothing, which covers Enter with an empty list.
    if (row < 0 || row >= m_model->rowCount())
        return;
    const qint64 id = m_model->entryId(row);
    // The dialog closes before the signal, so receivers show the entry with the dialog already
    // gone.
    accept();
    emit entryChosen(id);
}

bool SearchAllDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // Enter in the text or in the list chooses the current row, or row 0 when none is current,
        // and the key goes no further.
        controls::runAction([this] { choose(m_list->currentIndex().isValid() ? m_list->currentIndex().row() : 0); });
        return true;
    }
    // The arrows move through the matches while the text keeps the focus.
    if (watched == m_text && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up ||
                              key->key() == Qt::Key_PageDown || key->key() == Qt::Key_PageUp)) {
        // The list receives a copy of the key, which moves its current row while the original
        // event is swallowed and the focus stays in the text.
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers());
        QCoreApplication::sendEvent(m_list, &forwarded);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
