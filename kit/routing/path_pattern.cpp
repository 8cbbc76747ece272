/*
 * Splits pattern and path after their leading slash and compares them segment by segment, taking
 * ":name" segments as percent-decoded parameters.
 */
#include "path_pattern.h"

#include <QUrl>

namespace kit::routing {

std::optional<QHash<QString, QString>> matchPath(const QString& pattern, const QString& path) {
    if (!pattern.startsWith(u'/') || !path.startsWith(u'/'))
        return std::nullopt;
    // "/companies/:id" against "/companies/a%20b" gives {id: "a b"}; "/companies/" yields an empty
    // last segment, so it fails.
    const auto wanted = QStringView(pattern).mid(1).split(u'/');
    const auto given = QStringView(path).mid(1).split(u'/');
    if (wanted.size() != given.size())
        return std::nullopt;

    QHash<QString, QString> parameters;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (wanted[i].startsWith(u':')) {
            if (given[i].isEmpty())
                return std::nullopt;
            parameters.insert(wanted[i].mid(1).toString(), QUrl::fromPercentEncoding(given[i].toUtf8()));
        } else if (wanted[i] != given[i]) {
            return std::nullopt;
        }
    }
    return parameters;
}

} // namespace kit::routing
