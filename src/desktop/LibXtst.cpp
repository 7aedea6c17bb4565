// The X server's XTEST client library, opened when the program first types a
// log-in into another window: a start pays nothing for it. These are its two
// functions the program uses, each handing on to the library's; the program
// is not linked against it.
#include "libraries/LateLibrary.h"

// After Qt's headers: X11's macros (Bool, None, …) would clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

const libraries::LateLibrary& libxtst() {
    static const libraries::LateLibrary library(
        "libXtst.so.6", QStringLiteral("Zum Tippen fehlt die Bibliothek libXtst (Paket libxtst6): %1"),
        QStringLiteral("Die Bibliothek libXtst ist zu alt: ihr fehlt %1"));
    return library;
}

} // namespace

extern "C" {

Bool XTestQueryExtension(Display* dpy, int* event_basep, int* error_basep, int* majorp, int* minorp) {
    static auto* const real = libxtst().function<decltype(::XTestQueryExtension)>("XTestQueryExtension");
    return real(dpy, event_basep, error_basep, majorp, minorp);
}

int XTestFakeKeyEvent(Display* dpy, unsigned int keycode, Bool is_press, unsigned long delay) {
    static auto* const real = libxtst().function<decltype(::XTestFakeKeyEvent)>("XTestFakeKeyEvent");
    return real(dpy, keycode, is_press, delay);
}

} // extern "C"
