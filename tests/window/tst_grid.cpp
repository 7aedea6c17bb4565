/*
 * Drives the main window's data grid through Qt Test. WindowFixture builds the window over a test
 * database of supplier rows, each given as a list of field strings. Each slot seeds rows, gives
 * the grid focus or clicks on its viewport and sends keys, then checks the dataset state (Browse,
 * Edit, Insert), the detail line edits, the grid's model and the rows actually stored, counted
 * through the rows helper. cellEditor tells whether an in-place editor is open, and barPoint finds
 * where to click on the position bar. Two tests build a Tfmain over a TestModule directly, so they
 * can check what the window holds before the event loop has run. CountingHeader counts
 * sectionSizeFromContents calls to prove how many sections a header measures.
 */
#include "WindowFixture.h"
#include "WindowParts.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QRawFont>
#include <QStandardItemModel>
#include <QStyleOptionSlider>

#include "controls/CharLimit.h"
#include "controls/GridHeader.h"

using namespace controls;
using dataset::DataSetState;

namespace {

// Counts the sections it measures.
class CountingHeader : public GridHeader {
public:
    using GridHeader::GridHeader;
    // Mutable because the counted override is const; it starts at 0 and rises by one per measured
    // section.
    mutable int measured = 0;

protected:
    // Forwards to GridHeader unchanged, so the only difference from the real header is the count.
    QSize sectionSizeFromContents(int logicalIndex) const override {
        ++measured;
        return GridHeader::sectionSizeFromContents(logicalIndex);
    }
};

} // namespace

// The grid: moving, in-place editing and its keys.
class TestGrid : public QObject {
    Q_OBJECT

    static QWidget* cellEditor(const WindowFixture& f) {
        // The focused widget counts as the editor only if it lies inside the grid and is neither
        // the grid nor its viewport. No focus, or focus on the grid itself, gives nullptr, which
        // the tests read as "no editor open".
        QWidget* w = QApplication::focusWidget();
        const DbGrid* g = parts::grid(f.window);
        return w && w != g && w != g->viewport() && g->isAncestorOf(w) ? w : nullptr;
    }

    static void focusGrid(const WindowFixture& f) {
        parts::grid(f.window)->setFocus();
        // Polled, because focus can arrive only after the event loop has had a turn.
        QTRY_VERIFY(parts::grid(f.window)->hasFocus());
    }

    // Counts stored rows, not the grid's model, so an unsaved entry shown in the grid does not
    // count.
    static int rows(const WindowFixture& f) { return f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(); }

private slots:
    void keysAndClicksMoveTheTable() {
        // Four one-field entries: Down goes A→B, Ctrl+End goes to D, Ctrl+Home goes to A, a click
        // on row index 2 picks C, and PageDown from the third of four ends on the last entry, D.
        WindowFixture f{{"A"}, {"B"}, {"C"}, {"D"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("B"));
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("D"));
        QTest::keyClick(g, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("A"));
        // Row index 2 is the third entry, and recNo counts from 1, so after the click it reads 3.
        const QRect cell = g->visualRect(g->model()->index(2, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("C"));
        QCOMPARE(f.table().recNo(), 3);
        QTest::keyClick(g, Qt::Key_PageDown);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("D"));
    }

