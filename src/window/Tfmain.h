#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <memory>
#include <optional>

#include "controls/DbEdit.h"
#include "controls/DbGrid.h"
#include "controls/DbMemo.h"
#include "controls/DbNavigator.h"
#include "desktop/LoginTyping.h"
#include "suppliers/SupplierHistory.h"
#include "window/OneTimeCodeDisplay.h"
#include "window/SearchBox.h"

class QGroupBox;
class QStatusBar;
class QToolBar;
class TData;

// The program's one window: toolbar with navigator, commands and search box,
// the detail frame with the current entry's fields, the grid of all entries.
class Tfmain : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfmain(QWidget* parent = nullptr);
    ~Tfmain() override;

    // Binds the data-aware controls to the data module's data source.
    void bindData(TData* module);

public slots:
    void sucheEnter();
    void sucheChange();
    void onNewClicked();
    void onDeleteClicked();
    void onSaveClicked();
    void onBrowserClicked();
    void onCopyLogonClicked();
    void onCopyPasswordClicked();
    void onCopyKdnrClicked();
    void onCopyEmailClicked();
    // The current one-time code of the entry, not its secret.
    void onCopyCodeClicked();
    // Types the user name, Tab, the password and Enter into the window that was active before this one.
    void onLoginClicked();
    void edkennwortDblClick();
    void onInfoTriggered();
    // The current entry's kept versions, one of which can become its pending change.
    void onHistoryClicked();
    // The deleted entries, one of which can be saved again as a new entry.
    void onDeletedEntriesTriggered();
    void onRefreshTriggered();
    void onLetInTriggered();
    // The search for a text in every field of every entry.
    void onSearchAllTriggered();
    // The entries whose log-in is weak, shared, old, empty or unencrypted.
    void onPasswordReportTriggered();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend void installShortcuts(Tfmain& window);

    // The window's parts; tests and tools find them by their object names.
    // Menu
    QAction* fileMenu;
    QAction* searchAllAction;
    QAction* passwordReportAction;
    QAction* deletedEntriesAction;
    QAction* refreshAction;
    QAction* letInAction; // only where each colleague has a key of their own
    QAction* quitAction;
    QAction* helpMenu;
    QAction* infoAction;
    QAction* generateAction; // in the password field
    // Toolbar
    QToolBar* toolBar;
    controls::DbNavigator* navigator;
    QToolButton* newButton;
    QToolButton* deleteButton;
    QToolButton* saveButton;
    QLabel* searchCaption;
    SearchBox* suche;
    // Detail frame
    QGroupBox* detailFrame;
    QLabel* firmaLabel;
    QLabel* urlLabel;
    QLabel* kdnrLabel;
    QLabel* logonLabel;
    QLabel* kennwortLabel;
    QLabel* emailLabel;
    QLabel* einmalcodeLabel;
    QLabel* bemerkungLabel;
    controls::DbEdit* edfirma;
    controls::DbEdit* edurl;
    controls::DbEdit* edkdnr;
    controls::DbEdit* edlogon;
    controls::DbEdit* edkennwort;
    controls::DbEdit* edemail;
    controls::DbEdit* edeinmalcode;
    OneTimeCodeDisplay* codeDisplay;
    controls::DbMemo* edbemerkung;
    QLineEdit* hiddenKennwort;
    QToolButton* browserButton;
    QToolButton* copyLogonButton;
    QToolButton* copyPasswordButton;
    QToolButton* copyKdnrButton;
    QToolButton* copyEmailButton;
    QToolButton* copyCodeButton;
    QToolButton* loginButton;
    QToolButton* historyButton;
    // Grid and status bar
    controls::DbGrid* grid;
    QStatusBar* statusLine;
    QLabel* databaseState; // why the database is not open, when it is not

    void decideClose(QCloseEvent* event);
    void buildMenu();
    void buildToolBar();
    void buildDetailFrame();
    // Password and one-time secret: masked, the eye, the code beside the secret, the generator in the field.
    void buildSecretFields(QWidget* frame);
    // A label's text on the line of its field's text.
    void alignLabelsWithFields();
    // Browser, copy and history buttons beside the fields.
    void buildFieldButtons(QWidget* frame);
    void buildStatusBar();
    void showNotOpen(const QString& reason);
    void copyField(QLineEdit* edit, QWidget* button, const QString& copied);
    // Copies a secret, marked as one for clipboard managers, and takes it away again after the set time.
    void copySecret(const QString& secret, QWidget* button, const QString& copied);
    // A field a table not yet brought up lacks: shown, but not to be typed in.
    void showAbsentFields();
    // "Nichts zu kopieren": a password this window copied does not stay behind
    // in the clipboard to be pasted where the user meant the empty field.
    void nothingToCopy(QWidget* button);
    void showNote(QWidget* at, const QString& text);
    bool beginCommand();

    void openHistory(std::vector<suppliers::SupplierVersion> versions, QStringList current, bool deletedPage);
    void restoreDeleted(const suppliers::SupplierVersion& version);
    void fitOnScreen();
    // A dialog's chosen entry, shown in the list.
    void showChosenEntry(qint64 id);
    // The size, place and column widths the user left the window with, if any.
    void restorePlace();
    void rememberPlace() const;
    // "Einen Eintrag „…“ gibt es schon": asked before a save that gives an entry another's company name.
    void askBeforeSavingADuplicate();
    bool confirmDuplicate(const QString& firma);
    // "Ohne Firma speichern?": an entry without a company name is hard to find again.
    void askBeforeSavingWithoutFirma();
    // Another user deleted the entry being saved: keep the typed values as a new entry?
    bool askToSaveAsNewEntry();
    void onGeneratePasswordTriggered();
    bool m_framedFit = false; // fitted again once the window manager's frame was known
    bool m_activatedOnce = false;
    bool m_placeRestored = false;
    bool m_placeRemembered = false; // kept where the user left it instead of centred
    int m_clearClipboardAfter = 0;
    TData* m_data = nullptr;                             // the data module the window was given
    QPointer<QMimeData> m_copiedPassword;                // owned by the clipboard while it holds it
    std::unique_ptr<LoginTyping> m_typing;               // on X11 only
    std::optional<LoginTyping::Window> m_previousWindow; // the last other program's window that was active
    QTimer m_watchActive;
    void rememberPreviousWindow();
};
