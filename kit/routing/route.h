#pragma once

#include <routing/router_state.h>

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

class QWidget;

namespace kit::routing {

class ShellWidget;

// Makes the page widget for a location; the router takes ownership.
using PageBuilder = std::function<QWidget*(const RouterState&)>;
// Answers another location to go to instead, or nothing to stay.
using Redirect = std::function<std::optional<QString>(const RouterState&)>;
// Makes the shell around `navigator`, the stacked widget holding the shell's pages, which the shell must
// place in its layout. `state` is that of the first page shown in it.
using ShellBuilder = std::function<ShellWidget*(QWidget* navigator, const RouterState& state)>;

// A full path with ":param" segments. Its redirect, if any, runs after the global one; a route without
// a builder only redirects.
struct Route {
    QString path = {};
    PageBuilder builder = {};
    Redirect redirect = {};
};

// Routes whose pages are shown inside one shell widget, in the shell's own navigator.
struct ShellRoute {
    ShellBuilder builder = {};
    std::vector<Route> routes = {};
};

using RouteEntry = std::variant<Route, ShellRoute>;

struct RouterConfig {
    std::vector<RouteEntry> routes = {}; // matched in this order, a shell's routes in place
    Redirect redirect = {};              // global, run for every location before the route's own
    QString initialLocation = QStringLiteral("/");
    int redirectLimit = 5;         // redirects in a row before the error page
    PageBuilder errorBuilder = {}; // unknown locations and redirect failures; RouterState::error says why
    // Asks before the user leaves a page whose typed text changed (a page's own leave guard asks for what
    // lies inside it instead); true lets the page go. Without it such pages go at once.
    std::function<QCoro::Task<bool>(QWidget* page)> askToDropChanges = {};
    // Where the root navigator is made, so that the first page is built in place: a widget moved into
    // another parent after it was styled is styled again, with all its children.
    QWidget* rootParent = nullptr;
};

} // namespace kit::routing
