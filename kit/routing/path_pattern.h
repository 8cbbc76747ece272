#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace kit::routing {

// Matches a location path (no query) against a full route path such as "/companies/:id", segment by
// segment; a ":name" segment takes exactly one non-empty segment. Returns the decoded parameters, or
// nothing when the path does not match.
std::optional<QHash<QString, QString>> matchPath(const QString& pattern, const QString& path);

} // namespace kit::routing
