#pragma once

#include "providers/theme_mode_provider.h"

#include <state/consumer.h>

namespace vorlin {

class AuthLinkPrompts;
class SystemAppearance;
class ThemeAnimator;

// The root of the application: the router's pages under the light or dark theme of the chosen mode.
class VorlinApp : public kit::state::ConsumerWidget {
    Q_OBJECT
public:
    static constexpr int themeAnimationMs = 200;

    explicit VorlinApp(QWidget* parent = nullptr);
    ~VorlinApp() override;

    // Dark when the mode says so, or for the system mode when the system appearance is dark.
    bool isDark() const;

protected:
    void rebuild() override;

private:
    void applyThemeMode();

    SystemAppearance* m_appearance;
    ThemeAnimator* m_animator;
    QWidget* m_routerWidget = nullptr;
    AuthLinkPrompts* m_linkPrompts = nullptr;
    ThemeMode m_mode = ThemeMode::System;
};

} // namespace vorlin
