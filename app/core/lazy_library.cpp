/*
 * Opens the library under call_once on the first resolve and keeps any dlopen error to repeat in
 * each later failure. It looks up symbols anew on every call.
 */
#include "core/lazy_library.h"

#include <dlfcn.h>

#include <stdexcept>

namespace vorlin {

LazyLibrary::LazyLibrary(const char* soname)
    : m_soname(soname) {}

void* LazyLibrary::resolve(const char* symbol) {
    std::call_once(m_opened, [this] {
        m_handle = dlopen(m_soname, RTLD_LAZY | RTLD_LOCAL);
        if (!m_handle)
            m_error = QString::fromLocal8Bit(dlerror());
    });
    if (!m_handle)
        throw std::runtime_error(
            QStringLiteral("%1 is not available: %2").arg(QLatin1String(m_soname), m_error).toStdString());
    // Clears any earlier error state before dlsym.
    dlerror();
    void* address = dlsym(m_handle, symbol);
    if (!address)
        throw std::runtime_error(
            QStringLiteral("%1 has no %2").arg(QLatin1String(m_soname), QLatin1String(symbol)).toStdString());
    return address;
}

} // namespace vorlin
