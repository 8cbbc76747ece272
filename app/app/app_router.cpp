/*
 * Builds the application's routing: a few top-level sign-in pages plus one shell route whose pages
 * share an AppShell frame, all behind a global redirect that checks whether the process backend
 * client holds a session. routerProvider turns that table into a single Router. It seeds the
 * router with the start location and host widget read from their own providers. It also makes the
 * router evaluate its redirect again on every change of authStateProvider, by raising a
 * RouterRefreshCounter the router listens to.
 */
#include "app_router.h"

#include "app/app_shell.h"
#include "providers/auth_providers.h"
#include "screens/actions/actions_list_screen.h"
#include "screens/analytics/analytics_screen.h"
#include "screens/applications/applications_list_screen.h"
#include "screens/auth/login_screen.h"
#include "screens/auth/profile_setup_screen.h"
#include "screens/auth/signup_screen.h"
#include "screens/companies/companies_list_screen.h"
#include "screens/companies/company_detail_screen.h"
#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contacts_list_screen.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/interviews/interviews_list_screen.h"
#include "screens/offers/offers_list_screen.h"
#include "screens/profile/profile_screen.h"
#include "screens/profile/resume_import_screen.h"
#include "screens/resume_builder/resume_builder_screen.h"
#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"
#include "screens/settings/anthropic_settings_screen.h"
#include "screens/settings/delete_account_screen.h"
#include "screens/settings/notification_settings_screen.h"
#include "screens/settings/settings_screen.h"
#include "widgets/unsaved_work_guard.h"

