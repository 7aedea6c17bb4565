/*
 * Exercises the supplier window's commands by clicking its buttons, typing into its fields and
 * pressing its shortcuts. Each test then checks three things: the fields and grid, the rows stored
 * in the database read through f.module.db, and the boxes the window asked for, collected in
 * f.boxes. Answers to coming boxes are queued with answerNext before the action that shows them,
 * and are used in the order queued. UrlCatcher takes the place of the desktop's URL opener for the
 * browser tests. A few tests change PATH or XDG_CONFIG_HOME and set them back.
 */
#include "WindowFixture.h"
#include "WindowParts.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QMimeData>

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>

#include "engine/EngineError.h"
#include "passwords/PasswordEstimate.h"
#include "window/PasswordGeneratorDialog.h"
#include <QLabel>
#include <QTableWidget>

#include "window/PasswordReportDialog.h"
#include "window/SearchAllDialog.h"

using namespace controls;
using dataset::DataSetState;

// Receives what the window hands to the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Routes http, https and file URLs passed to QDesktopServices::openUrl to open() on this
    // object, so nothing is launched and the test can read what would have been opened.
    UrlCatcher() {
        QDesktopServices::setUrlHandler("http", this, "open");
        QDesktopServices::setUrlHandler("https", this, "open");
        QDesktopServices::setUrlHandler("file", this, "open");
    }
    // The handlers are process-wide, so they are removed again here. A catcher left registered
    // would swallow the URLs of later tests.
    ~UrlCatcher() override {
        QDesktopServices::unsetUrlHandler("http");
        QDesktopServices::unsetUrlHandler("https");
        QDesktopServices::unsetUrlHandler("file");
    }
    // Local file URLs are kept as paths; every other URL is kept as its full string.
    QStringList opened;
public slots:
    void open(const QUrl& url) { opened << (url.isLocalFile() ? url.toLocalFile() : url.toString()); }
};

// The window's commands: search, Neu, Löschen, Speichern, copy, browser, password, Info.
class TestCommands : public QObject {
    Q_OBJECT

    static int rows(const WindowFixture& f) { return f.module.db.scalar("SELECT count(*) FROM Lieferanten").toInt(); }

