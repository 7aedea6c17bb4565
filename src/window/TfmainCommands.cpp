/*
 * The window's commands, each a slot that first calls beginCommand, which refuses while one of the
 * program's message boxes is open or databaseState shows a reason, and otherwise hands pending
 * editor text to the Lieferanten table. The commands then work on that table and its fields:
 * insert, post, remove, locate by company name, copying fields and secrets to the clipboard, and
 * typing a log-in into the window that was active before. The history, deleted-entries, search,
 * generator and report dialogs delete themselves on close, and their signals come back through
 * asAction. A chosen entry comes back through showChosenEntry, a restored deleted one through
 * restoreDeleted. Closing asks about a modified pending entry before the window's place is
 * remembered.
 */
#include "window/Tfmain.h"

#include "controls/ActionBoundary.h"
#include "crypto/Secrets.h"
#include "datamodule/TData.h"
#include "dataset/DatabaseError.h"
#include "desktop/MessageBox.h"
#include "desktop/ShellOpen.h"
#include "desktop/VersionInfo.h"
#include "suppliers/AccessLog.h"
#include "suppliers/SupplierEntries.h"
#include "suppliers/SupplierFields.h"
#include "window/HistoryDialog.h"
#include "window/PasswordGeneratorDialog.h"
#include "window/PasswordReportDialog.h"
#include "window/SearchAllDialog.h"
#include "window/WebAddress.h"
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QLocale>
#include <QMimeData>
#include <QScopeGuard>
#include <QTimer>
#include <QToolTip>

using namespace controls;
using dataset::DataSetState;

// What the window's commands do: each runs after the pending text is handed over
// and never behind one of our boxes.

bool Tfmain::beginCommand() {
    // Nothing runs behind a box the user is still reading.
    if (MessageBoxes::isOpen() || !databaseState->text().isEmpty())
        return false;
    // Text still in a cell editor or a field takes part in what the command does.
    if (m_data && m_data->Lieferanten->active())
        m_data->Lieferanten->updateRecord();
    return true;
}

void Tfmain::closeEvent(QCloseEvent* event) {
    event->ignore(); // a failure below keeps the window and what was typed
    // Because the event was ignored first, any way out of decideClose other than its accept calls,
    // such as a throwing post, leaves the window open.
    controls::runAction([&] { decideClose(event); });
}

void Tfmain::decideClose(QCloseEvent* event) {
    dataset::DaoTable* table = m_data ? m_data->Lieferanten : nullptr;
    // With no table or an inactive one there is nothing pending to ask about, so the window closes
    // at once.
    if (!table || !table->active()) {
        rememberPlace();
        event->accept();
        return;
    }
    event->ignore(); // until the pending entry is decided on; a refusal below keeps the window
    // Flushed first so that modified() below also counts text still in an editor.
    table->updateRecord();
    const DataSetState state = table->state();
    // An entry in Edit or Insert that nobody changed closes without a question.
    if ((state == DataSetState::Edit || state == DataSetState::Insert) && table->modified()) {
        const QString firma = m_data->LieferantenFirma->asString();
        switch (messageDlg(QStringLiteral("Änderungen an „%1“ speichern?").arg(firma), BoxType::Confirmation,
                           {BoxButton::Yes, BoxButton::No, BoxButton::Cancel})) {
        // If post throws, the accept below is never reached and the window stays with its text.
        case BoxButton::Yes: table->post(); break;
        case BoxButton::No: try { table->cancel();
            } catch (const std::exception&) {
                // Discarded; reading the stored version back is not needed for closing.
            }
            break;
        // Cancel, or closing the box, returns with the event still ignored.
        default: return;
        }
    }
    rememberPlace();
    event->accept();
}

void Tfmain::sucheEnter() { suche->setText(QString()); }

void Tfmain::sucheChange() {
    if (!beginCommand())
        return;
    const QString text = suche->text();
    // An empty search, or no data module, counts as a match so the box is not shown as failing.
    if (text.isEmpty() || !m_data) {
        suche->showMatch(true);
        return;
    }
    // Searches the company field; a text no entry matches marks the box as not matching.
    suche->showMatch(m_data->Lieferanten->locate(m_data->LieferantenFirma->fieldName(), text, true, true));
}

