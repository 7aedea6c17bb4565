#include "libraries/LateLibrary.h"

#include <dlfcn.h>
#include <stdexcept>

namespace libraries {

namespace {

int lookupFlag(LateLibrary::Lookup lookup) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer must see every allocation, so it refuses libraries that look in their own first.
    (void)lookup;
    return 0;
#else
    return lookup == LateLibrary::Lookup::OwnFirst ? RTLD_DEEPBIND : 0;
#endif
}

} // namespace

LateLibrary::LateLibrary(const char* soname, QString missing, QString tooOld, Failure report, Lookup lookup)
    : m_tooOld(std::move(tooOld)), m_report(report) {
    // Found by the loader's own search alone: the programs have no RPATH, so no folder of a user's can stand in.
    m_handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL | lookupFlag(lookup));
    if (!m_handle)
        fail(missing.arg(QString::fromLocal8Bit(dlerror())));
}

void* LateLibrary::symbol(const char* name) const {
    void* found = dlsym(m_handle, name);
    if (!found)
        fail(m_tooOld.arg(QLatin1String(name)));
    return found;
}

void LateLibrary::fail(const QString& message) const {
    if (m_report)
        m_report(message);
    throw std::runtime_error(message.toStdString()); // no report, or one that did not throw itself
}

} // namespace libraries
