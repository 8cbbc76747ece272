/*
 * Root widget that shows the router's page widget in a margin-free vertical layout and moves the
 * theme animator toward the light or dark palette. The constructor jumps straight to the palette
 * of the system appearance. Each rebuild reads the router and the stored theme mode through watch,
 * so a change to either runs rebuild again, and then animates toward the mode's palette. A change
 * in system appearance re-runs applyThemeMode, which only alters the result while the mode is
 * System.
 */
#include "vorlin_app.h"

#include "app/app_router.h"
#include "app/auth_link_prompts.h"
#include "core/system_appearance.h"
#include "core/theme_animator.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"

#include <QLocale>
#include <QVBoxLayout>

namespace vorlin {

VorlinApp::VorlinApp(QWidget* parent)
    : ConsumerWidget(parent)
    , m_appearance(new SystemAppearance(this))
    , m_animator(new ThemeAnimator(this)) {
    setObjectName(QStringLiteral("vorlinApp"));
    // Number and date formatting of every default-constructed QLocale follows US English from here
    // on, whatever the machine's locale is.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    connect(m_appearance, &SystemAppearance::changed, this, [this] { applyThemeMode(); });
    // The first frames show the system's appearance; the stored mode follows once it has been read.
    m_animator->jumpTo(m_appearance->isDark() ? VorlinColors::dark() : VorlinColors::light());
}

VorlinApp::~VorlinApp() = default;

bool VorlinApp::isDark() const {
    switch (m_mode) {
    case ThemeMode::Light:
        return false;
    case ThemeMode::Dark:
        return true;
    case ThemeMode::System:
        break;
    }
    return m_appearance->isDark();
}

void VorlinApp::rebuild() {
    const auto router = watch(routerProvider);
    // The router widget is added only when it differs from the one already shown, so a rebuild
    // with the same router adds nothing. The link prompts are made once, with the first router.
    if (QWidget* routerWidget = router->widget(); routerWidget != m_routerWidget) {
        m_routerWidget = routerWidget;
        layout()->addWidget(routerWidget);
        if (!m_linkPrompts)
            m_linkPrompts =
                new AuthLinkPrompts(this, router.get(), read(authServiceProvider), processBackendClient());
    }
    m_mode = watch(themeModeProvider);
    applyThemeMode();
    if (QWidget* w = window(); w && w != this)
        w->setWindowTitle(QStringLiteral("Vorlin"));
}

void VorlinApp::applyThemeMode() {
    m_animator->animateTo(isDark() ? VorlinColors::dark() : VorlinColors::light());
}

} // namespace vorlin
