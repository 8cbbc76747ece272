#pragma once

#include <state/state.h>

#include <QCoro/QCoroTask>
#include <QString>

namespace vorlin {

enum class ThemeMode { System, Light, Dark };

QString themeModeName(ThemeMode mode);

// The theme mode, stored as "system", "light" or "dark" under "theme_mode" in the preferences store.
class ThemeModeNotifier : public kit::state::Notifier<ThemeMode> {
public:
    static inline const QString preferenceKey = QStringLiteral("theme_mode");

    ThemeMode build(kit::state::Ref& ref) override;
    // Takes effect at once; the write to the store follows, and its failure reaches the caller.
    QCoro::Task<void> setMode(ThemeMode mode);

private:
    QCoro::Task<void> load();
    bool m_chosen = false; // a mode set before the stored one was read wins over it
    bool m_loaded = false; // the stored mode has been read (or could not be)
};

extern const kit::state::NotifierProvider<ThemeModeNotifier> themeModeProvider;

} // namespace vorlin
