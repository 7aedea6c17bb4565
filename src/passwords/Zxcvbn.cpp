// The strength estimator's library, opened when a password is first rated:
// its dictionaries cost a start some milliseconds to load, and the window
// rates no password before the user asks. The program is not linked against
// it; this is its one function, handing on to the library's.
#include <QString>
#include <dlfcn.h>
#include <stdexcept>
#include <zxcvbn.h>

namespace {

using Match = decltype(ZxcvbnMatch);

Match* realMatch() {
    static Match* const found = [] {
        void* library = dlopen("libzxcvbn.so.0", RTLD_NOW | RTLD_LOCAL);
        void* function = library ? dlsym(library, "ZxcvbnMatch") : nullptr;
        if (!function)
            throw std::runtime_error(QStringLiteral("Für die Schätzung der Kennwortstärke fehlt die Bibliothek "
                                                    "libzxcvbn (Paket libzxcvbn0): %1")
                                         .arg(QString::fromLocal8Bit(dlerror()))
                                         .toStdString());
        return reinterpret_cast<Match*>(function);
    }();
    return found;
}

} // namespace

extern "C" double ZxcvbnMatch(const char* Passwd, const char* UserDict[], ZxcMatch_t** Info) {
    return realMatch()(Passwd, UserDict, Info);
}
