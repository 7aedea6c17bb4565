/*
 * Holds the object names of the main window's parts as constants, so code can name each part by
 * its role while the widgets keep the design's names.
 */
#pragma once

// The designer's names of the window's parts. They stay the widgets' object
// names, which settings, tests and accessibility tools look up; the code
// calls each part by its role.
namespace objectNames {

// The numbers in these values say nothing of the part; the constant's name tells its role.
inline constexpr char fileMenu[] = "Datei1";
inline constexpr char quitAction[] = "Beenden1";
inline constexpr char helpMenu[] = "Hilfe1";
inline constexpr char infoAction[] = "Update1";
inline constexpr char toolBar[] = "ToolBar1";
inline constexpr char navigator[] = "DBNavigator1";
// Separators draw from the same ToolButton numbering as the buttons between them.
inline constexpr char navigatorSeparator[] = "ToolButton1";
inline constexpr char newButton[] = "ToolButton2";
inline constexpr char deleteButton[] = "ToolButton3";
inline constexpr char commandSeparator[] = "ToolButton4";
inline constexpr char saveButton[] = "ToolButton5";
inline constexpr char searchCaption[] = "Panel1";
inline constexpr char detailFrame[] = "GroupBox1";
inline constexpr char firmaLabel[] = "Label1";
inline constexpr char urlLabel[] = "Label2";
inline constexpr char kdnrLabel[] = "Label3";
inline constexpr char logonLabel[] = "Label4";
inline constexpr char kennwortLabel[] = "Label5";
inline constexpr char emailLabel[] = "Label6";
inline constexpr char bemerkungLabel[] = "Label7";
// Edit fields carry lower-case names of their own rather than numbered ones, and each constant
// keeps that spelling.
inline constexpr char edfirma[] = "edfirma";
inline constexpr char edurl[] = "edurl";
inline constexpr char edkdnr[] = "edkdnr";
inline constexpr char edlogon[] = "edlogon";
inline constexpr char edkennwort[] = "edkennwort";
inline constexpr char edemail[] = "edemail";
inline constexpr char edbemerkung[] = "edbemerkung";
inline constexpr char suche[] = "suche";
// This is a second password field with a name of its own, apart from edkennwort.
inline constexpr char hiddenKennwort[] = "edkennwort2";
inline constexpr char browserButton[] = "SpeedButton1";
inline constexpr char copyLogonButton[] = "SpeedButton2";
inline constexpr char copyPasswordButton[] = "SpeedButton3";
inline constexpr char copyKdnrButton[] = "SpeedButton4";
inline constexpr char copyEmailButton[] = "SpeedButton5";
inline constexpr char grid[] = "DBGrid1";
inline constexpr char statusLine[] = "StatusBar1";
inline constexpr char statusPanel1[] = "StatusPanel1";
inline constexpr char statusPanel2[] = "StatusPanel2";

// Parts the design did not have, named for their role.
inline constexpr char searchAllAction[] = "searchAllAction";
inline constexpr char passwordReportAction[] = "passwordReportAction";
inline constexpr char deletedEntriesAction[] = "deletedEntriesAction";
inline constexpr char refreshAction[] = "refreshAction";
inline constexpr char letInAction[] = "letInAction";
// This value differs from its constant's name, so a lookup by name must use the value.
inline constexpr char generateAction[] = "generatePassword";
inline constexpr char historyButton[] = "historyButton";
inline constexpr char databaseState[] = "databaseState";
inline constexpr char einmalcodeLabel[] = "einmalcodeLabel";
inline constexpr char edeinmalcode[] = "edeinmalcode";
// This value, too, differs from its constant's name.
inline constexpr char codeDisplay[] = "einmalcodeAnzeige";
inline constexpr char copyCodeButton[] = "copyCodeButton";
inline constexpr char loginButton[] = "loginButton";

} // namespace objectNames
