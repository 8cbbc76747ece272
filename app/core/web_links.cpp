/*
 * Checks stored links and builds mailto: and tel: URLs from addresses. It hands valid URLs to the
 * platform's link opener inside a detached coroutine, so the caller never waits, and any exception
 * thrown while opening is swallowed.
 */
#include "core/web_links.h"

#include <async/async.h>
#include <platform/platform.h>

namespace vorlin {

namespace {

QUrl addressUrl(const char* scheme, const QString& address, const QByteArray& keep) {
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return {};
    return QUrl::fromEncoded(QByteArray(scheme) + QUrl::toPercentEncoding(trimmed, keep), QUrl::StrictMode);
}

} // namespace

bool isWebLink(const QString& link) {
    const QUrl url(link.trimmed());
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QUrl mailtoUrl(const QString& address) {
    return addressUrl("mailto:", address, "@");
}

QUrl telUrl(const QString& number) {
    return addressUrl("tel:", number, "+");
}

void openLinkQuietly(const QUrl& url) {
    if (url.isEmpty() || !url.isValid())
        return;
    // url is captured by value, so the detached task keeps its own copy after this returns.
    kit::async::runDetached(
        [url]() -> QCoro::Task<void> {
            try {
                co_await kit::platform::Platform::instance().linkOpener().openUrl(url);
            } catch (...) {
                // Nothing visible when the system cannot open it.
            }
        },
        QStringLiteral("Opening a link"));
}

} // namespace vorlin