void Tfmain::onNewClicked() {
    if (!beginCommand())
        return;
    edfirma->setFocus(Qt::OtherFocusReason);
    if (m_data)
        m_data->Lieferanten->insert();
}

void Tfmain::onDeleteClicked() {
    if (!beginCommand())
        return;
    // Trimmed, so a name of blanks gets the question without a name.
    const QString firma = edfirma->text().trimmed();
    const QString question = firma.isEmpty()
                                 ? QStringLiteral("Wollen Sie den Eintrag wirklich löschen?")
                                 : QStringLiteral("Wollen Sie den Eintrag „%1“ wirklich löschen?").arg(firma);
    // Removes only on Yes; No leaves the entry as it was.
    if (messageDlg(question, BoxType::Warning, {BoxButton::Yes, BoxButton::No}) == BoxButton::Yes && m_data)
        m_data->Lieferanten->remove();
}

void Tfmain::askBeforeSavingADuplicate() {
    // Asked when the company name was typed, not on every later save of a pair kept on purpose.
    dataset::DaoTable& table = *m_data->Lieferanten;
    const dataset::Field* firma = m_data->LieferantenFirma;
    const QString name = firma ? firma->asString().trimmed() : QString();
    // No question when the name is empty, when an entry in Edit did not have its company field set
    // during this edit, or when no other entry holds the name. Example: changing only the password
    // of one of two entries named "A" asks nothing.
    if (name.isEmpty() || (table.state() != DataSetState::Insert && !table.fieldSet(firma)) ||
        !table.otherEntryHolds(firma, name))
        return;
    // Thrown when the user says no.
    if (!confirmDuplicate(name))
        throw dataset::Aborted();
}

void Tfmain::askBeforeSavingWithoutFirma() {
    // Trimmed, so a name of only blanks counts as missing.
    if (!m_data->LieferantenFirma->asString().trimmed().isEmpty())
        return;
    if (messageDlg(QStringLiteral("Dieser Eintrag hat keine Firma. Ohne Firma speichern?"), BoxType::Confirmation,
                   {BoxButton::Yes, BoxButton::No}) != BoxButton::Yes)
        throw dataset::Aborted();
}

// True only for Yes; the message tells the user that No leaves the typed values unsaved in the
// fields.
bool Tfmain::askToSaveAsNewEntry() {
    const QString firma = m_data->LieferantenFirma->asString().trimmed();
    const QString what =
        firma.isEmpty() ? QStringLiteral("Diesen Eintrag") : QStringLiteral("Den Eintrag „%1“").arg(firma);
    return messageDlg(QStringLiteral("%1 hat inzwischen ein anderer Benutzer gelöscht.\n\n"
                                     "Ihre Eingaben als neuen Eintrag speichern? (Nein: die Eingaben bleiben "
                                     "ungespeichert stehen.)")
                          .arg(what),
                      BoxType::Confirmation, {BoxButton::Yes, BoxButton::No}) == BoxButton::Yes;
}

bool Tfmain::confirmDuplicate(const QString& firma) {
    return messageDlg(QStringLiteral("Einen Eintrag „%1“ gibt es schon. Trotzdem speichern?").arg(firma),
                      BoxType::Confirmation, {BoxButton::Yes, BoxButton::No}) == BoxButton::Yes;
}

void Tfmain::onGeneratePasswordTriggered() {
    // The generator needs an active table to write into.
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    auto* dialog = new PasswordGeneratorDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PasswordGeneratorDialog::taken, this, asAction([this](const QString& password) {
                // A pending change like a typed one: saved with the entry, dropped with Esc.
                dataset::DaoTable& t = *m_data->Lieferanten;
                // In Browse an edit is started so the password becomes a pending change; in Insert
                // or Edit it joins the change already pending.
                if (t.state() == DataSetState::Browse)
                    t.edit();
                m_data->LieferantenKennwort->setAsString(password);
                // Brings focus back from the dialog to the password field.
                activateWindow();
                edkennwort->setFocus(Qt::OtherFocusReason);
            }));
    dialog->open();
}

void Tfmain::onSaveClicked() {
    if (!beginCommand())
        return;
    if (!m_data)
        return;
    const DataSetState state = m_data->Lieferanten->state();
    // In Browse there is nothing pending, so nothing is posted.
    if (state == DataSetState::Edit || state == DataSetState::Insert)
        m_data->Lieferanten->post();
}

