// The strength estimator's library, opened when a password is first rated:
// its dictionaries cost a start some milliseconds to load, and the window
// rates no password before the user asks. The program is not linked against
// it; this is its one function, handing on to the library's.
#include <zxcvbn.h>

#include "libraries/LateLibrary.h"

namespace {

const libraries::LateLibrary& libzxcvbn() {
    static const libraries::LateLibrary library(
        "libzxcvbn.so.0",
        QStringLiteral("Für die Schätzung der Kennwortstärke fehlt die Bibliothek libzxcvbn (Paket libzxcvbn0): %1"),
        QStringLiteral("Die Bibliothek libzxcvbn ist zu alt: ihr fehlt %1"));
    return library;
}

} // namespace

extern "C" double ZxcvbnMatch(const char* Passwd, const char* UserDict[], ZxcMatch_t** Info) {
    static auto* const real = libzxcvbn().function<decltype(::ZxcvbnMatch)>("ZxcvbnMatch");
    return real(Passwd, UserDict, Info);
}
