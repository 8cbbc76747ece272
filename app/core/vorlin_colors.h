/*
 * Lists every design colour once, by name with its light and dark ARGB values, and expands that
 * list into the Token enum, one QColor getter per token and, in the implementation, the two
 * palettes and the name table, so indices, getters and values always line up. A VorlinColors is a
 * fixed array of 43 packed colours indexed by Token; lerp blends two of them and the defaulted
 * equality compares them value by value. The free functions choose the palette that applies to a
 * widget: a theme scope set on an ancestor, otherwise the application's palette, otherwise the
 * dark one.
 */
#pragma once

#include <QColor>
#include <QRgb>

#include <array>
#include <optional>

// Only pointers to QWidget are used here, so a forward declaration is enough.
class QWidget;

namespace vorlin {

// name, light, dark (ARGB)
#define VORLIN_COLOR_TOKENS(X)                                                                               \
    X(canvas, 0xFFF7F7F5, 0xFF0E0F12)                                                                        \
    X(surface, 0xFFFFFFFF, 0xFF14151A)                                                                       \
    X(raised, 0xFFF2F2EF, 0xFF1B1D24)                                                                        \
    X(sunken, 0xFFE9E9E5, 0xFF2C2F38)                                                                        \
    X(hover, 0x0A14151A, 0x0AE7E7EA)                                                                         \
    X(pressed, 0x1414151A, 0x14E7E7EA)                                                                       \
    X(ink, 0xFF14151A, 0xFFE7E7EA)                                                                           \
    X(ink2, 0xFF3A3B42, 0xFFBCBCC4)                                                                          \
    X(ink3, 0xFF54555C, 0xFFABABB2)                                                                          \
    X(muted, 0xFF6B6B73, 0xFF9A9AA3)                                                                         \
    X(faint, 0xFF94949C, 0xFF6B6B73)                                                                         \
    X(disabled, 0xFFBDBDC4, 0xFF4A4D57)                                                                      \
    X(lineFaint, 0x0F14151A, 0x0FE7E7EA)                                                                     \
    X(line, 0x1A14151A, 0x1AE7E7EA)                                                                          \
    X(lineStrong, 0x2E14151A, 0x2EE7E7EA)                                                                    \
    X(accentLight, 0xFF8B6FF5, 0xFFC4B5FD)                                                                   \
    X(accent, 0xFF6D4FE0, 0xFFA78BFA)                                                                        \
    X(accentHover, 0xFF5B3FCC, 0xFF8B6FF5)                                                                   \
    X(accentDeep, 0xFF4A30B0, 0xFF6D4FE0)                                                                    \
    X(accentTint, 0x1A6D4FE0, 0x21A78BFA)                                                                    \
    X(accentTintStrong, 0x2E6D4FE0, 0x38A78BFA)                                                              \
    X(onAccent, 0xFFFFFFFF, 0xFF14151A)                                                                      \
    X(ring, 0x736D4FE0, 0x8CA78BFA)                                                                          \
    X(statusNeutral, 0xFF6B6B73, 0xFF7C7F8C)                                                                 \
    X(statusBlue, 0xFF2F6EDB, 0xFF6BA6FF)                                                                    \
    X(statusAmber, 0xFFB98A1F, 0xFFE8C97A)                                                                   \
    X(statusGreen, 0xFF2F7A4F, 0xFF6EE7B7)                                                                   \
    X(statusRed, 0xFFC04A3F, 0xFFF87171)                                                                     \
    X(statusMuted, 0xFFBDBDC4, 0xFF4A4D57)                                                                   \
    X(statusNeutralTint, 0x1F6B6B73, 0x2E7C7F8C)                                                             \
    X(statusBlueTint, 0x1A2F6EDB, 0x296BA6FF)                                                                \
    X(statusAmberTint, 0x1FB98A1F, 0x29E8C97A)                                                               \
    X(statusGreenTint, 0x1A2F7A4F, 0x246EE7B7)                                                               \
    X(statusRedTint, 0x1AC04A3F, 0x24F87171)                                                                 \
    X(statusMutedTint, 0x0F14151A, 0x2E4A4D57)                                                               \
    X(success, 0xFF2F7A4F, 0xFF6EE7B7)                                                                       \
    X(successBg, 0x1A2F7A4F, 0x246EE7B7)                                                                     \
    X(warning, 0xFFB98A1F, 0xFFE8C97A)                                                                       \
    X(warningBg, 0x1FB98A1F, 0x29E8C97A)                                                                     \
    X(danger, 0xFFC04A3F, 0xFFF87171)                                                                        \
    X(dangerBg, 0x1AC04A3F, 0x24F87171)                                                                      \
    X(info, 0xFF2F6EDB, 0xFF6BA6FF)                                                                          \
    X(infoBg, 0x1A2F6EDB, 0x296BA6FF)

// The application's design tokens: forty-three colours, as a light and a dark palette.
class VorlinColors {
public:
    // Enumerators follow the table's order, from canvasToken at 0 to infoBgToken at 42, and
    // tokenCount after them is 43, the size of the value array.
    enum Token {
// The Token suffix keeps each enumerator apart from the getter that bears the token's plain name.
#define VORLIN_TOKEN_ENUM(name, light, dark) name##Token,
        VORLIN_COLOR_TOKENS(VORLIN_TOKEN_ENUM)
#undef VORLIN_TOKEN_ENUM
            tokenCount
    };