    // Focus goes to the search box before typing, since entering the box empties whatever it held.
    static void search(const WindowFixture& f, const QString& text) {
        parts::suche(f.window)->setFocus();
        f.type(parts::suche(f.window), text);
    }

private slots:
    // Trace: "a", "al" and "alp" land on Alpha, which sorts before alpine. "alpi" moves to alpine,
    // and "alpix" matches nothing and leaves it there. Two Backspaces give "alpi" (alpine) and
    // then "alp" (Alpha), so deleting a character searches again from the shorter text.
    void searchAsYouType() {
        WindowFixture f{{"Beta"}, {"alpine"}, {"Alpha"}};
        SearchBox* s = parts::suche(f.window);
        const QList<QPair<QString, QString>> steps = {
            {"a", "Alpha"}, {"l", "Alpha"}, {"p", "Alpha"}, {"i", "alpine"}, {"x", "alpine"}};
        // Moving focus to the grid first makes the next setFocus a real focus-in with a mouse
        // reason, the way a click enters the box.
        parts::grid(f.window)->setFocus();
        parts::suche(f.window)->setFocus(Qt::MouseFocusReason);
        for (const auto& [key, current] : steps) {
            f.type(s, key);
            QCOMPARE(parts::edfirma(f.window)->text(), current);
        }
        QTest::keyClick(s, Qt::Key_Backspace);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("alpine"));
        QTest::keyClick(s, Qt::Key_Backspace);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Rows expecting Beta use texts that match no company, so the selection stays where it was.
    // The "*", "?" and double-quote rows show that these characters are taken literally, not as
    // wildcards or quoting.
    void searchMatchesPrefixesOnlyAndAnyCase_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("current");
        QTest::newRow("lp is no prefix") << "lp"
                                         << "Beta";
        QTest::newRow("upper case") << "AL"
                                    << "Alpha";
        QTest::newRow("asterisk") << "*"
                                  << "*Stern";
        QTest::newRow("O and apostrophe") << "o'"
                                          << "O'Hara";
        QTest::newRow("question mark") << "?"
                                       << "Beta";
        QTest::newRow("umlaut any case") << "ÜB"
                                         << "übersee";
        QTest::newRow("umlaut as its base letter") << "ub"
                                                   << "übersee";
        QTest::newRow("accent dropped") << "e"
                                        << "Émoji";
        QTest::newRow("sharp s as ss") << "strasse"
                                       << "Straßenbau";
        QTest::newRow("double quote") << "\""
                                      << "Beta";
    }

    void searchMatchesPrefixesOnlyAndAnyCase() {
        QFETCH(QString, text);
        QFETCH(QString, current);
        WindowFixture f{{"Alpha"}, {"Beta"}, {"*Stern"}, {"O'Hara"}, {"übersee"}, {"Émoji"}, {"Straßenbau"}};
        parts::grid(f.window)->setFocus();
        parts::suche(f.window)->setFocus(Qt::MouseFocusReason);
        // "*Stern" and Alpha sort before Beta, so Beta is the third grid row.
        parts::grid(f.window)->setCurrentIndex(parts::grid(f.window)->model()->index(2, 0)); // Beta
        // Focus returns to the search box after the grid move so that the typed text goes into the
        // box.
        parts::suche(f.window)->setFocus(Qt::MouseFocusReason);
        f.type(parts::suche(f.window), text);
        QCOMPARE(parts::edfirma(f.window)->text(), current);
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void enteringTheSearchBoxEmptiesItWithoutMoving() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        search(f, "b");
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        // Clicking another field and then back enters the box anew. It is emptied, but the current
        // entry stays on Beta.
        QTest::mouseClick(parts::edkdnr(f.window), Qt::LeftButton);
        QTest::mouseClick(parts::suche(f.window), Qt::LeftButton);
        QCOMPARE(parts::suche(f.window)->text(), QString());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        // Coming back from a box does not count as entering.
        f.type(parts::suche(f.window), "b");
        // The delete question is answered No. The focus coming back from that box must not empty
        // the search box again.
        f.boxes.answerNext(BoxButton::No);
        parts::deleteButton(f.window)->click();
        QCOMPARE(parts::suche(f.window)->text(), QStringLiteral("b"));
        QCOMPARE(rows(f), 2);
    }

    // Typing "2" appends to K1, giving K12. The unmatched search "zz" keeps the edit pending. Only
    // the match on "b" moves to Beta, which saves K12 on the way.
    void searchWithAPendingEdit() {
        WindowFixture f{{"Alpha", "K1"}, {"Beta"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "2");
        search(f, "zz");
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K12"));
        // Ctrl+A selects "zz", so the typed "b" replaces it.
        QTest::keyClick(parts::suche(f.window), Qt::Key_A, Qt::ControlModifier);
        f.type(parts::suche(f.window), "b");
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("K12"));
    }

    // A new entry nobody typed into is dropped, not saved, when the search moves away, so the
    // table still holds two rows.
    void searchAfterAnUntouchedNewEntryDropsIt() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        parts::newButton(f.window)->click();
        QCOMPARE(f.table().state(), DataSetState::Insert);
        search(f, "b");
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(rows(f), 2);
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
    }

    void neu() {
        WindowFixture f{{"Alpha"}};
        parts::newButton(f.window)->click();
        QCOMPARE(QApplication::focusWidget(), parts::edfirma(f.window));
        QCOMPARE(f.table().state(), DataSetState::Insert);
        parts::newButton(f.window)->click(); // twice: still one new entry
        // Alpha plus the one new row: the second click did not add another.
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 2);
        f.type(parts::edfirma(f.window), "Neu");
        parts::newButton(f.window)->click(); // the typed one is saved first
        // Alpha and the saved "Neu" are stored; the third click then opened a fresh insert.
        QCOMPARE(rows(f), 2);
        QCOMPARE(f.table().state(), DataSetState::Insert);
    }

    void neuOnAClosedTable() {
        WindowFixture f{{"Alpha"}};
        // Disconnecting the database closes the table, so the next command fails with the
        // closed-dataset message.
        f.module.data->Database->setConnected(false);
        QTest::mouseClick(parts::newButton(f.window), Qt::LeftButton);
        QCOMPARE(f.boxes.texts(), QStringList{"Lieferanten: Operation bei geschlossener Datenmenge nicht ausführbar."});
        QCOMPARE(f.boxes.shown[0].title, applicationTitle());
        QCOMPARE(QApplication::focusWidget(), parts::edfirma(f.window));
        // Neither this search nor the save that follows shows a second box.
        search(f, "a"); // nothing, no box
        parts::saveButton(f.window)->click();
        QCOMPARE(f.boxes.shown.size(), 1);
    }

    void loeschenAsksFirst() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        f.boxes.answerNext(BoxButton::No);
        parts::deleteButton(f.window)->click();
        QCOMPARE(f.boxes.shown.size(), 1);
        const BoxRequest& box = f.boxes.shown[0];
        QCOMPARE(box.title, QStringLiteral("Warnung"));
        QCOMPARE(box.type, BoxType::Warning);
        // The question names the current entry, Alpha, which is first in the sorted grid.
        QCOMPARE(box.text, QStringLiteral("Wollen Sie den Eintrag „Alpha“ wirklich löschen?"));
        QCOMPARE(box.buttons, (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
        QCOMPARE(box.defaultButton, BoxButton::Yes);
        QCOMPARE(box.escapeButton, BoxButton::No);
        QCOMPARE(rows(f), 2);
        parts::deleteButton(f.window)->click(); // Enter: "Ja"
        QCOMPARE(rows(f), 1);
        // With Alpha gone, Beta becomes current.
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
    }

    void loeschenInEachState() {
        WindowFixture f{{"Alpha"}, {"Beta"}};
        parts::newButton(f.window)->click();
        f.type(parts::edfirma(f.window), "Neu");
        // Deleting a pending new entry only cancels it: nothing reaches the table and the state
        // returns to Browse.
        parts::deleteButton(f.window)->click();
        QCOMPARE(rows(f), 2);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "x");
        // Deleting an entry with a pending edit deletes the stored row, and the typed "x" is never
        // written.
        parts::deleteButton(f.window)->click();
        QCOMPARE(rows(f), 1);
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten WHERE KDNR = 'x'").toInt(), 0);
    }

    void loeschenOnAnEmptyTable() {
        WindowFixture f;
        QTest::mouseClick(parts::deleteButton(f.window), Qt::LeftButton);
        // On an empty table the question is still asked, without a name. The delete then ends in
        // an error box.
        QCOMPARE(f.boxes.texts(), (QStringList{"Wollen Sie den Eintrag wirklich löschen?",
                                               "Lieferanten: Operation bei leerer Datenmenge nicht ausführbar."}));
        QCOMPARE(f.boxes.shown[1].type, BoxType::Error);
    }

    // A company name that another entry has already (ignoring case) is asked about once per save.
    void theSameSupplierTwiceIsAskedAbout_data() {
        QTest::addColumn<QString>("how"); // how the entry gets the name and is saved
        QTest::addColumn<QString>("typed");
        QTest::newRow("new entry, Strg+S") << "new"
                                           << "alpha";
        QTest::newRow("renamed, moved away") << "rename-move"
                                             << "ÄPFEL";
        QTest::newRow("renamed, window closed") << "rename-close"
                                                << "Alpha";
        QTest::newRow("new entry, umlaut as its base letter") << "new"
                                                              << "Apfel";
    }

    // The stored names are Alpha, äpfel and Beta. "alpha" matches Alpha ignoring case. "ÄPFEL" and
    // "Apfel" match äpfel with case and the umlaut folded. The renamed Beta becomes an exact
    // second Alpha.
    void theSameSupplierTwiceIsAskedAbout() {
        QFETCH(QString, how);
        QFETCH(QString, typed);
        WindowFixture f{{"Alpha"}, {"äpfel"}, {"Beta"}};
        QWidget* w = f.window.get();
        if (how == "new") {
            QTest::keyClick(w, Qt::Key_N, Qt::ControlModifier);
        } else {
            // Beta sorts last, so last() selects the entry to be renamed.
            f.table().last(); // Beta
            parts::edfirma(f.window)->setFocus();
            parts::edfirma(f.window)->selectAll();
        }
        f.type(parts::edfirma(f.window), typed);
        // The entry is saved in one of three ways: Strg+S; moving to the first record, which posts
        // the pending change; or closing the window, which first asks whether to save.
        const auto save = [&] {
            if (how == "new")
                QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            else if (how == "rename-move")
                QTest::mouseClick(parts::navigator(f.window)->button(DbNavigator::First), Qt::LeftButton);
            else
                f.window->close();
        };
        // For closing, Yes answers whether to save the changes, and the No queued next answers the
        // duplicate question.
        if (how == "rename-close")
            f.boxes.answerNext(BoxButton::Yes); // save the changes?
        f.boxes.answerNext(BoxButton::No);
        save();
        const QString question = "Einen Eintrag „" + typed + "“ gibt es schon. Trotzdem speichern?";
        QCOMPARE(f.boxes.texts().last(), question);
        QCOMPARE(f.boxes.shown.last().type, BoxType::Confirmation);
        QCOMPARE(f.boxes.shown.last().buttons, (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
        // No: nothing saved, the typed name still pending, no other message, the window still there.
        QTRY_VERIFY(f.window->isVisible());
        // The state is still Insert or Edit: the No kept the typed name pending.
        QVERIFY(f.table().state() != DataSetState::Browse);
        QCOMPARE(parts::edfirma(f.window)->text(), typed);
        QCOMPARE(rows(f), 3);
        // Beta is still stored under its old name, so a refused rename wrote nothing.
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten WHERE Firma = 'Beta'").toInt(), 1);
        const qsizetype before = f.boxes.shown.size();
        if (how == "rename-close")
            f.boxes.answerNext(BoxButton::Yes);
        f.boxes.answerNext(BoxButton::Yes);
        save();
        QCOMPARE(f.boxes.texts().last(), question);
        // Closing asks both questions again; the other ways ask only the duplicate one.
        QCOMPARE(f.boxes.shown.size(), before + (how == "rename-close" ? 2 : 1));
        // The query is an exact match. Only the renamed "Alpha" exists twice, next to the
        // original; each other typed name is stored once.
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten WHERE Firma = '" + typed + "'").toInt(),
                 typed == "Alpha" ? 2 : 1);
        // Saving the pair again for another field asks nothing.
        if (how == "new") {
            parts::edkdnr(f.window)->setFocus();
            f.type(parts::edkdnr(f.window), "7");
            QTest::keyClick(w, Qt::Key_S, Qt::ControlModifier);
            // The entry was already saved once under this name, so it is not asked about again
            // when only KDNR changes.
            QCOMPARE(f.boxes.shown.size(), before + 1);
        }
    }

    void speichern() {
        WindowFixture f{{"Alpha"}};
        // In Browse state saving has nothing to post and shows no box.
        parts::saveButton(f.window)->click(); // browse: nothing
        QVERIFY(f.boxes.shown.isEmpty());
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "K7");
        parts::saveButton(f.window)->click(); // the text still in the focused field is saved
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(f.module.db.scalar("SELECT KDNR FROM Lieferanten").toString(), QStringLiteral("K7"));
        parts::newButton(f.window)->click();
        f.type(parts::edfirma(f.window), "Zulu");
        parts::saveButton(f.window)->click();
        QCOMPARE(rows(f), 2);
        // Alpha and Zulu are stored, with Zulu second in the sorted grid, so recNo counts from 1.
        QCOMPARE(f.table().recNo(), 2);
    }

    // Each save keeps the password's estimate for the report: worked out anew when the password, the name,
    // the user name or the address changed, left as it is otherwise.
    void eachSaveKeepsThePasswordsEstimate() {
        WindowFixture f{{"Alpha", "", "einkauf", "passwort1", "", "https://alpha.example.com"}};
        const auto kept = [&f] { return f.module.db.scalar("SELECT Kennwortbewertung FROM Lieferanten").toString(); };
        // Reads the five stored columns into a LoginToCheck, so keptScore can compare the kept
        // estimate with the values it was worked out from.
        const auto stored = [&f] {
            passwords::LoginToCheck login;
            for (const auto& [field, value] : {std::pair{"Firma", &login.name},
                                               {"Benutzername", &login.user},
                                               {"URL", &login.address},
                                               {"Kennwort", &login.password},
                                               {"Kennwortbewertung", &login.kept}})
                *value = f.module.db.scalar(QStringLiteral("SELECT \"%1\" FROM Lieferanten").arg(field)).toString();
            return login;
        };
        QVERIFY(kept().isEmpty()); // written by SQL, as an older program would
        const auto save = [&f](QWidget* field, const QString& text) {
            field->setFocus();
            QTest::keySequence(field, QKeySequence::SelectAll);
            f.type(field, text);
            parts::saveButton(f.window)->click();
            QCOMPARE(f.table().state(), DataSetState::Browse);
        };
        // The first save fills the empty estimate even though only KDNR changed, and "passwort1"
        // scores 0.
        save(parts::edkdnr(f.window), "K7");
        auto login = stored();
        QCOMPARE(passwords::keptScore(login.kept, login), std::optional<int>(0));
        const QString first = kept();
        save(parts::edkdnr(f.window), "K8");
        // Only KDNR changed, so the kept estimate is left exactly as it was.
        QCOMPARE(kept(), first);
        save(parts::edkennwort(f.window), "vK7#qLr2!Zx9wTe");
        login = stored();
        // The estimate for the new password is worked out anew and scores 4.
        QCOMPARE(passwords::keptScore(login.kept, login), std::optional<int>(4));
        const QString second = kept();
        save(parts::edfirma(f.window), "Alpha Handel");
        login = stored();
        // Renaming changes the kept text although the score stays 4. The kept text therefore
        // depends on more than the score, and keptScore still accepts it for the new name.
        QVERIFY(kept() != second);
        QCOMPARE(passwords::keptScore(login.kept, login), std::optional<int>(4));
    }

    void copyButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("expected");
        // The buttons and fields are found by object name, so these names must stay as they are in
        // the window.
        QTest::newRow("customer number") << "SpeedButton4"
                                         << "edkdnr"
                                         << "K-4711";
        QTest::newRow("user name") << "SpeedButton2"
                                   << "edlogon"
                                   << "einkauf";
        QTest::newRow("e-mail") << "SpeedButton5"
                                << "edemail"
                                << "a@example.com";
    }

    void copyButtons() {
        QFETCH(QString, button);
        QFETCH(QString, edit);
        QFETCH(QString, expected);
        WindowFixture f{{"Alpha", "K-4711", "einkauf", "geheim", "a@example.com"}};
        auto* e = f.window->findChild<QLineEdit*>(edit);
        // Wherever the cursor was, copying leaves no selection and puts the cursor at the start.
        e->setCursorPosition(3);
        f.window->findChild<QToolButton*>(button)->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QVERIFY(!e->hasSelectedText());
        QCOMPARE(e->cursorPosition(), 0);
    }

    void copyPasswordGivesThePlainPasswordMarkedSecret() {
        WindowFixture f{{"Alpha", "", "", "Ge#heim*1"}};
        // The field shows one asterisk for each of the password's nine characters.
        QCOMPARE(parts::edkennwort(f.window)->displayText(), QStringLiteral("*********"));
        parts::copyPasswordButton(f.window)->click();
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(mime->text(), QStringLiteral("Ge#heim*1"));
        // The x-kde-passwordManagerHint entry set to "secret" marks the clipboard content as a
        // password for clipboard managers that read that hint.
        QCOMPARE(mime->data("x-kde-passwordManagerHint"), QByteArray("secret"));
        // The hidden field holds the plain password.
        QCOMPARE(parts::hiddenKennwort(f.window)->text(), QStringLiteral("Ge#heim*1"));
    }

    void browser_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("refused"); // the scheme the box names
        QTest::newRow("no scheme, mixed case") << "Www.Example.COM/Login"
                                               << "https://Www.Example.COM/Login"
                                               << "";
        QTest::newRow("HTTPS in capitals") << "HTTPS://Portal.Example.NET"
                                           << "HTTPS://Portal.Example.NET"
                                           << "";
        QTest::newRow("plain http stays") << "http://intranet.example/login"
                                          << "http://intranet.example/login"
                                          << "";
        QTest::newRow("http not at the start") << "Shop.Example.COM?back=http"
                                               << "https://Shop.Example.COM?back=http"
                                               << "";
        QTest::newRow("host with a port") << "portal.example.com:8443/login"
                                          << "https://portal.example.com:8443/login"
                                          << "";
        QTest::newRow("path and token keep their case") << "https://example.com/Reset?Token=AbC#Top"
                                                        << "https://example.com/Reset?Token=AbC#Top"
                                                        << "";
        QTest::newRow("blanks around are dropped") << "  Http://example.com/A \t"
                                                   << "Http://example.com/A"
                                                   << "";
        QTest::newRow("umlauts stay") << "Ärger.example.de"
                                      << "https://Ärger.example.de"
                                      << "";
        // The box names a refused scheme as written, here "File" with its capital.
        QTest::newRow("file") << "File:///etc/passwd#http"
                              << ""
                              << "File";
        QTest::newRow("ftp") << "ftp://ftp.example.com/pub"
                             << ""
                             << "ftp";
        QTest::newRow("smb") << "smb://server/freigabe"
                             << ""
                             << "smb";
        QTest::newRow("mailto") << "mailto:einkauf@example.com"
                                << ""
                                << "mailto";
        QTest::newRow("javascript") << "javascript:alert(1)"
                                    << ""
                                    << "javascript";
    }

    void browser() {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        QFETCH(QString, refused);
        WindowFixture f{{"Alpha", "", "", "", "", url}};
        UrlCatcher catcher;
        parts::browserButton(f.window)->click();
        // A refused scheme opens nothing and shows exactly one warning that names it.
        if (!refused.isEmpty()) {
            QVERIFY(catcher.opened.isEmpty());
            QCOMPARE(f.boxes.shown.size(), 1);
            QCOMPARE(f.boxes.shown[0].type, BoxType::Warning);
            QVERIFY(f.boxes.shown[0].text.contains(QStringLiteral("„%1:“").arg(refused)));
            return;
        }
        QCOMPARE(catcher.opened.size(), 1);
        // The expected text goes through QUrl too, since the catcher receives a QUrl and stores
        // its string.
        QCOMPARE(catcher.opened[0], QUrl(opened, QUrl::TolerantMode).toString());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // An entry without an address opens nothing and asks nothing.
    void anEmptyAddressOpensNothing() {
        WindowFixture f{{"Alpha"}};
        UrlCatcher catcher;
        parts::browserButton(f.window)->click();
        QVERIFY(catcher.opened.isEmpty());
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Saving an entry a colleague deleted meanwhile: Ja keeps the typed values
    // as a new entry, Nein leaves them pending.
    void anEntryDeletedMeanwhileCanBeSavedAsNew_data() {
        QTest::addColumn<bool>("asNew");
        QTest::newRow("Ja") << true;
        QTest::newRow("Nein") << false;
    }

    void anEntryDeletedMeanwhileCanBeSavedAsNew() {
        QFETCH(bool, asNew);
        WindowFixture f{{"Alpha", "K1", "anna", "geheim", "a@example.com", "alpha.example", "Notiz"}, {"Beta"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "-neu");
        // The row is deleted through the test's own connection while the edit is pending, as
        // another user would delete it.
        f.module.db.exec("DELETE FROM Lieferanten WHERE Firma = 'Alpha'");
        f.boxes.answerNext(asNew ? BoxButton::Yes : BoxButton::No);
        parts::saveButton(f.window)->click();
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].type, BoxType::Confirmation);
        QVERIFY(f.boxes.shown[0].text.startsWith(
            QStringLiteral("Den Eintrag „Alpha“ hat inzwischen ein anderer Benutzer gelöscht.")));
        if (!asNew) {
            QCOMPARE(f.table().state(), DataSetState::Edit);
            QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1-neu"));
            // No keeps everything pending, and only Beta is stored.
            QCOMPARE(rows(f), 1);
            return;
        }
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(rows(f), 2);
        // Yes stores every typed value, including the "-neu" suffix, in a new row under the same
        // name.
        QCOMPARE(f.module.db
                     .scalar("SELECT KDNR || Benutzername || Kennwort || \"E-Mailadresse\" || URL || Bemerkung "
                             "FROM Lieferanten WHERE Firma = 'Alpha'")
                     .toString(),
                 QStringLiteral("K1-neuannageheima@example.comalpha.exampleNotiz"));
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Alpha"));
        QCOMPARE(parts::grid(f.window)->model()->rowCount(), 2);
    }

    // The refused save names each field both changed, the other's value beside
    // the typed one; a password never shows.
    void theConflictBoxShowsTheColleaguesChange() {
        WindowFixture f{{"Alpha", "K1", "anna", "geheim-alt"}};
        parts::edkdnr(f.window)->setFocus();
        f.type(parts::edkdnr(f.window), "-meins");
        parts::edkennwort(f.window)->setFocus();
        f.type(parts::edkennwort(f.window), "-meins");
        parts::edlogon(f.window)->setFocus();
        f.type(parts::edlogon(f.window), "-meins");
        // The other side changes KDNR, Kennwort, E-Mailadresse and the kept estimate, but not
        // Benutzername.
        f.module.db.exec("UPDATE Lieferanten SET KDNR = 'K-dort', Kennwort = 'geheim-dort', "
                         "\"E-Mailadresse\" = 'dort@example.com', Kennwortbewertung = '4:dort'");
        parts::saveButton(f.window)->click();
        QCOMPARE(f.boxes.shown.size(), 1);
        const QString text = f.boxes.shown[0].text;
        QCOMPARE(f.boxes.shown[0].type, BoxType::Error);
        QVERIFY2(text.contains(QStringLiteral("KDNR: gespeichert „K-dort“, Ihre Eingabe „K1-meins“")),
                 qPrintable(text));
        // Both passwords appear only as (verdeckt).
        QVERIFY(text.contains(QStringLiteral("Kennwort: gespeichert (verdeckt), Ihre Eingabe (verdeckt)")));
        QVERIFY(!text.contains(QStringLiteral("geheim")));
        QVERIFY2(!text.contains(QStringLiteral("Kennwortbewertung")) && !text.contains(QStringLiteral("4:")),
                 qPrintable(text));                               // the kept estimates of both passwords: never shown
        QVERIFY(!text.contains(QStringLiteral("Benutzername")));  // only typed here
        QVERIFY(!text.contains(QStringLiteral("E-Mailadresse"))); // only changed there: shown in the field
        // A field changed only by the other side takes the stored value.
        QCOMPARE(parts::edemail(f.window)->text(), QStringLiteral("dort@example.com"));
        QCOMPARE(parts::edkdnr(f.window)->text(), QStringLiteral("K1-meins"));
        // The save after the box overwrites the other side's values with the typed ones and shows
        // no further box.
        parts::saveButton(f.window)->click(); // the informed second save writes
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.module.db.scalar("SELECT KDNR || Kennwort || \"E-Mailadresse\" FROM Lieferanten").toString(),
                 QStringLiteral("K1-meinsgeheim-alt-meinsdort@example.com"));
    }

    void anEntryWithoutFirmaIsSavedOnlyWhenWanted_data() {
        QTest::addColumn<bool>("newEntry");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("new, Ja") << true << true;
        QTest::newRow("new, Nein") << true << false;
        QTest::newRow("cleared, Nein") << false << false;
    }

    void anEntryWithoutFirmaIsSavedOnlyWhenWanted() {
        QFETCH(bool, newEntry);
        QFETCH(bool, wanted);
        WindowFixture f{{"Alpha"}};
        if (newEntry) {
            parts::newButton(f.window)->click();
            f.type(parts::edkdnr(f.window), "K9");
        } else {
            parts::edfirma(f.window)->setFocus();
            parts::edfirma(f.window)->selectAll();
            // Clearing Firma of the stored Alpha edits an existing entry instead of adding one.
            QTest::keyClick(parts::edfirma(f.window), Qt::Key_Delete);
        }
        f.boxes.answerNext(wanted ? BoxButton::Yes : BoxButton::No);
        parts::saveButton(f.window)->click();
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Dieser Eintrag hat keine Firma. Ohne Firma speichern?")});
        // Yes saves and returns to Browse; No leaves the entry in Insert or Edit.
        QCOMPARE(f.table().state(),
                 wanted ? DataSetState::Browse : (newEntry ? DataSetState::Insert : DataSetState::Edit));
        QCOMPARE(rows(f), newEntry && wanted ? 2 : 1);
        // In each of the three data rows this comes to 1. Alpha keeps its stored name, because a
        // cleared Firma that is not wanted is not saved.
        QCOMPARE(f.module.db.scalar("SELECT count(*) FROM Lieferanten WHERE Firma = 'Alpha'").toInt(),
                 newEntry || wanted ? 1 : 1 - int(wanted));
        if (!wanted)
            QCOMPARE(parts::edkdnr(f.window)->text(), newEntry ? QStringLiteral("K9") : QString());
    }

    // No browser and no opener on this computer: one box names the address.
    void aMissingBrowserIsReported() {
        WindowFixture f{{"Alpha", "", "", "", "", "shop.example.com/login"}};
        const QTemporaryDir empty;
        const QByteArray path = qgetenv("PATH");
        // PATH points at an empty folder and the browser variables are unset, so no program can be
        // started by name. No UrlCatcher is installed, so the window's own way of opening runs.
        qputenv("PATH", empty.path().toLocal8Bit());
        for (const char* browser : {"BROWSER", "DEFAULT_BROWSER"})
            qunsetenv(browser);
        QTest::keyClick(f.window.get(), Qt::Key_U, Qt::ControlModifier);
        // PATH is put back at once, before any check can end the test early.
        qputenv("PATH", path);
        QCOMPARE(f.boxes.shown.size(), 1);
        QCOMPARE(f.boxes.shown[0].type, BoxType::Warning);
        QVERIFY2(f.boxes.shown[0].text.contains("kein Webbrowser") &&
                     f.boxes.shown[0].text.contains("„https://shop.example.com/login“"),
                 qPrintable(f.boxes.shown[0].text));
        // The box offers only an Ok button.
        QCOMPARE(f.boxes.shown[0].buttons, QList<BoxButton>{BoxButton::Ok});
    }

    // While the password is typed, the eye in the field and Strg+Umschalt+K show it and hide it again.
    void theTypedPasswordCanBeChecked() {
        WindowFixture f{{"Alpha", "", "", "alt"}, {"Beta"}};
        DbEdit* field = parts::edkennwort(f.window);
        auto* eye = field->findChild<QAction*>("revealPassword");
        QVERIFY(eye);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QVERIFY(!eye->isVisible()); // nothing typed yet: the double click is there for the stored one
        f.type(field, "-neu");
        QVERIFY(eye->isVisible());
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        // Strg+Umschalt+K switches between shown and hidden.
        const auto toggle = [&] { QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier); };
        toggle();
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        // The field shows the stored password with the typed text appended.
        QCOMPARE(field->displayText(), QStringLiteral("alt-neu"));
        toggle();
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QToolButton* eyeButton = nullptr;
        // A QLineEdit shows an added action through a tool button. Finding that button lets the
        // test click the eye with the mouse, as a user would.
        for (auto* b : field->findChildren<QToolButton*>())
            if (b->defaultAction() == eye)
                eyeButton = b;
        QVERIFY(eyeButton);
        QTest::mouseClick(eyeButton, Qt::LeftButton);
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        // Leaving the field hides it.
        parts::edkdnr(f.window)->setFocus();
        QTRY_VERIFY(!field->hasFocus());
        // Leaving the field hides the password and the eye.
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(!eye->isVisible());
        // Back in it, shown, then saved with the mouse: hidden again.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        f.type(field, "!");
        toggle();
        QCOMPARE(field->echoMode(), QLineEdit::Normal);
        // Saving with the mouse also hides a shown password.
        QTest::mouseClick(parts::saveButton(f.window), Qt::LeftButton);
        QCOMPARE(f.table().state(), DataSetState::Browse);
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QVERIFY(!eye->isVisible());
        // The stored password is the old one with both typed parts, "-neu" and "!".
        QCOMPARE(f.module.db.scalar("SELECT Kennwort FROM Lieferanten WHERE Firma = 'Alpha'").toString(),
                 QStringLiteral("alt-neu!"));
    }

    // "Anmelden" types into another program's window only on X11; elsewhere it says why and types nothing.
    void loginSaysWhyItCannotTypeHere() {
        WindowFixture f{{"Alpha", "", "anna", "geheim"}};
        QToolButton* login = parts::find<QToolButton>(f.window.get(), objectNames::loginButton);
        // The tooltip names the shortcut that does the same as the button.
        QVERIFY(login->toolTip().contains(QStringLiteral("Strg+Umschalt+A")));
        login->click();
        QTest::keyClick(f.window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        // The click and the shortcut each give one information box.
        QCOMPARE(f.boxes.shown.size(), 2);
        for (const auto& box : f.boxes.shown) {
            QCOMPARE(box.type, controls::BoxType::Information);
            QVERIFY2(box.text.startsWith(QStringLiteral("Das Programm kann nur unter X11")), qPrintable(box.text));
        }
    }

    // Datei → Kennwort-Bericht: one line an entry that stands out, with why; a double click shows the entry.
    void thePasswordReportNamesEntriesAndShowsOne() {
        // Alpha has a strong password and an https address, so it is not listed. Beta's password
        // is weak, and Gamma's address uses http.
        WindowFixture f{{"Alpha", "", "", "vK7#qLr2!Zx9wTe", "", "https://alpha.example.com"},
                        {"Beta", "", "", "passwort1"},
                        {"Gamma", "", "", "Hx3%nR9@tY6uBq", "", "http://gamma.example.com"}};
        f.window->findChild<QAction*>(QStringLiteral("passwordReportAction"))->trigger();
        auto* d = f.window->findChild<PasswordReportDialog*>();
        QVERIFY(d && d->isVisible());
        QCOMPARE(d->list()->rowCount(), 2);
        // Beta is listed first, then Gamma.
        QCOMPARE(d->list()->item(0, 0)->text(), QStringLiteral("Beta"));
        QVERIFY(d->list()->item(0, 1)->text().startsWith(QStringLiteral("schwach: Stärke")));
        // The reason never quotes the password.
        QVERIFY(!d->list()->item(0, 1)->text().contains(QStringLiteral("passwort1")));
        QCOMPARE(d->list()->item(1, 1)->text(), QStringLiteral("Adresse ohne Verschlüsselung (http://)"));
        QCOMPARE(d->summary()->text(), QStringLiteral("2 Einträge fallen auf. Doppelklick zeigt einen."));
        const QPoint cell = d->list()->visualItemRect(d->list()->item(1, 0)).center();
        QTest::mouseClick(d->list()->viewport(), Qt::LeftButton, {}, cell); // a double click's first press
        QTest::mouseDClick(d->list()->viewport(), Qt::LeftButton, {}, cell);
        // The double click on Gamma's row makes Gamma the window's current entry.
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Gamma"));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    // Strg+Umschalt+F: a text anywhere in any field; the matches name the
    // field (a password masked); Enter goes to the entry in the grid, the
    // search box keeps its own search by the start of the company name.
    void aTextIsFoundInEveryField() {
        WindowFixture f{{"Alpha", "K-4711", "anna", "geheim-lager"},
                        {"Beta", "", "bernd", "x", "b@beta.example", "lager.example.org"},
                        {"Hochregal-LAGER", "", "", "", "", "", "Zeile 1\nZeile 2"},
                        {"Möbel Müller"}};
        // Returns the dialog only once it is visible and null otherwise, so QVERIFY(d) catches a
        // shortcut that opened nothing.
        const auto open = [&] {
            QTest::keyClick(f.window.get(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
            auto* d = f.window->findChild<SearchAllDialog*>();
            return d && d->isVisible() ? d : nullptr;
        };
        SearchAllDialog* d = open();
        QVERIFY(d);
        QTRY_COMPARE(QApplication::focusWidget(), d->searchField());
        QCOMPARE(d->countLabel()->text(), QStringLiteral("4 Einträge durchsuchbar"));
        // LAGER is matched ignoring case: in Alpha's password, Beta's URL and Hochregal-LAGER's
        // Firma. Möbel Müller and the two-line note hold no match.
        f.type(d->searchField(), "LAGER");
        const QAbstractItemModel* m = d->matchList()->model();
        QCOMPARE(m->rowCount(), 3);
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r)
            rows << m->index(r, 0).data().toString() + "|" + m->index(r, 1).data().toString() + "|" +
                        m->index(r, 2).data().toString();
        // A password match shows eight ● whatever the password's length; this one has twelve
        // characters.
        QCOMPARE(rows, (QStringList{"Alpha|Kennwort|" + QString(8, QChar(0x25CF)), "Beta|URL|lager.example.org",
                                    "Hochregal-LAGER|Firma|Hochregal-LAGER"}));
        QCOMPARE(d->countLabel()->text(), QStringLiteral("3 Einträge gefunden"));
        // Down moves from the first match to the second, Beta. Return then goes to it and closes
        // the dialog.
        QTest::keyClick(d->searchField(), Qt::Key_Down);
        QTest::keyClick(d->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!f.window->findChild<SearchAllDialog*>());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Beta"));
        // Beta is the second row of the sorted grid.
        QCOMPARE(parts::grid(f.window)->currentIndex().row(), 1);

        d = open();
        QVERIFY(d);
        // "muller" finds Müller, with the umlaut taken as its base letter.
        f.type(d->searchField(), "muller");
        QCOMPARE(d->matchList()->model()->rowCount(), 1);
        const QPoint cell = d->matchList()->visualRect(d->matchList()->model()->index(0, 1)).center();
        QTest::mouseClick(d->matchList()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(d->matchList()->viewport(), Qt::LeftButton, {}, cell);
        QTRY_VERIFY(!f.window->findChild<SearchAllDialog*>());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Möbel Müller"));

        // An entry another user deleted after the search read it.
        d = open();
        QVERIFY(d);
        f.type(d->searchField(), "alpha");
        // The match was read before this delete, so Return finds the entry gone.
        f.module.db.exec("DELETE FROM Lieferanten WHERE Firma = 'Alpha'");
        QTest::keyClick(d->searchField(), Qt::Key_Return);
        QCOMPARE(f.boxes.texts(), QStringList{QStringLiteral("Diesen Eintrag hat inzwischen jemand gelöscht.")});
        QTRY_VERIFY(!f.window->findChild<SearchAllDialog*>());
        // The current entry stays where the previous dialog left it.
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Möbel Müller"));

        d = open();
        QVERIFY(d);
        f.type(d->searchField(), "xyz");
        QCOMPARE(d->countLabel()->text(), QStringLiteral("Kein Eintrag enthält „xyz“."));
        // With no matches, Return does nothing and leaves the dialog open for Escape.
        QTest::keyClick(d->searchField(), Qt::Key_Return); // nothing to go to
        QTest::keyClick(d->searchField(), Qt::Key_Escape);
        QTRY_VERIFY(!f.window->findChild<SearchAllDialog*>());
        QCOMPARE(parts::edfirma(f.window)->text(), QStringLiteral("Möbel Müller"));
    }

    // Strg+G in the password field: a password made by chance as asked, taken as a pending change; the choices kept.
    void aPasswordIsGenerated() {
        // The choices file goes to a temporary config folder. The scope guard sets XDG_CONFIG_HOME
        // back even if a check ends the test early.
        QTemporaryDir config;
        const QByteArray configBefore = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", configBefore); });
        WindowFixture f{{"Alpha", "", "", "alt"}};
        DbEdit* field = parts::edkennwort(f.window);
        const auto open = [&] {
            field->setFocus();
            QTest::keyClick(field, Qt::Key_G, Qt::ControlModifier);
            auto* d = f.window->findChild<PasswordGeneratorDialog*>();
            return d && d->isVisible() ? d : nullptr;
        };
        PasswordGeneratorDialog* d = open();
        QVERIFY(d);
        // The defaults are 20 characters, rated 4 of 4.
        QCOMPARE(d->findChild<QSpinBox*>("length")->value(), 20);
        QCOMPARE(d->password().size(), 20);
        QVERIFY(d->findChild<QLabel*>("strength")->text().startsWith("Stärke: 4 von 4"));
        d->findChild<QSpinBox*>("length")->setValue(12);
        d->findChild<QCheckBox*>("symbols")->setChecked(false);
        d->findChild<QCheckBox*>("noLookAlikes")->setChecked(true);
        const QString made = d->password();
        QCOMPARE(made.size(), 12);
        // Without symbols and without look-alikes, only letters and digits remain, and none of
        // them is I, l, 1, O, 0 or o.
        QVERIFY2(made.contains(QRegularExpression("^[A-Za-z0-9]+$")) && !made.contains(QRegularExpression("[Il1O0o]")),
                 qPrintable(made));
        QTest::mouseClick(d->findChild<QPushButton*>("again"), Qt::LeftButton);
        // "again" makes a new password with the same choices.
        QVERIFY(d->password() != made);
        const QString taken = d->password();
        QTest::mouseClick(d->findChild<QPushButton*>("take"), Qt::LeftButton);
        QTRY_VERIFY(!f.window->findChild<PasswordGeneratorDialog*>());
        // A pending change: shown in the field, not saved until the entry is.
        QCOMPARE(f.table().state(), DataSetState::Edit);
        QCOMPARE(field->text(), taken);
        // Taking the password only fills the field; the database keeps "alt" until Strg+S.
        QCOMPARE(f.module.db.scalar("SELECT Kennwort FROM Lieferanten").toString(), QStringLiteral("alt"));
        QTest::keyClick(f.window.get(), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(f.module.db.scalar("SELECT Kennwort FROM Lieferanten").toString(), taken);

        // The choices are this user's, kept for next time; without any class nothing can be taken.
        d = open();
        QVERIFY(d);
        // The reopened dialog shows the choices made before.
        QCOMPARE(d->findChild<QSpinBox*>("length")->value(), 12);
        QVERIFY(!d->findChild<QCheckBox*>("symbols")->isChecked());
        QVERIFY(d->findChild<QCheckBox*>("noLookAlikes")->isChecked());
        for (const char* name : {"upper", "lower", "digits"})
            d->findChild<QCheckBox*>(name)->setChecked(false);
        // With upper case, lower case and digits off, and symbols still off from before, no class
        // is left.
        QVERIFY(!d->findChild<QPushButton*>("take")->isEnabled());
        d->reject();
        // The choices were written to lieferanten/benutzer.ini below the temporary config folder.
        QVERIFY(QFile::exists(config.filePath("lieferanten/benutzer.ini")));
        QVERIFY(f.boxes.shown.isEmpty());
    }

    void passwordBox() {
        WindowFixture f{{"Alpha", "", "", "Ge heim"}, {"Beta"}};
        QTest::mouseDClick(parts::edkennwort(f.window), Qt::LeftButton);
        QCOMPARE(f.boxes.shown.size(), 1);
        // The title names the entry whose password is shown.
        QCOMPARE(f.boxes.shown[0].title, applicationTitle() + QStringLiteral(" – Kennwort von „Alpha“"));
        QCOMPARE(f.boxes.shown[0].type, BoxType::Plain);
        // The password is shown as stored, blank included.
        QCOMPARE(f.boxes.shown[0].text, QStringLiteral("Ge heim"));
        QCOMPARE(f.boxes.shown[0].buttons, QList<BoxButton>{BoxButton::Ok});
        f.table().next();
        QTest::mouseDClick(parts::edkennwort(f.window), Qt::LeftButton);
        // Beta has no password, and the box still opens, with an empty text.
        QCOMPARE(f.boxes.shown[1].text, QString());
    }

    // A save refused because the file or table got a new key says so, then the module the program was started
    // with asks for the new password; other refusals only say what happened.
    void aNewKeyLeadsToTheModulesPasswordQuestion() {
        // Boxes collects the boxes the application shows; this test has no window.
        Boxes boxes;
        // A dynamic_cast on a reference throws std::bad_cast if the running application is not the
        // program's Application.
        auto& app = dynamic_cast<Application&>(*QCoreApplication::instance());
        int asked = 0;
        app.setOnKeyChanged([&asked] { ++asked; });
        // The guard removes the hook again, so later reports do not count into this test's
        // variable.
        const auto forget = qScopeGuard([&app] { app.setOnKeyChanged({}); });
        app.report(std::make_exception_ptr(engine::EngineError(engine::ErrKeyChanged, QStringLiteral("neu"))));
        app.report(std::make_exception_ptr(engine::EngineError(engine::ErrWriteConflict, QStringLiteral("anders"))));
        // Only ErrKeyChanged calls the hook; the write conflict does not.
        QCOMPARE(asked, 1);
        // Each refusal shows its own box.
        QCOMPARE(boxes.texts().size(), 2);
    }

    void beendenClosesTheWindow() {
        WindowFixture f{{"Alpha"}};
        parts::quitAction(f.window)->trigger();
        // Beenden hides the window.
        QVERIFY(!f.window->isVisible());
    }
};

LIEFERANTEN_GUI_TEST_MAIN(TestCommands)
#include "tst_commands.moc"
