#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <compare>
#include <optional>
#include <vector>

namespace vorlin::host {

// One <item> of an appcast (an RSS feed with Sparkle's attributes).
struct AppcastItem {
    QString version;        // sparkle:version, compared with the running version
    QString displayVersion; // sparkle:shortVersionString, else the version
    QUrl page;              // the item's http(s) <link>, else its http(s) enclosure URL; may be empty
};

// The items of an appcast that carry a version. Throws kit::platform::PlatformException when the
// document is not a well-formed RSS feed.
std::vector<AppcastItem> parseAppcast(const QByteArray& document);

// Compares dotted versions numerically segment by segment; missing segments count as 0 ("1.0" ==
// "1.0.0"). Empty when either is not made of decimal numbers separated by dots.
std::optional<std::strong_ordering> compareVersions(const QString& a, const QString& b);

// The item with the highest version above `current`, if any.
std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const QString& current);

} // namespace vorlin::host