namespace vorlin {

using kit::routing::Route;
using kit::routing::RouterState;
using kit::routing::ShellRoute;

// Traced cases: signed out on "/companies/7" gives "/login"; signed out on "/signup" gives
// nothing, so the page stays; signed in on "/login" gives "/dashboard"; signed in on "/signup" or
// "/profile-setup" also gives nothing.
std::optional<QString> redirectRule(bool signedIn, const QString& matchedPath) {
    // Exact string equality against the matched location, so only these three paths count as
    // sign-in pages.
    const bool signInPage = matchedPath == QLatin1String("/login") ||
                            matchedPath == QLatin1String("/signup") ||
                            matchedPath == QLatin1String("/profile-setup");
    if (!signedIn && !signInPage)
        return QStringLiteral("/login");
    // Only "/login" is closed to a signed-in user. "/profile-setup" must stay reachable with a
    // session, because AuthLinkPrompts sends newly signed-up users there.
    if (signedIn && matchedPath == QLatin1String("/login"))
        return QStringLiteral("/dashboard");
    return std::nullopt;
}

namespace {

// Having no backend client counts as signed out, so every page except the three sign-in pages then
// redirects to "/login".
bool signedIn() {
    auto* client = processBackendClient();
    return client && client->currentSession().has_value();
}

} // namespace

kit::routing::RouterConfig routerConfig() {
    // Every signed-in page sits under this one ShellRoute, so they all share a single AppShell.
    // That shell receives the navigator widget the router shows these pages in.
    ShellRoute shell{
        .builder = [](QWidget* navigator, const RouterState&) -> kit::routing::ShellWidget* {
            return new AppShell(navigator);
        },
        .routes = {
            Route{.path = QStringLiteral("/dashboard"),
                  .builder = [](const RouterState&) -> QWidget* { return new DashboardScreen; }},
            Route{.path = QStringLiteral("/companies"),
                  .builder = [](const RouterState&) -> QWidget* { return new CompaniesListScreen; }},
            Route{.path = QStringLiteral("/companies/:id"),
                  .builder = [](const RouterState& state) -> QWidget* {
                      // The ":id" segment of the matched path goes to the screen unchanged, as a
                      // string.
                      return new CompanyDetailScreen(state.pathParameter(QStringLiteral("id")));
                  }},
            Route{.path = QStringLiteral("/contacts"),
                  .builder = [](const RouterState&) -> QWidget* { return new ContactsListScreen; }},
            Route{.path = QStringLiteral("/contacts/:id"),
                  .builder = [](const RouterState& state) -> QWidget* {
                      return new ContactDetailScreen(state.pathParameter(QStringLiteral("id")));
                  }},
            Route{.path = QStringLiteral("/applications"),
                  .builder = [](const RouterState&) -> QWidget* { return new ApplicationsListScreen; }},
            Route{.path = QStringLiteral("/interviews"),
                  .builder = [](const RouterState&) -> QWidget* { return new InterviewsListScreen; }},
            Route{.path = QStringLiteral("/offers"),
                  .builder = [](const RouterState&) -> QWidget* { return new OffersListScreen; }},
            Route{.path = QStringLiteral("/actions"),
                  .builder = [](const RouterState&) -> QWidget* { return new ActionsListScreen; }},
            Route{.path = QStringLiteral("/analytics"),
                  .builder = [](const RouterState&) -> QWidget* { return new AnalyticsScreen; }},
            Route{.path = QStringLiteral("/profile"),
                  .builder = [](const RouterState&) -> QWidget* { return new ProfileScreen; }},
            Route{.path = QStringLiteral("/profile/import"),
                  .builder = [](const RouterState&) -> QWidget* { return new ResumeImportScreen; }},
            Route{.path = QStringLiteral("/resumes"),
                  .builder = [](const RouterState&) -> QWidget* { return new ResumesListScreen; }},
            Route{.path = QStringLiteral("/resumes/new"),
                  .builder = [](const RouterState&) -> QWidget* { return new ResumeBuilderScreen; }},
            Route{.path = QStringLiteral("/resumes/:id"),
                  .builder = [](const RouterState& state) -> QWidget* {
                      // As with companies and contacts, the screen gets the raw ":id" path
                      // parameter.
                      return new ResumeEditScreen(state.pathParameter(QStringLiteral("id")));
                  }},
            Route{.path = QStringLiteral("/settings"),
                  .builder = [](const RouterState&) -> QWidget* { return new SettingsScreen; }},
            Route{.path = QStringLiteral("/settings/notifications"),
                  .builder = [](const RouterState&) -> QWidget* { return new NotificationSettingsScreen; }},
            Route{.path = QStringLiteral("/settings/anthropic"),
                  .builder = [](const RouterState&) -> QWidget* { return new AnthropicSettingsScreen; }},
            Route{.path = QStringLiteral("/settings/delete-account"),
                  .builder = [](const RouterState&) -> QWidget* { return new DeleteAccountScreen; }},
        }};
    // Top-level routes are the sign-in pages and the shell. The redirect at the end applies
    // redirectRule to every navigation. askToDropChanges lets the router ask before leaving a page
    // with typed text.
    return kit::routing::RouterConfig{
        .routes = {Route{.path = QStringLiteral("/"),
                         .redirect =
                             [](const RouterState&) {
                                 // "/" has no page of its own and only forwards to "/dashboard",
                                 // which is gated like any other shell page.
                                 return std::optional<QString>(QStringLiteral("/dashboard"));
                             }},
                   Route{.path = QStringLiteral("/login"),
                         .builder = [](const RouterState&) -> QWidget* { return new LoginScreen; }},
                   Route{.path = QStringLiteral("/signup"),
                         .builder = [](const RouterState&) -> QWidget* { return new SignupScreen; }},
                   Route{.path = QStringLiteral("/profile-setup"),
                         .builder = [](const RouterState&) -> QWidget* { return new ProfileSetupScreen; }},
                   std::move(shell)},
        .redirect = [](const RouterState& state) { return redirectRule(signedIn(), state.matchedLocation); },
        .askToDropChanges = askToDropTypedText,
    };
}

// Defaults to "/", which forwards to the dashboard. Overriding this provider changes where a fresh
// router opens.
const kit::state::Provider<QString> startLocationProvider{
    [](kit::state::Ref&) { return QStringLiteral("/"); }, {.name = "startLocation"}};

// The default of nullptr gives the router no root parent.
const kit::state::Provider<QWidget*> routerHostProvider{[](kit::state::Ref&) -> QWidget* { return nullptr; },
                                                        {.name = "routerHost"}};

// Builds a router from routerConfig() and then adds the values that depend on providers: the
// initial location and the root parent.
const kit::state::Provider<std::shared_ptr<kit::routing::Router>> routerProvider{
    [](kit::state::Ref& ref) {
        // Shared: the auth listener below keeps the counter alive through its capture, while the
        // router only gets its raw pointer for the signal connection.
        auto counter = std::make_shared<RouterRefreshCounter>();
        kit::routing::RouterConfig config = routerConfig();
        config.initialLocation = ref.read(startLocationProvider);
        config.rootParent = ref.read(routerHostProvider);
        auto router = std::shared_ptr<kit::routing::Router>(new kit::routing::Router(std::move(config)),
                                                            [](kit::routing::Router* r) { delete r; });
        // Each changed() signal from the counter makes the router evaluate its redirect again
        // against the current session.
        router->refreshOn(counter.get(), &RouterRefreshCounter::changed);
        // The event's contents are ignored. Any auth state change just bumps the counter, which
        // triggers the refresh above.
        ref.listen(authStateProvider, [counter](const auto&...) { counter->raise(); });
        return router;
    },
    {.name = "router"}};

} // namespace vorlin
