/*
 * Takes a location apart into its path, which is used for matching, and its decoded query
 * parameters; any fragment is cut off first.
 */
#include "router_state.h"

#include <QUrlQuery>

namespace kit::routing {

RouterState RouterState::forLocation(const QString& location) {
    RouterState state;
    state.location = location;

    // For example, "/a?x=1&x=2#f" gives path "/a" and x = "2", because a repeated key keeps its
    // last value.
    const qsizetype fragment = location.indexOf(u'#');
    const QStringView beforeFragment = QStringView(location).left(fragment < 0 ? location.size() : fragment);
    const qsizetype query = beforeFragment.indexOf(u'?');
    if (query < 0) {
        state.matchedLocation = beforeFragment.toString();
        return state;
    }
    state.matchedLocation = beforeFragment.left(query).toString();
    const QUrlQuery items(beforeFragment.mid(query + 1).toString());
    for (const auto& [key, value] : items.queryItems(QUrl::FullyDecoded))
        state.queryParameters.insert(key, value);
    return state;
}

} // namespace kit::routing