void Tfmain::onBrowserClicked() {
    if (!beginCommand())
        return;
    const QString typed = edurl->text().trimmed();
    if (typed.isEmpty()) {
        showNote(browserButton, QStringLiteral("Keine Adresse zum Öffnen"));
        return;
    }
    const WebAddress address = webAddress(typed);
    // A non-empty refusedScheme means the address starts with a scheme other than http or https;
    // it is not opened.
    if (!address.refusedScheme.isEmpty()) {
        messageDlg(QStringLiteral("Die Adresse „%1“ wird nicht geöffnet: sie beginnt mit „%2:“. Geöffnet werden "
                                  "nur Web-Adressen (http:// und https://).")
                       .arg(typed, address.refusedScheme),
                   BoxType::Warning, {BoxButton::Ok});
        return;
    }
    // ShellOpen returning false means no browser could be started for the address.
    if (!ShellOpen(address.url))
        messageDlg(QStringLiteral("Es konnte kein Webbrowser gestartet werden, um die Adresse „%1“ zu öffnen.\n\n"
                                  "Bitte die Adresse von Hand in einen Browser übernehmen oder den "
                                  "Administrator bitten, einen Standard-Browser einzurichten.")
                       .arg(address.url),
                   BoxType::Warning, {BoxButton::Ok});
}

// Placed at the bottom centre of the button for 1500 ms; a 40×24 button gets the point (20, 24)
// mapped to screen coordinates.
void Tfmain::showNote(QWidget* at, const QString& text) {
    // A short note at the button that goes away by itself.
    QToolTip::showText(at->mapToGlobal(QPoint(at->width() / 2, at->height())), text, at, {}, 1500);
}

void Tfmain::copyField(QLineEdit* edit, QWidget* button, const QString& copied) {
    if (edit->text().isEmpty()) {
        nothingToCopy(button);
        return;
    }
    // The field's own copy takes its text; deselecting and moving the cursor to 0 afterwards
    // restore how the field looked.
    edit->selectAll();
    edit->copy();
    edit->deselect();
    edit->setCursorPosition(0);
    showNote(button, copied);
}

void Tfmain::nothingToCopy(QWidget* button) {
    // Anything else in the clipboard stays as it was.
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only a password this window copied is cleared; m_copiedPassword turns null once the
    // clipboard has dropped that data.
    if (m_copiedPassword && clipboard->mimeData() == m_copiedPassword.data())
        clipboard->clear();
    showNote(button, QStringLiteral("Nichts zu kopieren"));
}

void Tfmain::onCopyLogonClicked() {
    if (!beginCommand())
        return;
    copyField(edlogon, copyLogonButton, QStringLiteral("Benutzername kopiert"));
    // Recorded only when there was a user name to copy.
    if (!edlogon->text().isEmpty() && m_data)
        m_data->recordAccess(suppliers::access::userCopied);
}

void Tfmain::onCopyPasswordClicked() {
    if (!beginCommand())
        return;
    // The password goes through copySecret rather than the field's own copy, so its clipboard data
    // carries the secret mark and can be taken away again.
    hiddenKennwort->setText(edkennwort->text());
    hiddenKennwort->selectAll();
    const QString password = hiddenKennwort->selectedText();
    if (password.isEmpty()) {
        nothingToCopy(copyPasswordButton);
        return;
    }
    // Recorded before the copy.
    if (m_data)
        m_data->recordAccess(suppliers::access::passwordCopied);
    copySecret(password, copyPasswordButton, QStringLiteral("Kennwort kopiert"));
}

void Tfmain::onCopyCodeClicked() {
    if (!beginCommand())
        return;
    QString why;
    // An empty code comes with a reason in why.
    const QString code = codeDisplay->currentCode(&why);
    if (code.isEmpty()) {
        // An empty secret means nothing to copy; a secret without a code shows the reason instead.
        if (edeinmalcode->text().trimmed().isEmpty())
            nothingToCopy(copyCodeButton);
        else
            showNote(copyCodeButton, why);
        return;
    }
    if (m_data)
        m_data->recordAccess(suppliers::access::codeCopied);
    copySecret(code, copyCodeButton, QStringLiteral("Einmalcode kopiert"));
}