    // Built once, on first call, from the table's light column.
    static const VorlinColors& light();
    // Built once from the dark column; it is also the fallback wherever no palette applies.
    static const VorlinColors& dark();

// Each getter unpacks its stored value with alpha included: hover in the light palette has alpha
// 0x0A, so it is nearly transparent and blends over whatever lies under it.
#define VORLIN_TOKEN_GETTER(name, light, dark)                                                               \
    QColor name() const {                                                                                    \
        return QColor::fromRgba(m_values[name##Token]);                                                      \
    }
    // Expands to one inline getter per token, 43 in all.
    VORLIN_COLOR_TOKENS(VORLIN_TOKEN_GETTER)
#undef VORLIN_TOKEN_GETTER

    QRgb rgba(Token token) const {
        // No range check: the token must lie in 0 to tokenCount - 1, unlike tokenName, which
        // accepts any value.
        return m_values[token];
    }
    QColor color(Token token) const {
        // Same precondition as rgba.
        return QColor::fromRgba(m_values[token]);
    }
    // The token's name as written in the table, such as "accentTint" for accentTintToken.
    static const char* tokenName(Token token);

    // Channel-wise blend towards `other` at `t` (0 gives this palette, 1 the other), clamped to each
    // channel's range. Without another palette the result is this one unchanged.
    VorlinColors lerp(const VorlinColors* other, double t) const;

    // Compares all 43 values; the theme animator uses it to skip applying a palette that is
    // already shown.
    bool operator==(const VorlinColors&) const = default;

private:
    using Values = std::array<QRgb, tokenCount>;
    // Private, so palettes come only from light(), dark(), lerp or a copy, and every value traces
    // back to the table or a blend of it.
    explicit constexpr VorlinColors(const Values& values)
        : m_values(values) {}

    // Packed ARGB values, indexed by Token.
    Values m_values;
};

// The palette of the theme that applies at `context`: the nearest theme scope above it, else the
// application's theme. A theme that carries no palette yields the dark one. Never allocates.
const VorlinColors& tokens(const QWidget* context = nullptr);

// Sets the palette of the application's theme; none means the theme carries no palette.
void setApplicationTokens(const VorlinColors* palette);

// Gives the widgets under `root` a theme of their own, with `palette` or without any palette; the scope
// ends with `root` or with clearThemeScope.
void setThemeScope(QWidget* root, std::optional<VorlinColors> palette);
// Removes the scope set on root; its widgets then resolve through any scope further up, else
// through the application's palette.
void clearThemeScope(QWidget* root);

} // namespace vorlin