    void typingIntoACellEditsTheEntry() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        // A letter typed on the focused grid opens the cell editor and puts the table into Edit.
        // The stored value later is "z", lower case, because the click carries no Shift.
        QTest::keyClick(g, Qt::Key_Z);
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QWidget* editor = cellEditor(f);
        QVERIFY(editor);
        // The cell editor is expected to carry a CharLimit validator allowing 255 characters.
        const auto* limit = qobject_cast<const CharLimit*>(qobject_cast<QLineEdit*>(editor)->validator());
        QVERIFY(limit);
        QCOMPARE(limit->limit(), 255);
        // Return only closes the editor, and the table stays in Edit. The Down move posts the
        // entry, which is Alpha, ID 1.
        QTest::keyClick(editor, Qt::Key_Return);
        QTest::keyClick(g, Qt::Key_Down); // the move saves
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(f.module.db.scalar("SELECT Firma FROM Lieferanten WHERE ID = 1").toString(), QStringLiteral("z"));
    }

    void escapeTwice() {
        // KDNR is first changed from K1 to K12 in the detail frame, so the entry is already in
        // Edit before F2 opens the cell.
        WindowFixture f{{"Alpha", "K1"}};
        DbGrid* g = parts::grid(f.window);
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "2"); // a change elsewhere in the entry
        focusGrid(f);
        QTest::keyClick(g, Qt::Key_F2);
        QWidget* editor = cellEditor(f);
        QVERIFY(editor);
        f.type(editor, "xyz");
        // The first Escape drops only the text typed into the cell: the table stays in Edit and
        // Firma is still Alpha.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!cellEditor(f));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(f.module.field("Firma").asString(), QStringLiteral("Alpha"));
        // The second Escape, now on the grid, cancels the whole edit, which also undoes the KDNR
        // change made outside the grid.
        QTest::keyClick(g, Qt::Key_Escape);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
    }

    void insertKeyAndLeavingTheGridLeavesNoEntry() {
        WindowFixture f{{"A"}, {"B"}};
        focusGrid(f);
        // Insert on the first row adds a model row at position 0, marked "*" in the row header,
        // giving 3 rows for 2 entries.
        QTest::keyClick(parts::grid(f.window), Qt::Key_Insert);
        QCOMPARE(f.table().state(), DataSetState::Insert);
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 3);
        QCOMPARE(parts::grid(f.window)->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("*"));
        // Focus leaving the grid drops the untouched new entry: back to Browse, 2 model rows, and
        // nothing stored.
        parts::edlogon(f.window)->setFocus();
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 2);
        QCOMPARE(rows(f), 2);
    }

    // The mark of the current row in each state is in the grid's own font: one it lacks would send Qt through
    // every font of the system for it while the window first paints.
    void theRowMarksNeedNoOtherFont() {
        WindowFixture f{{"A"}, {"B"}};
        auto* g = parts::grid(f.window);
        // QRawFont gives the actual font file behind the header font, so supportsCharacter tests
        // the glyph in that file alone.
        const QRawFont font = QRawFont::fromFont(g->verticalHeader()->font());
        QVERIFY(font.isValid());
        // The row 0 mark is collected in Browse, then in Edit, then after cancel and insert in
        // Insert, where the new row stands at 0 because the first entry is current.
        QStringList marks{g->model()->headerData(0, Qt::Vertical).toString()};
        f.table().edit();
        marks << g->model()->headerData(0, Qt::Vertical).toString();
        f.table().cancel();
        f.table().insert();
        marks << g->model()->headerData(0, Qt::Vertical).toString();
        QCOMPARE(marks.size(), 3);
        for (const QString& mark : marks)
            QVERIFY2(!mark.isEmpty() && font.supportsCharacter(mark.at(0)),
                     qPrintable(mark + " / " + font.familyName()));
    }

    // Qt would measure each title in bold, as if highlighted, and load a second font file at start for it; the
    // grid's titles are never bold, so they are measured as they are painted, and still fit.
    void theTitlesAreMeasuredInTheFontTheyArePaintedIn() {
        WindowFixture f{{"A"}};
        const QHeaderView* ours = parts::grid(f.window)->horizontalHeader();
        // A plain QHeaderView on the same model and font shows what Qt alone would ask for.
        QHeaderView qts(Qt::Horizontal);
        qts.setModel(ours->model());
        qts.setFont(ours->font());
        QFont bold = ours->font();
        bold.setBold(true);
        const QFontMetrics painted(ours->font()), boldMetrics(bold);
        for (int c = 0; c < ours->count(); ++c) {
            const QString title = ours->model()->headerData(c, Qt::Horizontal).toString();
            // The hints must differ by exactly the normal-minus-bold width of the title. For
            // example, a title 60 px wide normally and 64 px in bold leaves our hint 4 px below
            // Qt's.
            QCOMPARE(ours->sectionSizeHint(c) - qts.sectionSizeHint(c),
                     painted.size(0, title).width() - boldMetrics.size(0, title).width());
            // Strictly greater than the text width, so a margin remains around the title.
            QVERIFY(ours->sectionSizeHint(c) > painted.size(0, title).width());
        }
    }

    // The row header's breadth and row height are fixed: asking for its size measures none of a thousand rows (Qt
    // measured two hundred, at start and again each time more rows were read). Column titles are still measured.
    void theRowHeaderMeasuresNoRows() {
        // 1000×3 rows. With Fixed resizing, a default section size of 19 and a fixed width of 14,
        // sizeHint must be exactly 14×19 with no section measured.
        QStandardItemModel rows(1000, 3);
        CountingHeader rowHeader(Qt::Vertical);
        rowHeader.setModel(&rows);
        rowHeader.setSectionResizeMode(QHeaderView::Fixed);
        rowHeader.setDefaultSectionSize(19);
        rowHeader.setFixedWidth(14);
        QCOMPARE(rowHeader.sizeHint(), QSize(14, 19));
        QCOMPARE(rowHeader.measured, 0);

        // With default settings the title header measures each of the 3 columns exactly once, so
        // the count must be 3, not more.
        CountingHeader titles(Qt::Horizontal);
        titles.setModel(&rows);
        QVERIFY(titles.sizeHint().height() > 0);
        QCOMPARE(titles.measured, 3);
    }

    // The kept estimate, worked out during a save, is shown nowhere: setting it makes the grid read no rows again.
    // (It did, and with the server stopped that read ended in one more box after the save that failed.)
    void aFieldTheProgramWorksOutLeavesTheRowsAsRead() {
        // Fields: Firma A, KDNR K1, an empty third, and the password. The second entry keeps
        // defaults.
        WindowFixture f{{"A", "K1", "", "Kennwort-1"}, {"B"}};
        auto* g = parts::grid(f.window);
        // Grabbing the window forces a paint, and processEvents runs whatever reads the paint
        // queued, so rowsRead is stable between steps.
        const auto settle = [&f] {
            f.window->grab();
            QCoreApplication::processEvents();
        };
        settle();
        f.table().edit();
        settle();
        // Snapshot taken after edit() and its repaint, so only the later field changes can move
        // the counter.
        const qint64 read = g->gridModel()->rowsRead();
        f.module.field("Kennwortbewertung").setAsString("4:geschaetzt");
        settle();
        QCOMPARE(g->gridModel()->rowsRead(), read);
        // The counter must now rise, which proves that the unchanged count above was not just a
        // counter that never moves.
        f.module.field("KDNR").setAsString("K2"); // a field the window shows: its rows are read anew
        settle();
        QVERIFY(g->gridModel()->rowsRead() > read);
    }

    void downOnTheLastRowAppendsUpDiscards() {
        WindowFixture f{{"A"}, {"B"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        // From the last of two rows, Down appends: Insert state, insertIsAppend, current row 2.
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(f.table().state(), DataSetState::Insert);
        QVERIFY(f.table().insertIsAppend());
        QCOMPARE(g->currentIndex().row(), 2);
        // A second Down on the untouched appended entry neither saves nor adds another.
        QTest::keyClick(g, Qt::Key_Down); // nothing on an untouched appended entry
        QCOMPARE(f.table().state(), DataSetState::Insert);
        // Up discards the untouched appended entry, and the database still holds 2 rows.
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(rows(f), 2);
        // An entry typed into is saved by the next move.
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(g, Qt::Key_Down);
        // N opens the cell editor with "n", and Return closes it while leaving the entry modified,
        // so the next move, Up, posts it and the count becomes 3.
        QTest::keyClick(g, Qt::Key_N);
        QVERIFY(cellEditor(f));
        QTest::keyClick(cellEditor(f), Qt::Key_Return);
        QTRY_VERIFY(!cellEditor(f));
        QVERIFY(f.table().modified());
        QTest::keyClick(g, Qt::Key_Up);
        QCOMPARE(rows(f), 3);
    }

    void downDiscardsAnUntouchedInsertedEntry() {
        WindowFixture f{{"A"}, {"B"}, {"C"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        // Insert on B, row 1, puts the new row at row 1 ahead of B, giving 4 model rows.
        QTest::keyClick(g, Qt::Key_Down);
        QTest::keyClick(g, Qt::Key_Insert);
        QCOMPARE(g->currentIndex().row(), 1);
        QCOMPARE(g->model()->rowCount(), 4);
        // Down on the untouched inserted entry discards it: 3 rows again, and B is current once
        // more since the insert stood in its place.
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(g->model()->rowCount(), 3);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("B"));
        QCOMPARE(rows(f), 3);
    }

    void tabMovesBetweenColumnsAndAppendsAtTheEnd() {
        WindowFixture f{{"A"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        // Tab steps through the grid's columns and must keep focus in the grid instead of passing
        // it to the next widget.
        g->setCurrentIndex(g->model()->index(0, 0));
        QTest::keyClick(g, Qt::Key_Tab);
        QCOMPARE(g->currentIndex().column(), 1);
        QVERIFY(g->hasFocus());
        QTest::keyClick(g, Qt::Key_Tab);
        QCOMPARE(g->currentIndex().column(), 2);
        // Tab from the last column of the only row appends an entry and lands on its first column,
        // row 1.
        QTest::keyClick(g, Qt::Key_Tab);
        QCOMPARE(f.table().state(), DataSetState::Insert);
        QCOMPARE(g->currentIndex(), g->model()->index(1, 0));
        // Backtab from the new entry must also stay inside the grid.
        QTest::keyClick(g, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(g->hasFocus());
    }

    // Strg+Entf in the grid asks the Löschen button's question, naming the entry.
    void ctrlDeleteAsks() {
        WindowFixture f{{"A"}, {"B"}};
        focusGrid(f);
        // The answer is queued before the key so the fixture's box returns it. No leaves both
        // rows, and Yes then deletes A, leaving B current.
        f.boxes.answerNext(BoxButton::No);
        QTest::keyClick(parts::grid(f.window), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(f.boxes.shown.size(), 1);
        const BoxRequest& box = f.boxes.shown[0];
        QCOMPARE(box.type, BoxType::Warning);
        QCOMPARE(box.text, QStringLiteral("Wollen Sie den Eintrag „A“ wirklich löschen?"));
        QCOMPARE(box.buttons, (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
        QCOMPARE(rows(f), 2);
        f.boxes.answerNext(BoxButton::Yes);
        QTest::keyClick(parts::grid(f.window), Qt::Key_Delete, Qt::ControlModifier);
        QCOMPARE(rows(f), 1);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("B"));
    }

    void ctrlDeleteOnAnEmptyTableDoesNothing() {
        // No entries: Ctrl+Del must not even ask.
        WindowFixture f;
        focusGrid(f);
        QTest::keyClick(parts::grid(f.window), Qt::Key_Delete, Qt::ControlModifier);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Text typed into a cell takes part in every command as if the cell had been left.
    void everyCommandCommitsAnOpenCellEditor_data() {
        QTest::addColumn<QString>("command");
        // stored is Benutzername in the database afterwards. Only nbCancel keeps "alt", because
        // cancel drops the typed text too.
        QTest::addColumn<QString>("stored");  // Benutzername of Alpha afterwards
        QTest::addColumn<QString>("current"); // Firma shown afterwards
        QTest::newRow("Speichern") << "Speichern"
                                   << "neu"
                                   << "Alpha";
        QTest::newRow("navigator next") << "nbNext"
                                        << "neu"
                                        << "Beta";
        QTest::newRow("navigator last") << "nbLast"
                                        << "neu"
                                        << "Beta";
        // Insert and Neu leave a new, empty entry current, so the Firma shown afterwards is "".
        QTest::newRow("navigator insert") << "nbInsert"
                                          << "neu"
                                          << "";
        QTest::newRow("navigator cancel") << "nbCancel"
                                          << "alt"
                                          << "Alpha";
        QTest::newRow("Neu") << "Neu"
                             << "neu"
                             << "";
        // Typing "b" into the search box moves to Beta after the pending text is saved.
        QTest::newRow("search box") << "search"
                                    << "neu"
                                    << "Beta";
        QTest::newRow("closing, saved") << "close"
                                        << "neu"
                                        << "Alpha";
    }

    void everyCommandCommitsAnOpenCellEditor() {
        QFETCH(QString, command);
        QFETCH(QString, stored);
        QFETCH(QString, current);
        // The third field is Benutzername, "alt", which grid column 1 shows.
        WindowFixture f{{"Alpha", "", "alt"}, {"Beta"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        g->setCurrentIndex(g->model()->index(0, 1)); // Benutzername of Alpha
        // N opens the editor with "n", and "eu" completes "neu", which is still only in the editor
        // when the command runs.
        QTest::keyClick(g, Qt::Key_N);
        QVERIFY(cellEditor(f));
        f.type(cellEditor(f), "eu");
        QVERIFY(g->cellEditorOpen());

        if (command == "Speichern")
            parts::saveButton(f.window)->click();
        else if (command == "Neu")
            parts::newButton(f.window)->click();
        else if (command == "search")
            f.type(parts::suche(f.window), "b");
        else if (command == "close")
            f.window->close();
        else
            parts::navigator(f.window)->findChild<QToolButton*>(command)->click();

        QCOMPARE(f.module.db.scalar("SELECT Benutzername FROM Lieferanten WHERE Firma = 'Alpha'").toString(), stored);
        QCOMPARE(parts::edfirma(f.window)->text(), current);
        QVERIFY(!g->cellEditorOpen());
        QStringList errors;
        // Only error boxes fail the test, while questions or notes may appear.
        for (const BoxRequest& b : f.boxes.shown)
            if (b.type == BoxType::Error)
                errors << b.text;
        QCOMPARE(errors, QStringList());
    }

    void copyButtonsCopyWhatIsTypedInACell() {
        WindowFixture f{{"Alpha", "", "alt"}};
        DbGrid* g = parts::grid(f.window);
        focusGrid(f);
        g->setCurrentIndex(g->model()->index(0, 1));
        QTest::keyClick(g, Qt::Key_N);
        f.type(cellEditor(f), "eu");
        // The copy button must take "neu" from the open editor, not the stored "alt". Afterwards
        // the entry is modified but not posted: still in Edit.
        parts::copyLogonButton(f.window)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("neu"));
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QVERIFY(f.table().modified());
    }

    void afterTheAutomaticSaveTheHighlightIsOnTheCurrentEntry() {
        WindowFixture f{{"Alpha"}, {"Beta"}, {"Gamma"}};
        DbGrid* g = parts::grid(f.window);
        // A new entry typed in the detail frame, saved by a click on a row.
        parts::newButton(f.window)->click();
        // A new entry typed in the detail frame. The click on row 2 saves it before moving.
        f.type(parts::edfirma(f.window), "Zulu");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(2, 0)).center());
        // The current entry is not asserted by name, since the saved entry's row can shift. Grid
        // row, display row and detail frame must simply agree.
        QCOMPARE(parts::edfirma(f.window)->text(), f.module.field("Firma").asString());
        QCOMPARE(g->currentIndex().row(), f.table().currentDisplayRow());
        QCOMPARE(g->model()->index(g->currentIndex().row(), 0).data().toString(), parts::edfirma(f.window)->text());
        QCOMPARE(rows(f), 4);
        // An edit saved by a click on another row.
        parts::edkdnr(f.window)->setFocus();
        // "7" is appended to KDNR, and the click on row 0 must save it silently and move to Alpha.
        f.type(parts::edkdnr(f.window), "7");
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, 0)).center());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(g->currentIndex().row(), 0);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Fills a QStyleOptionSlider from the bar's current state and asks the style for the rectangle
    // of the part, so a click hits the arrow or page area wherever the style puts it. Call it
    // after each move, as the page areas shift with the slider.
    static QPoint barPoint(const QScrollBar* bar, QStyle::SubControl part) {
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.sliderValue = bar->value();
        option.singleStep = bar->singleStep();
        option.pageStep = bar->pageStep();
        return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar).center();
    }

    // The vertical scroll bar is the current entry's number among all entries.
    void theScrollBarShowsAndMovesTheCurrentEntry() {
        QList<QStringList> entries;
        for (int i = 0; i < 40; ++i)
            entries.append({QStringLiteral("Firma %1").arg(i, 2, 10, QChar('0'))});
        WindowFixture f(entries);
        DbGrid* g = parts::grid(f.window);
        PositionBar* bar = g->positionBar();
        // It is what the user sees and clicks where the view's own bar would be.
        QVERIFY(bar->isVisible());
        // childAt at the bar's centre must be the bar itself, and it covers the view's own scroll
        // bar exactly in position and size.
        const QPoint middle = bar->mapTo(g, bar->rect().center());
        QCOMPARE(g->childAt(middle), bar);
        QCOMPARE(bar->mapTo(g, QPoint()), g->verticalScrollBar()->mapTo(g, QPoint()));
        QCOMPARE(bar->size(), g->verticalScrollBar()->size());
        // The range is 1–40 and the value is recNo, counting from 1.
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 40);
        QCOMPARE(bar->value(), 1);
        focusGrid(f);
        QTest::keyClick(g, Qt::Key_Down);
        QCOMPARE(bar->value(), 2);
        QTest::keyClick(g, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(bar->value(), 40);
        // Its arrows and its page area move the entry, and the grid follows.
        QTest::mouseClick(bar, Qt::LeftButton, {}, barPoint(bar, QStyle::SC_ScrollBarSubLine));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Firma 38"));
        QCOMPARE(bar->value(), 39);
        // The page area above moves back by one pageStep: recNo 39 − pageStep, which must also be
        // the bar's value and lie in view.
        QTest::mouseClick(bar, Qt::LeftButton, {}, barPoint(bar, QStyle::SC_ScrollBarSubPage));
        QCOMPARE(f.table().recNo(), 39 - bar->pageStep());
        QCOMPARE(bar->value(), f.table().recNo());
        QVERIFY(g->viewport()->rect().contains(g->visualRect(g->currentIndex()).center()));
        // The wheel scrolls the rows and leaves the entry where it is.
        const int before = f.table().recNo();
        // 120 is one wheel notch upward, sent straight to the viewport.
        QWheelEvent wheel(QPointF(10, 10), g->viewport()->mapToGlobal(QPointF(10, 10)), {}, {0, 120}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(g->viewport(), &wheel);
        QCOMPARE(f.table().recNo(), before);
        QCOMPARE(bar->value(), before);
        // A new entry counts; dropping it counts back.
        parts::newButton(f.window)->click();
        // The new entry raises the maximum to 41, and the value is its display row plus 1. Cancel
        // brings the maximum back to 40.
        QCOMPARE(bar->maximum(), 41);
        QCOMPARE(bar->value(), f.table().currentDisplayRow() + 1);
        f.table().cancel();
        QCOMPARE(bar->maximum(), 40);
    }

    void aMoveOfTheScrollBarThatIsRefusedStaysOnTheEntry() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}, {"Gamma"}};
        PositionBar* bar = parts::grid(f.window)->positionBar();
        parts::edkdnr(f.window)->setFocus();
        // KDNR becomes K1x in the window while the stored row is changed behind it, so the save
        // before the move fails.
        f.type(parts::edkdnr(f.window), "x");
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'anders' WHERE Firma = 'Alpha'");
        QTest::mouseClick(bar, Qt::LeftButton, {}, barPoint(bar, QStyle::SC_ScrollBarAddLine));
        // Polled: the error box may come only after the click has returned.
        QTRY_COMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].type, BoxType::Error);
        // The refused move leaves the bar on 1 and the entry on Alpha, still in Edit with the
        // typed K1x.
        QCOMPARE(bar->value(), 1);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1x"));
        QCOMPARE(f.table().state(), DataSetState::Edit);
    }

    // A large table shows its first screen before the rest of its keys are
    // read; the rest follows step by step while the window takes input.
    void theFirstRowsShowBeforeAllKeysAreRead() {
        QList<QStringList> entries;
        // Four-digit padding keeps names sorted by number, Firma 0000 to Firma 2999.
        for (int i = 0; i < 3000; ++i)
            entries.append({QStringLiteral("Firma %1").arg(i, 4, 10, QChar('0')), QStringLiteral("K%1").arg(i)});
        TestModule module(entries);
        dataset::DaoTable& t = module.table();
        // Built directly and not shown, so the grab below paints before any event loop turn.
        Tfmain window;
        window.bindData(module.data.get());
        window.resize(900, 600);
        // Painted before the event loop had a turn: only the first keys are known.
        const QImage firstScreen = window.grab().toImage();
        QVERIFY(!firstScreen.isNull());
        QVERIFY(!t.allKeysRead());
        QVERIFY(t.knownRecordCount() < 3000);
        QAbstractItemModel* model = parts::grid(&window)->model();
        // Model rows and the bar's maximum both follow the keys known so far, not the final 3000.
        QCOMPARE(model->rowCount(), t.knownRecordCount());
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Firma 0001"));
        QCOMPARE(parts::edfirma(&window)->text(), QStringLiteral("Firma 0000"));
        QCOMPARE(parts::grid(&window)->positionBar()->maximum(), t.knownRecordCount());

        // The rest arrives between events; the rows shown keep their places.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(model->rowCount(), 3000);
        QVERIFY(t.allKeysRead());
        QCOMPARE(parts::grid(&window)->positionBar()->maximum(), 3000);
        QCOMPARE(parts::grid(&window)->positionBar()->value(), 1);
        QCOMPARE(model->index(1, 0).data().toString(), QStringLiteral("Firma 0001"));
        parts::grid(&window)->setFocus();
        QTest::keyClick(parts::grid(&window), Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(parts::edfirma(&window)->text(), QStringLiteral("Firma 2999"));
        // Ctrl+End reaches the true last entry, recNo 3000, which is named Firma 2999.
        QCOMPARE(t.recNo(), 3000);
    }

    void aJumpToTheLastEntryReadsTheKeysItNeeds() {
        QList<QStringList> entries;
        for (int i = 0; i < 3000; ++i)
            entries.append({QStringLiteral("Firma %1").arg(i, 4, 10, QChar('0'))});
        TestModule module(entries);
        dataset::DaoTable& t = module.table();
        Tfmain window;
        window.bindData(module.data.get());
        QVERIFY(!t.allKeysRead());
        // Before any step had its turn: the move reads on, the grid and the bar follow.
        t.last();
        QVERIFY(t.allKeysRead());
        QCOMPARE(parts::edfirma(&window)->text(), QStringLiteral("Firma 2999"));
        QCOMPARE(parts::grid(&window)->model()->rowCount(), 3000);
        QCOMPARE(parts::grid(&window)->positionBar()->value(), 3000);
        QCOMPARE(parts::grid(&window)->currentIndex().row(), 2999);
        // The search finds an entry far behind the first keys as well.
        t.first();
        QVERIFY(t.locate(QStringLiteral("Firma"), QStringLiteral("Firma 25"), true, true));
        // recNo 2501 holds Firma 2500, the first name beginning with the searched text, far past
        // the first keys read.
        QCOMPARE(t.recNo(), 2501);
    }

    // The grid's model keeps Qt's rules through every change the table makes.
    void theModelKeepsQtsRules() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}, {"Gamma"}};
        // In QtTest mode the tester fails the test at the first broken model rule during any of
        // the changes below.
        QAbstractItemModelTester tester(parts::grid(f.window)->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        dataset::DaoTable& t = f.table();
        t.last();
        t.insert();
        f.module.field("Firma").setAsString("Delta");
        t.post();
        t.append();
        t.cancel();
        t.first();
        t.edit();
        f.module.field("KDNR").setAsString("K2");
        t.post();
        f.boxes.answerNext(BoxButton::Yes);
        parts::deleteButton(f.window)->click();
        f.module.db.exec("INSERT INTO Lieferanten (Firma) VALUES ('Epsilon')");
        f.type(parts::suche(f.window), "e");
        t.close();
        t.open();
        // Alpha, Beta and Gamma plus Delta, minus the entry deleted, plus Epsilon written directly
        // to the database, give 4 after reopening.
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 4);
    }

    // After every change the grid shows exactly the table's entries in the
    // table's order: saved entries keep their rows, a new one stands last until
    // the table is opened again.
    void theGridShowsTheTableAfterEveryChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("at");
        // Five changes at three positions make 15 rows. Position 25 is the last of the 26 entries.
        for (const char* change : {"insert", "save", "delete", "cancel", "reopen"})
            for (const auto& [where, at] : {std::pair{"top", 0}, {"middle", 2}, {"end", 25}})
                QTest::addRow("%s at the %s", change, where) << QString::fromLatin1(change) << at;
    }

    void theGridShowsTheTableAfterEveryChange() {
        QFETCH(QString, change);
        QFETCH(int, at);
        QList<QStringList> entries;
        QStringList expected;
        // 26 entries, "A Firma" to "Z Firma", in the order the grid shows them.
        for (char c = 'A'; c <= 'Z'; ++c) {
            expected << QStringLiteral("%1 Firma").arg(QChar(c));
            entries << QStringList{expected.last()};
        }
        WindowFixture f(entries);
        DbGrid* g = parts::grid(f.window);
        QWidget* w = f.window.get();
        // setRecNo counts from 1, hence at + 1.
        f.table().setRecNo(at + 1);
        QCoreApplication::processEvents();
        if (change == "insert" || change == "cancel") {
            QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
            f.type(parts::edfirma(f.window), "M neu");
            if (change == "insert") {
                // A saved new entry stands last until reopening, so it is appended to expected
                // rather than sorted in.
                QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
                expected << "M neu";
            } else {
                // Escape in the detail field drops the new entry, so expected is unchanged.
                QTest::keyClick(parts::edfirma(f.window), Qt::Key_Escape);
            }
        } else if (change == "save") {
            parts::edfirma(f.window)->setFocus();
            parts::edfirma(f.window)->selectAll();
            f.type(parts::edfirma(f.window), "N anders");
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            // A saved edit keeps its row even though "N anders" would sort elsewhere.
            expected[at] = "N anders";
        } else if (change == "delete") {
            f.boxes.answerNext(BoxButton::Yes);
            QTest::keyClick(w, Qt::Key_Delete, Qt::ControlModifier);
            expected.removeAt(at);
        } else {
            // A row written directly shows only after close and open, sorted in after "B Firma",
            // at index 2.
            f.module.db.exec("INSERT INTO Lieferanten (Firma) VALUES ('B2 Firma')");
            f.table().close();
            f.table().open();
            expected.insert(2, "B2 Firma");
        }
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(g->model()->rowCount(), expected.size());
        // Each row is scrolled into view and events are processed before reading, so a row far
        // down is read before its text is taken.
        const auto shownAt = [&](int row) {
            g->scrollTo(g->model()->index(row, 0));
            QCoreApplication::processEvents();
            return g->model()->index(row, 0).data().toString();
        };
        QStringList shown;
        for (int row = 0; row < expected.size(); ++row)
            shown << shownAt(row);
        QCOMPARE(shown, expected);
        // A click on a row makes the entry it shows current.
        for (const int row : {0, int(expected.size()) - 1, 12}) {
            g->scrollTo(g->model()->index(row, 0));
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, 0)).center());
            QCOMPARE(parts::edfirma(f.window)->text(), expected[row]);
        }
    }

    void columnsCanBeMoved() {
        WindowFixture f{{"A"}};
        QVERIFY(parts::grid(f.window)->horizontalHeader()->sectionsMovable());
        // Moving logical section 0 to visual position 2 must put it there: logicalIndex(2) is 0.
        parts::grid(f.window)->horizontalHeader()->moveSection(0, 2);
        QCOMPARE(parts::grid(f.window)->horizontalHeader()->logicalIndex(2), 0);
    }
};

// The moc output included after it is needed because TestGrid declares Q_OBJECT within this source
// file.
LIEFERANTEN_GUI_TEST_MAIN(TestGrid)
#include "tst_grid.moc"