void Tfmain::onLoginClicked() {
    if (!beginCommand())
        return;
    // m_typing is absent off X11; present, a non-empty unavailableReason is shown instead of
    // typing.
    if (!m_typing || !m_typing->unavailableReason().isEmpty()) {
        messageDlg(m_typing ? m_typing->unavailableReason()
                            : QStringLiteral("Das Programm kann nur unter X11 in die Fenster anderer Programme tippen. "
                                             "Bitte Benutzername und Kennwort kopieren und einfügen."),
                   BoxType::Information, {BoxButton::Ok});
        return;
    }
    // Only both empty stops here; either one alone is still typed.
    if (edlogon->text().isEmpty() && edkennwort->text().isEmpty()) {
        showNote(loginButton, QStringLiteral("Kein Benutzername und kein Kennwort"));
        return;
    }
    // Refreshes m_previousWindow before it is checked.
    rememberPreviousWindow();
    if (!m_previousWindow) {
        messageDlg(QStringLiteral("Es ist kein anderes Fenster bekannt, in das getippt werden könnte. Bitte die "
                                  "Anmeldeseite im Browser öffnen, dann hierher wechseln und „Anmelden“ wählen."),
                   BoxType::Information, {BoxButton::Ok});
        return;
    }
    const LoginTyping::Window target = *m_previousWindow;
    // Typed into a window that is not the entry's site, the password would land where it does not belong.
    if (!titleNamesEntry(target.title, edfirma->text(), edurl->text()) &&
        messageDlg(QStringLiteral("Das Fenster „%1“ nennt weder „%2“ noch die Adresse des Eintrags.\n\nTrotzdem "
                                  "Benutzername und Kennwort dort eintippen?")
                       .arg(target.title, edfirma->text()),
                   BoxType::Warning, {BoxButton::Yes, BoxButton::No}) != BoxButton::Yes)
        return;
    if (m_data)
        m_data->recordAccess(suppliers::access::loginTyped);
    // A local copy that wipeSecret clears after typing, whatever typeLogin returned; the field
    // keeps its text.
    QString password = edkennwort->text();
    const bool typed = m_typing->typeLogin(target, edlogon->text(), password);
    engine::wipeSecret(password);
    // False means the window was closed or did not take all keys.
    if (!typed)
        messageDlg(QStringLiteral("Die Anmeldung ließ sich nicht (vollständig) in das Fenster „%1“ tippen: es ist "
                                  "geschlossen oder nahm die Tastatur nicht an. Bitte das Feld dort prüfen.")
                       .arg(target.title),
                   BoxType::Warning, {BoxButton::Ok});
}

void Tfmain::copySecret(const QString& secret, QWidget* button, const QString& copied) {
    // Plain text for every program, marked as secret for clipboard managers.
    auto* mime = new QMimeData;
    mime->setText(secret);
    mime->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(mime);
    m_copiedPassword = mime;
    showNote(button, copied);
    // Zero or less keeps the secret in the clipboard; 30, for example, clears it after 30000 ms.
    if (m_clearClipboardAfter > 0) {
        // Only our own copy is taken away: a later copy replaces (and deletes) it.
        const QPointer<QMimeData> ours(mime);
        // With this as context the timer does not fire once the window is gone; if a later copy
        // replaced ours, ours is null and nothing is cleared.
        QTimer::singleShot(m_clearClipboardAfter * 1000, this, [ours] {
            QClipboard* board = QGuiApplication::clipboard();
            if (ours && board->mimeData() == ours.data())
                board->clear();
        });
    }
}

void Tfmain::onCopyKdnrClicked() {
    if (!beginCommand())
        return;
    copyField(edkdnr, copyKdnrButton, QStringLiteral("Kundennummer kopiert"));
}

void Tfmain::onCopyEmailClicked() {
    if (!beginCommand())
        return;
    copyField(edemail, copyEmailButton, QStringLiteral("E-Mail-Adresse kopiert"));
}

void Tfmain::edkennwortDblClick() {
    if (!beginCommand())
        return;
    // The access is recorded before the password is shown.
    if (m_data)
        m_data->recordAccess(suppliers::access::passwordShown);
    // The box names whose password it shows; its text is the password alone.
    showMessage(edkennwort->text(), QStringLiteral("Kennwort von „%1“").arg(edfirma->text()));
}

void Tfmain::onInfoTriggered() {
    // Needs no open database, only no box already open.
    if (MessageBoxes::isOpen())
        return;
    ShowVersionInfo();
}

