/*
 * Declares the main window, its public widget pointers and the slots that the constructor wires to
 * those widgets. The constructor's build steps set every widget pointer, and the fmain global
 * points at the window while it lives.
 */
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

#include "DbEdit.h"
#include "DbGrid.h"
#include "DbMemo.h"
#include "DbNavigator.h"
#include "SearchBox.h"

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

    // Menu
    QAction* Datei1;
    QAction* Beenden1;
    QAction* Hilfe1;
    QAction* Update1;
    // Toolbar
    QToolBar* ToolBar1;
    controls::DbNavigator* DBNavigator1;
    QToolButton* ToolButton2;
    QToolButton* ToolButton3;
    QToolButton* ToolButton5;
    QLabel* Panel1;
    SearchBox* suche;
    // Detail frame
    QGroupBox* GroupBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    controls::DbEdit* edfirma;
    controls::DbEdit* edurl;
    controls::DbEdit* edkdnr;
    controls::DbEdit* edlogon;
    controls::DbEdit* edkennwort;
    controls::DbEdit* edemail;
    controls::DbMemo* edbemerkung;
    // Hidden plain-echo copy of the password, used only to read it for the clipboard.
    QLineEdit* edkennwort2;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    QToolButton* SpeedButton3;
    QToolButton* SpeedButton4;
    QToolButton* SpeedButton5;
    // Grid and status bar
    controls::DbGrid* DBGrid1;
    QStatusBar* StatusBar1;

public slots:
    // Each slot takes a Sender it does not use; the constructor's connections pass the widget.
    void sucheEnter(QObject* Sender);
    void sucheChange(QObject* Sender);
    void ToolButton2Click(QObject* Sender);
    void ToolButton3Click(QObject* Sender);
    void ToolButton5Click(QObject* Sender);
    void SpeedButton1Click(QObject* Sender);
    void SpeedButton2Click(QObject* Sender);
    void SpeedButton3Click(QObject* Sender);
    void SpeedButton4Click(QObject* Sender);
    void SpeedButton5Click(QObject* Sender);
    void edkennwortDblClick(QObject* Sender);
    void Update1Click(QObject* Sender);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildMenu();
    void buildToolBar();
    void buildDetailFrame();
    void buildStatusBar();
    void copyField(QLineEdit* edit, QWidget* button, const QString& copied);
    void showNote(QWidget* at, const QString& text);
    // False while a message box is open; otherwise commits pending field text and gives true.
    bool beginCommand();

    // Set by the first WindowActivate; until then each Show sizes and centres the window.
    bool m_activatedOnce = false;
    // Seconds until a copied password is taken off the clipboard; 0 or less never.
    int m_clearClipboardAfter = 0;
};

// Null before the window is built and after it is destroyed.
extern Tfmain* fmain;
