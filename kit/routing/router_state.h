#pragma once

#include <QHash>
#include <QString>

namespace kit::routing {

// What a builder or redirect sees of the location being shown or entered.
struct RouterState {
    QString location;        // as navigated to, query included
    QString matchedLocation; // the location's path, without query
    QString fullPath;        // the matched route's path, e.g. "/companies/:id"; empty when none matched
    QHash<QString, QString> pathParameters;
    QHash<QString, QString> queryParameters;
    QString error; // set for the error page

    QString pathParameter(const QString& name) const { return pathParameters.value(name); }
    QString queryParameter(const QString& name) const { return queryParameters.value(name); }

    // The state of `location` before it is matched: path and query taken apart.
    static RouterState forLocation(const QString& location);
};

} // namespace kit::routing
