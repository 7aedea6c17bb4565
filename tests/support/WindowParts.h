/*
 * Looks up the main window's widgets and actions by object name, so tests depend on the names in
 * objectNames rather than on Tfmain's members. Each accessor passes the window through objectOf,
 * which takes a plain QObject pointer or a unique_ptr such as WindowFixture::window. It then calls
 * find with the matching name. find ends the whole test program with a message on standard error
 * when no descendant of that type and name exists, so a renamed or retyped part fails loudly
 * instead of yielding a null pointer.
 */
#pragma once

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "controls/DbEdit.h"
#include "controls/DbGrid.h"
#include "controls/DbMemo.h"
#include "controls/DbNavigator.h"
#include "window/ObjectNames.h"
#include "window/SearchBox.h"
#include "window/Tfmain.h"

// The window's parts as a test finds them: by their object names, as any
// tool that looks at the window would.
namespace parts {

// The raw-pointer overload passes the window through unchanged; the template below unwraps a
// unique_ptr, so callers can pass either without calling get().
inline const QObject* objectOf(const QObject* window) { return window; }
template <class W> const QObject* objectOf(const std::unique_ptr<W>& window) { return window.get(); }

// findChild searches all descendants, not only direct children, and matches both the type T and
// this exact object name.
template <class T> T* find(const QObject* window, const char* name) {
    T* part = window->findChild<T*>(QLatin1String(name));
    // Aborting rather than returning null stops the run at once with the missing name printed,
    // instead of a crash later on a null dereference far from the cause.
    if (!part) {
        std::fprintf(stderr, "the window has no part named %s\n", name);
        std::abort();
    }
    return part;
}

// The menus are looked up as QAction objects, not QMenu, so the name has to be on an action
// somewhere under the window.
template <class W> QAction* fileMenu(const W& w) { return find<QAction>(objectOf(w), objectNames::fileMenu); }
template <class W> QAction* searchAllAction(const W& w) {
    return find<QAction>(objectOf(w), objectNames::searchAllAction);
}
template <class W> QAction* deletedEntriesAction(const W& w) {
    return find<QAction>(objectOf(w), objectNames::deletedEntriesAction);
}
template <class W> QAction* refreshAction(const W& w) { return find<QAction>(objectOf(w), objectNames::refreshAction); }
template <class W> QAction* quitAction(const W& w) { return find<QAction>(objectOf(w), objectNames::quitAction); }
template <class W> QAction* helpMenu(const W& w) { return find<QAction>(objectOf(w), objectNames::helpMenu); }
template <class W> QAction* infoAction(const W& w) { return find<QAction>(objectOf(w), objectNames::infoAction); }
template <class W> QAction* generateAction(const W& w) {
    return find<QAction>(objectOf(w), objectNames::generateAction);
}
template <class W> QToolBar* toolBar(const W& w) { return find<QToolBar>(objectOf(w), objectNames::toolBar); }
template <class W> controls::DbNavigator* navigator(const W& w) {
    return find<controls::DbNavigator>(objectOf(w), objectNames::navigator);
}
// New, delete and save are looked up as QToolButton; a widget of another type under the same name
// does not match and aborts the run.
template <class W> QToolButton* newButton(const W& w) { return find<QToolButton>(objectOf(w), objectNames::newButton); }
template <class W> QToolButton* deleteButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::deleteButton);
}
template <class W> QToolButton* saveButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::saveButton);
}
template <class W> QLabel* searchCaption(const W& w) { return find<QLabel>(objectOf(w), objectNames::searchCaption); }
// SearchBox is the project's own class; findChild casts with qobject_cast, which needs that class
// to carry Q_OBJECT.
template <class W> SearchBox* suche(const W& w) { return find<SearchBox>(objectOf(w), objectNames::suche); }
template <class W> QGroupBox* detailFrame(const W& w) { return find<QGroupBox>(objectOf(w), objectNames::detailFrame); }
template <class W> QLabel* firmaLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::firmaLabel); }
template <class W> QLabel* urlLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::urlLabel); }
template <class W> QLabel* kdnrLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::kdnrLabel); }
template <class W> QLabel* logonLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::logonLabel); }
template <class W> QLabel* kennwortLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::kennwortLabel); }
template <class W> QLabel* emailLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::emailLabel); }
template <class W> QLabel* bemerkungLabel(const W& w) { return find<QLabel>(objectOf(w), objectNames::bemerkungLabel); }
// The single-line fields are DbEdit controls; only edbemerkung below is a DbMemo.
template <class W> controls::DbEdit* edfirma(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edfirma);
}
template <class W> controls::DbEdit* edurl(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edurl);
}
template <class W> controls::DbEdit* edkdnr(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edkdnr);
}
template <class W> controls::DbEdit* edlogon(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edlogon);
}
template <class W> controls::DbEdit* edkennwort(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edkennwort);
}
template <class W> controls::DbEdit* edemail(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edemail);
}
template <class W> controls::DbMemo* edbemerkung(const W& w) {
    return find<controls::DbMemo>(objectOf(w), objectNames::edbemerkung);
}
// hiddenKennwort is looked up as a plain QLineEdit, unlike the data-bound edits around it.
template <class W> QLineEdit* hiddenKennwort(const W& w) {
    return find<QLineEdit>(objectOf(w), objectNames::hiddenKennwort);
}
template <class W> QToolButton* browserButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::browserButton);
}
template <class W> QToolButton* copyLogonButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::copyLogonButton);
}
template <class W> QToolButton* copyPasswordButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::copyPasswordButton);
}
template <class W> QToolButton* copyKdnrButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::copyKdnrButton);
}
template <class W> controls::DbEdit* edeinmalcode(const W& w) {
    return find<controls::DbEdit>(objectOf(w), objectNames::edeinmalcode);
}
template <class W> OneTimeCodeDisplay* codeDisplay(const W& w) {
    return find<OneTimeCodeDisplay>(objectOf(w), objectNames::codeDisplay);
}
template <class W> QToolButton* copyCodeButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::copyCodeButton);
}
template <class W> QToolButton* copyEmailButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::copyEmailButton);
}
template <class W> QToolButton* historyButton(const W& w) {
    return find<QToolButton>(objectOf(w), objectNames::historyButton);
}
// statusLine expects the status bar itself to carry its object name.
template <class W> controls::DbGrid* grid(const W& w) { return find<controls::DbGrid>(objectOf(w), objectNames::grid); }
template <class W> QStatusBar* statusLine(const W& w) { return find<QStatusBar>(objectOf(w), objectNames::statusLine); }
// databaseState is found anywhere under the window, including inside the status bar, because the
// search is recursive.
template <class W> QLabel* databaseState(const W& w) { return find<QLabel>(objectOf(w), objectNames::databaseState); }

} // namespace parts
