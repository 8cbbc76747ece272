#pragma once

#include <ui/error_text.h>

#include <QString>

#include <concepts>
#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kit::state {

// The state of an asynchronous provider: loading, data or error. While a provider that held data fetches
// again after an invalidation, the state is loading *and* keeps the previous data (`isRefreshing()`).
template <class T> class AsyncValue {
public:
    using ValueType = T;

    // Loading.
    AsyncValue() = default;

    static AsyncValue loading() { return AsyncValue(); }
    static AsyncValue data(T value) {
        AsyncValue v;
        v.m_loading = false;
        v.m_value.emplace(std::move(value));
        return v;
    }
    // Loading again, with the previous data still shown.
    static AsyncValue refreshing(T previous) {
        AsyncValue v;
        v.m_value.emplace(std::move(previous));
        return v;
    }
    static AsyncValue fromError(std::exception_ptr error) {
        AsyncValue v;
        v.m_loading = false;
        v.m_error = std::move(error);
        return v;
    }
    template <class E>
    requires std::derived_from<E, std::exception>
    static AsyncValue fromError(E error) { return fromError(std::make_exception_ptr(std::move(error))); }

    // True while a fetch runs, refreshing included.
    bool isLoading() const { return m_loading; }
    bool hasValue() const { return m_value.has_value(); }
    bool hasError() const { return m_error != nullptr; }
    bool isRefreshing() const { return m_loading && m_value.has_value(); }

    // The data, or the previous data while refreshing. Throws the error in the error state and
    // std::logic_error while loading without data.
    const T& value() const {
        if (m_value)
            return *m_value;
        if (m_error)
            std::rethrow_exception(m_error);
        throw std::logic_error("AsyncValue has no value yet");
    }
    T valueOr(T fallback) const { return m_value ? *m_value : std::move(fallback); }
    const T* valuePtr() const { return m_value ? &*m_value : nullptr; }

    std::exception_ptr error() const { return m_error; }
    // The error's text (kit::ui::errorText); empty when there is no error.
    QString errorText() const { return kit::ui::errorText(m_error); }

private:
    std::optional<T> m_value;
    std::exception_ptr m_error;
    bool m_loading = true;
};

template <class V> struct IsAsyncValue : std::false_type {};
template <class T> struct IsAsyncValue<AsyncValue<T>> : std::true_type {};

} // namespace kit::state
