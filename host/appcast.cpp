/*
 * Parses an RSS update feed into items that carry a version, and picks the newest item above a
 * given version. parseAppcast walks the rss, channel and item elements with a streaming reader and
 * hands each item to readItem. readItem gathers the versions and a web page from namespaced
 * elements and enclosure attributes. compareVersions turns versions into numeric segments and
 * compares them, and newestUpdate uses it to filter and rank the items.
 */
#include "appcast.h"

#include <platform/platform.h>

#include <QXmlStreamReader>

#include <algorithm>

namespace vorlin::host {

namespace {

// The namespace of the version elements and attributes.
const QString sparkle = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// Every dot-separated part must be ASCII digits; the < 128 test excludes non-ASCII digits, which
// isDigit accepts. An empty part (as in "1..2" or an empty string) or a value above 2^64 - 1 makes
// the whole result nullopt.
std::optional<std::vector<quint64>> segments(const QString& version) {
    const QStringList parts = version.trimmed().split(u'.');
    std::vector<quint64> numbers;
    for (const QString& part : parts) {
        if (part.isEmpty() ||
            !std::all_of(part.begin(), part.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
            return std::nullopt;
        bool ok = false;
        numbers.push_back(part.toULongLong(&ok));
        if (!ok)
            return std::nullopt;
    }
    return numbers;
}

bool isWebUrl(const QUrl& url) {
    return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty();
}

AppcastItem readItem(QXmlStreamReader& xml) {
    QString version, shortVersion, enclosureVersion, enclosureShortVersion;
    QUrl link, enclosure;
    // Reads the item's children until its end tag; each element is either read to its end or
    // skipped, so the loop stays at the item's level.
    while (xml.readNextStartElement()) {
        const bool own = xml.namespaceUri() == sparkle;
        const bool plain = xml.namespaceUri().isEmpty();
        if (own && xml.name() == u"version") {
            version = xml.readElementText().trimmed();
        } else if (own && xml.name() == u"shortVersionString") {
            shortVersion = xml.readElementText().trimmed();
        } else if (plain && xml.name() == u"link") {
            link = QUrl(xml.readElementText().trimmed(), QUrl::StrictMode);
        } else if (plain && xml.name() == u"enclosure") {
            const auto attributes = xml.attributes();
            enclosure = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
            enclosureVersion = attributes.value(sparkle, QStringLiteral("version")).toString().trimmed();
            enclosureShortVersion =
                attributes.value(sparkle, QStringLiteral("shortVersionString")).toString().trimmed();
            // Skipped after its attributes are read, so that the reader moves past the enclosure's
            // end tag.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    AppcastItem item;
    // The element wins over the enclosure attribute; the display version falls back the same way,
    // and finally to the version itself.
    item.version = version.isEmpty() ? enclosureVersion : version;
    const QString display = shortVersion.isEmpty() ? enclosureShortVersion : shortVersion;
    item.displayVersion = display.isEmpty() ? item.version : display;
    if (isWebUrl(link))
        item.page = link;
    else if (isWebUrl(enclosure))
        item.page = enclosure;
    return item;
}

} // namespace

std::vector<AppcastItem> parseAppcast(const QByteArray& document) {
    QXmlStreamReader xml(document);
    std::vector<AppcastItem> items;
    bool sawChannel = false;
    // Only an rss root without a namespace is read; any other root leaves sawChannel false, so the
    // function throws below.
    if (xml.readNextStartElement() && xml.name() == u"rss" && xml.namespaceUri().isEmpty()) {
        while (xml.readNextStartElement()) {
            if (xml.name() != u"channel" || !xml.namespaceUri().isEmpty()) {
                xml.skipCurrentElement();
                continue;
            }
            sawChannel = true;
            while (xml.readNextStartElement()) {
                if (xml.name() == u"item" && xml.namespaceUri().isEmpty()) {
                    AppcastItem item = readItem(xml);
                    // Items with no version anywhere are dropped.
                    if (!item.version.isEmpty())
                        items.push_back(std::move(item));
                } else {
                    xml.skipCurrentElement();
                }
            }
        }
        // Anything after the root element must still be well formed.
        while (!xml.atEnd())
            xml.readNext();
    }
    // A well-formed channel without items returns an empty vector rather than throwing.
    if (xml.hasError() || !sawChannel)
        throw kit::platform::PlatformException("The update feed is not a valid appcast.");
    return items;
}

std::optional<std::strong_ordering> compareVersions(const QString& a, const QString& b) {
    const auto left = segments(a);
    const auto right = segments(b);
    if (!left || !right)
        return std::nullopt;
    // The shorter version is padded with zeros. "1.2" vs "1.10" compares 2 with 10 and yields
    // less, while "1.0" vs "1.0.0" yields equal.
    const size_t n = std::max(left->size(), right->size());
    for (size_t i = 0; i < n; ++i) {
        const quint64 x = i < left->size() ? (*left)[i] : 0;
        const quint64 y = i < right->size() ? (*right)[i] : 0;
        if (x != y)
            return x <=> y;
    }
    return std::strong_ordering::equal;
}

std::optional<AppcastItem> newestUpdate(const std::vector<AppcastItem>& items, const QString& current) {
    std::optional<AppcastItem> best;
    for (const AppcastItem& item : items) {
        const auto againstCurrent = compareVersions(item.version, current);
        // Items whose version cannot be parsed, or is not strictly above current, are skipped.
        if (!againstCurrent || *againstCurrent != std::strong_ordering::greater)
            continue;
        // Only a strictly greater version replaces the best, so among equal versions the first
        // listed is kept. With current 1.0 and items 1.1, 1.3 and 1.2, the result is 1.3.
        if (!best || compareVersions(item.version, best->version) == std::strong_ordering::greater)
            best = item;
    }
    return best;
}

} // namespace vorlin::host
