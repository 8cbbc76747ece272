/*
 * Builds the light and dark palettes and the name table from the token list, blends palettes
 * channel by channel, and resolves which palette a widget sees: a map of scope roots to palettes
 * is searched up the parent chain, falling back to the application's palette and then the dark
 * one.
 */
#include "core/vorlin_colors.h"

#include <QHash>
#include <QObject>
#include <QWidget>

#include <algorithm>

namespace vorlin {

namespace {

int lerpChannel(int from, int to, double t) {
    // Truncated like the toolkit's integer colour blend.
    return static_cast<int>(std::clamp(from + (to - from) * t, 0.0, 255.0));
}

QRgb lerpRgba(QRgb from, QRgb to, double t) {
    return qRgba(lerpChannel(qRed(from), qRed(to), t), lerpChannel(qGreen(from), qGreen(to), t),
                 lerpChannel(qBlue(from), qBlue(to), t), lerpChannel(qAlpha(from), qAlpha(to), t));
}

const VorlinColors* g_applicationTokens = nullptr;

struct Scopes {
    QHash<const QWidget*, std::optional<VorlinColors>> byRoot;
};

Scopes& scopes() {
    static Scopes instance;
    return instance;
}

void updateTree(QWidget* root) {
    root->update();
    for (QWidget* child : root->findChildren<QWidget*>())
        child->update();
}

} // namespace

const VorlinColors& VorlinColors::light() {
    static const VorlinColors palette(Values{
#define VORLIN_TOKEN_LIGHT(name, light, dark) light,
        VORLIN_COLOR_TOKENS(VORLIN_TOKEN_LIGHT)
#undef VORLIN_TOKEN_LIGHT
    });
    return palette;
}

const VorlinColors& VorlinColors::dark() {
    static const VorlinColors palette(Values{
#define VORLIN_TOKEN_DARK(name, light, dark) dark,
        VORLIN_COLOR_TOKENS(VORLIN_TOKEN_DARK)
#undef VORLIN_TOKEN_DARK
    });
    return palette;
}

const char* VorlinColors::tokenName(Token token) {
    static constexpr const char* names[] = {
#define VORLIN_TOKEN_NAME(name, light, dark) #name,
        VORLIN_COLOR_TOKENS(VORLIN_TOKEN_NAME)
#undef VORLIN_TOKEN_NAME
    };
    // A value outside the enum yields the empty name instead of reading past the table.
    return token >= 0 && token < tokenCount ? names[token] : "";
}

VorlinColors VorlinColors::lerp(const VorlinColors* other, double t) const {
    if (!other)
        return *this;
    Values values;
    for (int i = 0; i < tokenCount; ++i)
        values[i] = lerpRgba(m_values[i], other->m_values[i], t);
    return VorlinColors(values);
}

const VorlinColors& tokens(const QWidget* context) {
    const auto& byRoot = scopes().byRoot;
    // With no scope registered at all, the walk up the parents is skipped.
    if (!byRoot.isEmpty()) {
        for (const QWidget* w = context; w; w = w->parentWidget()) {
            const auto it = byRoot.constFind(w);
            if (it != byRoot.constEnd())
                return it->has_value() ? **it : VorlinColors::dark();
        }
    }
    return g_applicationTokens ? *g_applicationTokens : VorlinColors::dark();
}

void setApplicationTokens(const VorlinColors* palette) {
    static std::optional<VorlinColors> storage;
    if (palette) {
        // The palette is copied into static storage, so the caller's object need not outlive the
        // call.
        storage = *palette;
        g_applicationTokens = &*storage;
    } else {
        g_applicationTokens = nullptr;
    }
}

void setThemeScope(QWidget* root, std::optional<VorlinColors> palette) {
    if (!root)
        return;
    auto& byRoot = scopes().byRoot;
    if (!byRoot.contains(root))
        QObject::connect(root, &QObject::destroyed, [root] { scopes().byRoot.remove(root); });
    byRoot.insert(root, std::move(palette));
    // Every descendant is asked to repaint, since their painting reads the palette through
    // tokens().
    updateTree(root);
}

void clearThemeScope(QWidget* root) {
    // remove returns how many entries went, so a widget that had no scope is not repainted.
    if (root && scopes().byRoot.remove(root) > 0)
        updateTree(root);
}

} // namespace vorlin
