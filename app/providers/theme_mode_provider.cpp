#include "theme_mode_provider.h"

#include <async/async.h>
#include <platform/platform.h>

#include <QCoreApplication>
#include <QTimer>

namespace vorlin {

QString themeModeName(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        break;
    }
    return QStringLiteral("system");
}

ThemeMode ThemeModeNotifier::build(kit::state::Ref&) {
    // Read after this build has finished, so that even a store that answers at once sets a built state.
    std::weak_ptr<kit::state::NotifierBase> weak = weak_from_this();
    QTimer::singleShot(0, qApp, [weak] {
        if (auto self = std::static_pointer_cast<ThemeModeNotifier>(weak.lock()))
            kit::async::runDetached(self->load(), QStringLiteral("Reading the theme mode"));
    });
    return ThemeMode::System;
}

QCoro::Task<void> ThemeModeNotifier::load() {
    auto self = shared_from_this();
    std::optional<QVariant> stored;
    try {
        stored = co_await kit::platform::Platform::instance().preferences().value(preferenceKey);
    } catch (...) {
        m_loaded = true;
        co_return; // stays system
    }
    m_loaded = true;
    if (!mounted() || m_chosen)
        co_return;
    const QString text = stored ? stored->toString() : QString();
    const ThemeMode mode = text == QLatin1String("light")  ? ThemeMode::Light
                           : text == QLatin1String("dark") ? ThemeMode::Dark
                                                           : ThemeMode::System;
    if (mode != state())
        setState(mode);
}

QCoro::Task<void> ThemeModeNotifier::setMode(ThemeMode mode) {
    auto self = shared_from_this();
    m_chosen = true;
    // Before the stored mode was read, the shown one may differ from it: the choice is written anyway.
    if (mode == state() && m_loaded)
        co_return;
    if (mode != state())
        setState(mode);
    co_await kit::platform::Platform::instance().preferences().setValue(preferenceKey, themeModeName(mode));
}

const kit::state::NotifierProvider<ThemeModeNotifier> themeModeProvider{{.name = "themeMode"}};

} // namespace vorlin
