/*
 * Tests the history dialog: Ctrl+H opens it on the current entry's saved versions, and
 * Ctrl+Shift+H opens it on deleted entries. Changes are saved through the table's edit, field and
 * post, and the dialog is then read through its list (time, who, changed fields), its per-field
 * value edits and its restore button. A restored version becomes a pending edit of the entry,
 * saved with Ctrl+S and checked against other changes like any save. A restored deleted entry is
 * saved at once as a new entry and leaves the deleted list. The fixture's box recorder supplies
 * answers and holds every message shown.
 */
#include "WindowFixture.h"
#include "WindowParts.h"

#include <QPushButton>
#include <QTableWidget>

#include "engine/EngineError.h"
#include "suppliers/AccessLog.h"
#include "window/HistoryDialog.h"

using namespace controls;
using dataset::DataSetState;

// The window's history of an entry: its versions, one restored as a pending change.
class TestHistory : public QObject {
    Q_OBJECT

    static void save(WindowFixture& f, dataset::DaoTable& t, const char* field, const QString& value) {
        // Each call is one saved change, and so one version in the history.
        t.edit();
        f.module.field(field).setAsString(value);
        t.post();
    }

    static HistoryDialog* openHistory(WindowFixture& f) {
        // Null when no visible dialog results, as when the window shows a message instead.
        QTest::keyClick(f.window.get(), Qt::Key_H, Qt::ControlModifier);
        auto* dialog = f.window->findChild<HistoryDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    static QString cell(HistoryDialog* d, int row, int column) { return d->list()->item(row, column)->text(); }

private slots:
    void changedFieldsAreNamedInTheWindowsOrder() {
        // Six fields: Firma, KDNR, Benutzername, an empty Kennwort, E-Mail address and URL.
        WindowFixture f{{"Alpha", "K1", "anna", "", "a@example.com", "alt.example.com"}};
        dataset::DaoTable& t = f.table();
        t.edit();
        // Changed in one order, yet listed in the window's order: Firma, URL, KDNR, E-Mailadresse.
        for (const char* field : {"KDNR", "E-Mailadresse", "URL", "Firma"})
            f.module.field(field).setAsString("neu");
        t.post();
        HistoryDialog* d = openHistory(f);
        QVERIFY(d);
        QCOMPARE(cell(d, 0, 2), QStringLiteral("Firma, URL, KDNR, E-Mailadresse"));
        d->reject();
    }

    void theVersionsShowNewestFirstAndOneBecomesThePendingChange() {
        // Two saves: KDNR K1→K2, then Kennwort alt-geheim→neu-geheim. Newest first puts Kennwort
        // in row 0 and KDNR in row 1.
        WindowFixture f{{"Alpha", "K1", "anna", "alt-geheim"}, {"Beta"}};
        dataset::DaoTable& t = f.table();
        save(f, t, "KDNR", "K2");
        save(f, t, "Kennwort", "neu-geheim");

        HistoryDialog* d = openHistory(f);
        QVERIFY(d);
        QCOMPARE(d->list()->rowCount(), 2);
        QCOMPARE(cell(d, 0, 2), QStringLiteral("Kennwort"));
        QCOMPARE(cell(d, 1, 2), QStringLiteral("KDNR"));
        QVERIFY(!cell(d, 0, 1).isEmpty()); // who
        // The newest version is chosen: the values before the last save, the password masked.
        QCOMPARE(d->valueField("KDNR")->text(), QStringLiteral("K2"));
        QLineEdit* password = d->valueField("Kennwort");
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QCOMPARE(d->valueField("Einmalcode")->echoMode(), QLineEdit::Password); // every secret field
        QVERIFY(!d->valueField("Kennwortbewertung")); // the program's own estimate is no field of the user's
        QCOMPARE(password->text(), QStringLiteral("alt-geheim"));
        QVERIFY(!password->displayText().contains(QStringLiteral("geheim")));
        // A double-click shows the hidden password in a box whose title names the entry and the
        // version time from column 0. Exactly one access record is written for it.
        QTest::mouseDClick(password, Qt::LeftButton);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("alt-geheim")});
        QVERIFY2(f.boxes.shown[0].title.contains(QStringLiteral("Kennwort von „Alpha“, Fassung vom ") + cell(d, 0, 0)),
                 qPrintable(f.boxes.shown[0].title));
        // Recorded as a look at the entry's password.
        const auto looked = suppliers::accessRecords(*f.module.db.connect());
        QCOMPARE(looked.size(), size_t(1));
        QCOMPARE(looked[0].what, QStringLiteral("Kennwort einer früheren Fassung gezeigt"));
        QCOMPARE(looked[0].firma, QStringLiteral("Alpha"));
        // The fields in the window's order, top to bottom.
        QStringList labels;
        // The prefix "history" is 7 characters, so mid(7) leaves the field name. The order checked
        // is the order findChildren returns.
        for (auto* edit : d->findChildren<QLineEdit*>())
            if (edit->objectName().startsWith("history"))
                labels << edit->objectName().mid(7);
        QCOMPARE(labels,
                 (QStringList{"Firma", "URL", "KDNR", "Benutzername", "Kennwort", "Einmalcode", "E-Mailadresse"}));

