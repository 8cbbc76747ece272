#pragma once

#include <QHashFunctions>
#include <QString>

#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

namespace vorlin {

// An optional text in the size of one QString: a null QString stands for "absent", so a present text
// is never null (a null one given as present is kept as present and empty).
class OptionalText {
public:
    using value_type = QString;

    OptionalText() noexcept = default;
    OptionalText(std::nullopt_t) noexcept {}
    OptionalText(const QString& text)
        : m_text(text) {
        keepPresent();
    }
    OptionalText(QString&& text) noexcept
        : m_text(std::move(text)) {
        keepPresent();
    }
    OptionalText(const char16_t* text)
        : OptionalText(QString::fromUtf16(text)) {}
    OptionalText(QLatin1StringView text)
        : OptionalText(QString(text)) {}
    OptionalText(const std::optional<QString>& text) {
        if (text)
            *this = *text;
    }
    OptionalText(std::optional<QString>&& text) noexcept {
        if (text)
            *this = std::move(*text);
    }

    bool has_value() const noexcept { return !m_text.isNull(); }
    explicit operator bool() const noexcept { return has_value(); }

    const QString& operator*() const& noexcept { return m_text; }
    QString operator*() && noexcept { return std::move(m_text); }
    const QString* operator->() const noexcept { return &m_text; }

    const QString& value() const& {
        if (!has_value())
            throw std::bad_optional_access();
        return m_text;
    }
    QString value_or(const QString& fallback) const { return has_value() ? m_text : fallback; }

    template <typename... Args> const QString& emplace(Args&&... args) {
        *this = QString(std::forward<Args>(args)...);
        return m_text;
    }
    void reset() noexcept { m_text = QString(); }

    operator std::optional<QString>() const {
        if (has_value())
            return m_text;
        return std::nullopt;
    }

    friend bool operator==(const OptionalText& a, const OptionalText& b) {
        return a.has_value() == b.has_value() && a.m_text == b.m_text;
    }
    friend bool operator==(const OptionalText& a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend bool operator==(const OptionalText& a, const std::optional<QString>& b) {
        return a.has_value() == b.has_value() && (!b || a.m_text == *b);
    }
    // Like std::optional: a text of any kind QString compares with, never equal to an absent one.
    template <typename U>
    requires(!std::is_same_v<U, OptionalText> && !std::is_same_v<U, std::nullopt_t> &&
             !std::is_same_v<U, std::optional<QString>> &&
             requires(const QString& s, const U& u) {
                 { s == u } -> std::convertible_to<bool>;
             }) friend bool
    operator==(const OptionalText& a, const U& b) {
        return a.has_value() && a.m_text == b;
    }

private:
    QString m_text;

    void keepPresent() {
        if (m_text.isNull())
            m_text = QStringLiteral("");
    }
};

// Absent and "" hash apart, as they compare apart.
inline size_t qHash(const OptionalText& text, size_t seed = 0) {
    return text ? qHashMulti(seed, true, *text) : qHashMulti(seed, false);
}

} // namespace vorlin