void Tfmain::onHistoryClicked() {
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    dataset::DaoTable& table = *m_data->Lieferanten;
    // A new entry, or no current row, has no ID to look up versions by.
    if (table.state() == dataset::DataSetState::Insert || table.recNo() < 1) {
        showMessage(QStringLiteral("Ein neuer Eintrag hat noch keinen Verlauf."));
        return;
    }
    // The ID field read as text; a value that is not a number gives 0.
    const qint64 id = m_data->LieferantenID->asString().toLongLong();
    std::vector<suppliers::SupplierVersion> versions = m_data->versionsOf(id);
    if (versions.empty()) {
        showMessage(QStringLiteral("Von diesem Eintrag sind keine früheren Versionen gespeichert."));
        return;
    }
    // An entry without stored values passes an empty list as its current values.
    openHistory(std::move(versions), m_data->storedValuesOf(id).value_or(QStringList()), false);
}

void Tfmain::onDeletedEntriesTriggered() {
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    std::vector<suppliers::SupplierVersion> versions;
    QStringList stored;
    dataset::DaoTable& table = *m_data->Lieferanten;
    // Without a current entry the deleted page still opens, with no versions of the current entry.
    if (table.state() != dataset::DataSetState::Insert && table.recNo() >= 1) {
        const qint64 id = m_data->LieferantenID->asString().toLongLong();
        versions = m_data->versionsOf(id);
        stored = m_data->storedValuesOf(id).value_or(QStringList());
    }
    openHistory(std::move(versions), stored, true);
}

void Tfmain::onSearchAllTriggered() {
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    std::unique_ptr<suppliers::EntryFinder> search;
    {
        // A file not yet given its index reads every entry here, once for the whole search; the index and a server
        // read as the search goes.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto restoreCursor = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
        search = m_data->entryFinder();
    }
    // The window knows how many entries there are once it has read their keys: nothing to count again.
    const auto known = [this] {
        dataset::DaoTable& table = *m_data->Lieferanten;
        // -1 when not every key has been read yet.
        return table.allKeysRead() ? qint64(table.knownRecordCount()) : qint64(-1);
    };
    auto* dialog = new SearchAllDialog(std::move(search), this, known());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // While it is open, what colleagues change is searched too.
    connect(m_data->Lieferanten, &dataset::DaoTable::refreshed, dialog, [this, dialog, known] {
        try {
            dialog->setIndex(m_data->entryFinder(), known());
        } catch (const std::exception&) {
            // Read again at the next change; the entries read before stay searchable.
        }
    });
    connect(dialog, &SearchAllDialog::entryChosen, this, asAction([this](qint64 id) { showChosenEntry(id); }));
    dialog->open();
}

void Tfmain::showChosenEntry(qint64 id) {
    // Brings the window forward from the dialog before the command runs in it.
    activateWindow();
    if (!beginCommand())
        return;
    // False when the ID no longer names an entry.
    if (!m_data->Lieferanten->showEntry(id))
        showMessage(QStringLiteral("Diesen Eintrag hat inzwischen jemand gelöscht."));
    grid->setFocus(Qt::OtherFocusReason);
}

void Tfmain::onRefreshTriggered() {
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    m_data->Lieferanten->refresh();
}

namespace {

// A time the server wrote (ISO 8601), as a German reader reads it, in local time.
QString shownTime(const QString& iso) {
    const QDateTime at = QDateTime::fromString(iso, Qt::ISODate);
    // A text that is not a valid ISO date is shown as it came.
    return at.isValid() ? QLocale(QLocale::German).toString(at.toLocalTime(), QStringLiteral("d. MMMM yyyy, HH:mm"))
                        : iso;
}

} // namespace