        // The older version, restored: the entry's pending change, saved as any edit.
        d->list()->setCurrentCell(1, 0);
        QCOMPARE(d->valueField("KDNR")->text(), QStringLiteral("K1"));
        d->restoreButton()->click();
        QTRY_VERIFY(!f.window->findChild<HistoryDialog*>());
        // Restore closes the dialog and returns to the window in Edit with K1 and alt-geheim. The
        // database keeps neu-geheim until Ctrl+S.
        QTRY_VERIFY(f.window->isActiveWindow()); // back to the window, as the user's next key expects
        QCOMPARE(t.state(), DataSetState::Edit);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
        QCOMPARE(parts::edkennwort(f.window)->text(), QStringLiteral("alt-geheim"));
        QCOMPARE(f.module.db.scalar("SELECT Kennwort FROM Lieferanten WHERE ID = 1").toString(),
                 QStringLiteral("neu-geheim"));
        QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(t.state(), DataSetState::Browse);
        QCOMPARE(f.module.db.scalar("SELECT KDNR || '/' || Kennwort FROM Lieferanten WHERE ID = 1").toString(),
                 QStringLiteral("K1/alt-geheim"));
        // The restore is a change like any other: kept too.
        d = openHistory(f);
        QVERIFY(d);
        // The saved restore adds a third version, listing both fields it changed.
        QCOMPARE(d->list()->rowCount(), 3);
        QCOMPARE(cell(d, 0, 2), QStringLiteral("KDNR, Kennwort"));
        d->reject();
    }

    void aRestoredVersionIsCheckedAgainstAnotherUsersChange() {
        WindowFixture f{{"Alpha", "K1"}};
        dataset::DaoTable& t = f.table();
        save(f, t, "KDNR", "K2");
        HistoryDialog* d = openHistory(f);
        QVERIFY(d);
        // The newest version is chosen by default, which brings back K1 as a pending change.
        d->restoreButton()->click();
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
        // Another change to the stored row makes the save refuse with an error, leaving the edit
        // and the stored "von B" as they are.
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'von B'");
        QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].type, BoxType::Error);
        QCOMPARE(t.state(), DataSetState::Edit);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1"));
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("von B"));
    }

    static HistoryDialog* openDeleted(WindowFixture& f) {
        QTest::keyClick(f.window.get(), Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
        auto* dialog = f.window->findChild<HistoryDialog*>();
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }

    static void deleteEntry(WindowFixture& f, const QString& firma) {
        // Makes the named entry current, then queues Yes for the delete question before Ctrl+Del.
        QVERIFY(f.table().locate("Firma", firma, true, true));
        f.boxes.answerNext(BoxButton::Yes);
        QTest::keyClick(f.window.get(), Qt::Key_Delete, Qt::ControlModifier);
    }

    // The deleted entries, newest first, from the Datei menu (Strg+Umschalt+H);
    // one chosen comes back as a new entry with its values, saved at once,
    // and the history keeps that it came back: it leaves the list.
    void aDeletedEntryComesBackAsANewEntry() {
        // Alpha carries every field, including a two-line remark, to prove all values come back
        // unchanged.
        WindowFixture f{{"Alpha", "K1", "anna", "geheim-A", "a@example.com", "alpha.example.com", "Zeile 1\nZeile 2"},
                        {"Beta", "K2"},
                        {"Gamma", "K3"}};
        deleteEntry(f, "Alpha");
        deleteEntry(f, "Gamma");
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(), 1);

        HistoryDialog* d = openDeleted(f);
        QVERIFY(d);
        QCOMPARE(d->pages()->currentWidget(), d->deletedList());
        QCOMPARE(d->deletedList()->rowCount(), 2);
        // Newest first: Gamma was deleted last. Columns 1 and 2 of a deleted row must be filled.
        QCOMPARE(d->deletedList()->item(0, 0)->text(), QStringLiteral("Gamma"));
        QCOMPARE(d->deletedList()->item(1, 0)->text(), QStringLiteral("Alpha"));
        QVERIFY(!d->deletedList()->item(1, 1)->text().isEmpty() && !d->deletedList()->item(1, 2)->text().isEmpty());
        d->deletedList()->setCurrentCell(1, 0);
        QCOMPARE(d->valueField("KDNR")->text(), QStringLiteral("K1"));
        QCOMPARE(d->valueField("Kennwort")->echoMode(), QLineEdit::Password);
        QTest::mouseClick(d->restoreButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.window->findChild<HistoryDialog*>());

        // Restored and saved at once, so the table is back in Browse with Alpha current.
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(f.module.db
                     .scalar("SELECT KDNR || '/' || Benutzername || '/' || Kennwort || '/' || Bemerkung "
                             "FROM Lieferanten WHERE Firma = 'Alpha'")
                     .toString(),
                 QStringLiteral("K1/anna/geheim-A/Zeile 1\nZeile 2"));
        // An ID above 3 shows a new row, not one of the three the entries started with.
        QVERIFY(f.module.db.scalar("SELECT ID FROM Lieferanten WHERE Firma = 'Alpha'").toInt() > 3);
        QVERIFY(f.boxes.shown.size() == 2); // the two delete questions, nothing else
        d = openDeleted(f);
        QVERIFY(d);
        QCOMPARE(d->deletedList()->rowCount(), 1); // Alpha is back
        QCOMPARE(d->deletedList()->item(0, 0)->text(), QStringLiteral("Gamma"));
        d->reject();
    }

    // Saving it again asks as any save does; "Nein" restores nothing and keeps it in the list.
    void aRefusedRestoreLeavesEverythingAsItWas() {
        // After deleting Alpha, "alpha" is saved as a new entry, so restoring Alpha meets an
        // existing name.
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}};
        deleteEntry(f, "Alpha");
        f.table().insert();
        f.module.field("Firma").setAsString("alpha");
        f.table().post();
        HistoryDialog* d = openDeleted(f);
        QVERIFY(d);
        // Queued before the click: the name question is answered No.
        f.boxes.answerNext(BoxButton::No);
        QTest::mouseClick(d->restoreButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.window->findChild<HistoryDialog*>());
        QCOMPARE(f.boxes.shown.size(), 2);
        // Box 0 is the delete question, and box 1 the name question.
        QVERIFY2(f.boxes.shown[1].text.contains("gibt es schon"), qPrintable(f.boxes.shown[1].text));
        QCOMPARE(f.table().state(), DataSetState::Browse);
        // Nothing restored: Beta and alpha remain, and Alpha stays in the deleted list.
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(), 2);
        d = openDeleted(f);
        QVERIFY(d);
        QCOMPARE(d->deletedList()->rowCount(), 1);
        d->reject();
    }

    void withoutDeletedEntriesTheWindowSaysSo() {
        WindowFixture f{{"Alpha"}};
        // No dialog opens; the single box says why.
        QVERIFY(!openDeleted(f));
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral(
                                      "Es gibt keine gelöschten Einträge, die wiederhergestellt werden können.")});
    }

    void withoutVersionsTheWindowSaysSo_data() {
        QTest::addColumn<bool>("newEntry");
        QTest::newRow("never changed") << false;
        QTest::newRow("new entry") << true;
    }

    void withoutVersionsTheWindowSaysSo() {
        QFETCH(bool, newEntry);
        WindowFixture f{{"Alpha"}};
        // Ctrl+N makes a new, unsaved entry current before the history is asked for, which changes
        // the message.
        if (newEntry)
            QTest::keyClick(f.window.get(), Qt::Key_N, Qt::ControlModifier);
        QVERIFY(!openHistory(f));
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].text, newEntry ? QStringLiteral("Ein neuer Eintrag hat noch keinen Verlauf.")
                                                 : QStringLiteral("Von diesem Eintrag sind keine früheren Versionen "
                                                                  "gespeichert."));
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestHistory)
#include "tst_history.moc"
