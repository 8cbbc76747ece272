#include "core/web_links.h"

#include <QUrl>

namespace vorlin {

bool isWebLink(const QString& link) {
    const QUrl url(link.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace vorlin
