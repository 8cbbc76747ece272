#pragma once

#include <QString>

#include <mutex>

namespace vorlin {

// A shared library opened on its first use rather than when the program starts: a library that only
// some screens need costs the start-up nothing.
class LazyLibrary {
public:
    // `soname` is the library's runtime name, as its package installs it ("libzip.so.4").
    explicit LazyLibrary(const char* soname);
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // The address of `symbol`; throws std::runtime_error naming the library when it or the symbol is
    // missing.
    void* resolve(const char* symbol);

    template <typename F> F function(const char* symbol) { return reinterpret_cast<F>(resolve(symbol)); }

private:
    const char* m_soname;
    std::once_flag m_opened;
    void* m_handle = nullptr;
    QString m_error;
};

// The functions of `Functions` (a struct of a `LazyLibrary& library` member followed by
// VORLIN_LAZY_FUNCTION members), bound once from the library named `soname`.
template <typename Functions> const Functions& lazyFunctions(const char* soname) {
    static LazyLibrary library(soname);
    static const Functions functions{library};
    return functions;
}

} // namespace vorlin

// Declares a member named after a function of the library, bound through `library` (a LazyLibrary&
// in scope) when the holder is made.
#define VORLIN_LAZY_FUNCTION(name) decltype(&::name) name = library.function<decltype(&::name)>(#name)
