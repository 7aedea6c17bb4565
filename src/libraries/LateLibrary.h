#pragma once

#include <QString>

namespace libraries {

// A shared library the program is not linked against, opened by its soname
// when it is first made: a start that needs none of its functions pays
// nothing for it or for the libraries it pulls in. Made once, in a function's
// static, so a library that is missing is tried again at the next use.
class LateLibrary {
public:
    // Reports a missing library or function by throwing the exception of the caller's room; without one,
    // the message comes as a std::runtime_error.
    using Failure = void (*)(const QString& message);

    // Where the library and the ones it pulls in look for the functions they call.
    enum class Lookup {
        Program, // the program's libraries first, as if linked
        // Their own first: a start that loads a large library pays a few steps for each of its
        // thousands of functions instead of a walk through every library of the window; and another
        // copy of a function of the same name elsewhere in the process cannot stand in.
        OwnFirst,
    };

    // `missing` gets the loader's reason as %1, `tooOld` the missing function's name.
    LateLibrary(const char* soname, QString missing, QString tooOld, Failure report = nullptr,
                Lookup lookup = Lookup::Program);

    // The library's function of that name and type; the caller keeps it.
    template <class F> F* function(const char* name) const { return reinterpret_cast<F*>(symbol(name)); }

private:
    void* symbol(const char* name) const;
    [[noreturn]] void fail(const QString& message) const;

    QString m_tooOld;
    Failure m_report;
    void* m_handle = nullptr;
};

} // namespace libraries