void Tfmain::onLetInTriggered() {
    if (!beginCommand() || !m_data)
        return;
    // Read once; colleagues arriving while the boxes are open wait for the next call.
    const std::vector<TData::WaitingColleague> waiting = m_data->waitingColleagues();
    if (waiting.empty()) {
        showMessage(QStringLiteral("Niemand bittet gerade um Zugang zu den Lieferanten."));
        return;
    }
    for (const TData::WaitingColleague& c : waiting) {
        const QString question =
            QStringLiteral("%1 bittet seit %2 um Zugang zu den Lieferanten. Die Kennung des Schlüssels ist\n\n%3\n\n"
                           "Sieht %1 auf dem eigenen Bildschirm genau diese Kennung? Nur dann freigeben; sonst hat "
                           "jemand den Schlüssel ausgetauscht.")
                .arg(c.role, shownTime(c.askedAt), c.fingerprint);
        // No skips to the next colleague, who is still asked.
        if (messageDlg(question, BoxType::Confirmation, {BoxButton::Yes, BoxButton::No}) != BoxButton::Yes)
            continue;
        m_data->letColleagueIn(c.role, c.fingerprint);
        showMessage(QStringLiteral("%1 ist freigegeben und öffnet die Lieferanten jetzt mit dem eigenen Kennwort.")
                        .arg(c.role));
    }
}

void Tfmain::onPasswordReportTriggered() {
    if (!beginCommand() || !m_data || !m_data->Lieferanten->active())
        return;
    auto* dialog = new PasswordReportDialog(
        [module = m_data](const passwords::HealthOptions& options) { return module->passwordReport(options); }, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &PasswordReportDialog::entryChosen, this, asAction([this](qint64 id) { showChosenEntry(id); }));
    dialog->check(); // what it reads fails here, before the dialog shows
    dialog->open();
}

void Tfmain::openHistory(std::vector<suppliers::SupplierVersion> versions, QStringList current, bool deletedPage) {
    // Read for both pages; only the deleted page refuses to open without any.
    std::vector<suppliers::SupplierVersion> deleted = m_data->deletedEntries();
    if (deletedPage && deleted.empty()) {
        showMessage(QStringLiteral("Es gibt keine gelöschten Einträge, die wiederhergestellt werden können."));
        return;
    }
    auto* dialog = new HistoryDialog(std::move(versions), std::move(current), std::move(deleted), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (deletedPage)
        dialog->showDeleted();
    connect(dialog, &HistoryDialog::restoreRequested, this, asAction([this](const QStringList& values) {
                // The version becomes the entry's pending change; saving it goes through the same check as any edit.
                dataset::DaoTable& t = *m_data->Lieferanten;
                if (t.state() == dataset::DataSetState::Browse)
                    t.edit();
                // Values are matched to fields by position in versionFieldNames; values.value
                // gives an empty string past the list's end, and only fields whose text differs
                // are set.
                const QStringList names = suppliers::versionFieldNames();
                for (int i = 0; i < names.size(); ++i) {
                    dataset::Field* field = t.findField(names[i]);
                    // Example: names Firma and URL with values holding only "A" compares URL with
                    // "", so a non-empty URL is emptied.
                    if (field && field->asString() != values.value(i))
                        field->setAsString(values.value(i));
                }
                activateWindow(); // the next key (Strg+S) goes to the window
                edfirma->setFocus(Qt::OtherFocusReason);
            }));
    connect(dialog, &HistoryDialog::secretShown, this, [this](qint64 entry, const QString& caption) {
        // Each secret shown in the dialog is recorded against the entry the dialog names.
        m_data->recordAccess(suppliers::access::versionSecretShown(caption), entry);
    });
    connect(dialog, &HistoryDialog::restoreDeletedRequested, this,
            asAction([this](const suppliers::SupplierVersion& version) { restoreDeleted(version); }));
    dialog->open();
}

void Tfmain::restoreDeleted(const suppliers::SupplierVersion& version) {
    activateWindow();
    if (!beginCommand())
        return;
    dataset::DaoTable& t = *m_data->Lieferanten;
    t.checkBrowseMode(); // a pending change of the entry shown is saved first, as on any move
    const QString firma =
        version.values.value(suppliers::versionFieldNames().indexOf(suppliers::namingField().fieldName())).trimmed();
    // Unlike the check while saving, any existing entry with the name counts, since the restored
    // one is new.
    if (!firma.isEmpty() && t.anyEntryHolds(m_data->LieferantenFirma, firma) && !confirmDuplicate(firma))
        return;
    // One transaction adds the entry and keeps in the history that it came back, as the admin tool's restore.
    const qint64 id = m_data->restoreAsNewEntry(version.version);
    // Moves to the new entry, identified by the ID restoreAsNewEntry returned.
    t.showEntry(id);
    grid->setFocus(Qt::OtherFocusReason);
}
