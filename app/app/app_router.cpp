#include "app_router.h"

#include "app/app_shell.h"
#include "providers/auth_providers.h"
#include "screens/companies/companies_list_screen.h"
#include "screens/companies/company_detail_screen.h"
#include "screens/placeholder_screen.h"
#include "screens/profile/profile_screen.h"

namespace vorlin {

using kit::routing::Route;
using kit::routing::RouterState;
using kit::routing::ShellRoute;

std::optional<QString> redirectRule(bool signedIn, const QString& matchedPath) {
    const bool signInPage = matchedPath == QLatin1String("/login") ||
                            matchedPath == QLatin1String("/signup") ||
                            matchedPath == QLatin1String("/profile-setup");
    if (!signedIn && !signInPage)
        return QStringLiteral("/login");
    if (signedIn && matchedPath == QLatin1String("/login"))
        return QStringLiteral("/dashboard");
    return std::nullopt;
}

namespace {

Route page(const QString& path, const QString& title) {
    return Route{.path = path,
                 .builder = [title](const RouterState&) -> QWidget* { return new PlaceholderScreen(title); }};
}

Route pageWithId(const QString& path, const QString& title) {
    return Route{.path = path, .builder = [title](const RouterState& state) -> QWidget* {
                     return new PlaceholderScreen(title + QStringLiteral(" ") +
                                                  state.pathParameter(QStringLiteral("id")));
                 }};
}

bool signedIn() {
    auto* client = processBackendClient();
    return client && client->currentSession().has_value();
}

} // namespace

kit::routing::RouterConfig routerConfig() {
    ShellRoute shell{
        .builder = [](QWidget* navigator, const RouterState&) -> kit::routing::ShellWidget* {
            return new AppShell(navigator);
        },
        .routes = {
            page(QStringLiteral("/dashboard"), QStringLiteral("Dashboard")),
            Route{.path = QStringLiteral("/companies"),
                  .builder = [](const RouterState&) -> QWidget* { return new CompaniesListScreen; }},
            Route{.path = QStringLiteral("/companies/:id"),
                  .builder = [](const RouterState& state) -> QWidget* {
                      return new CompanyDetailScreen(state.pathParameter(QStringLiteral("id")));
                  }},
            page(QStringLiteral("/contacts"), QStringLiteral("Contacts")),
            pageWithId(QStringLiteral("/contacts/:id"), QStringLiteral("Contact")),
            page(QStringLiteral("/applications"), QStringLiteral("Applications")),
            page(QStringLiteral("/interviews"), QStringLiteral("Interviews")),
            page(QStringLiteral("/offers"), QStringLiteral("Offers")),
            page(QStringLiteral("/actions"), QStringLiteral("Actions")),
            page(QStringLiteral("/analytics"), QStringLiteral("Analytics")),
            Route{.path = QStringLiteral("/profile"),
                  .builder = [](const RouterState&) -> QWidget* { return new ProfileScreen; }},
            page(QStringLiteral("/profile/import"), QStringLiteral("Import Resume")),
            page(QStringLiteral("/resumes"), QStringLiteral("Resumes")),
            page(QStringLiteral("/resumes/new"), QStringLiteral("New Resume")),
            pageWithId(QStringLiteral("/resumes/:id"), QStringLiteral("Resume")),
            page(QStringLiteral("/settings"), QStringLiteral("Settings")),
            page(QStringLiteral("/settings/notifications"), QStringLiteral("Notifications")),
            page(QStringLiteral("/settings/anthropic"), QStringLiteral("Anthropic API Key")),
            page(QStringLiteral("/settings/delete-account"), QStringLiteral("Delete Account")),
        }};
    return kit::routing::RouterConfig{
        .routes = {Route{.path = QStringLiteral("/"),
                         .redirect =
                             [](const RouterState&) {
                                 return std::optional<QString>(QStringLiteral("/dashboard"));
                             }},
                   page(QStringLiteral("/login"), QStringLiteral("Sign in")),
                   page(QStringLiteral("/signup"), QStringLiteral("Sign up")),
                   page(QStringLiteral("/profile-setup"), QStringLiteral("Profile setup")), std::move(shell)},
        .redirect = [](const RouterState& state) { return redirectRule(signedIn(), state.matchedLocation); },
    };
}

const kit::state::Provider<std::shared_ptr<kit::routing::Router>> routerProvider{
    [](kit::state::Ref& ref) {
        auto counter = std::make_shared<RouterRefreshCounter>();
        auto router = std::shared_ptr<kit::routing::Router>(new kit::routing::Router(routerConfig()),
                                                            [](kit::routing::Router* r) { delete r; });
        router->refreshOn(counter.get(), &RouterRefreshCounter::changed);
        ref.listen(authStateProvider, [counter](const auto&...) { counter->raise(); });
        return router;
    },
    {.name = "router"}};

} // namespace vorlin
