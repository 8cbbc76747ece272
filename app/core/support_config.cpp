/*
 * Keeps the two support links in file-level strings that the static accessors read, overrideLinks
 * replaces and restoreLinks resets to the build's values. openExternalUrl is a coroutine that
 * parses the link, asks the platform's link opener and, when nothing opened, shows the failure in
 * a snack bar; openContactPage starts it without awaiting it.
 */
#include "support_config.h"

#include <async/async.h>
#include <platform/platform.h>
#include <ui/snack_bar.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace vorlin {

namespace {
const QString kContactUrl = QStringLiteral("https://vorlin.app/contact");
const QString kDonationUrl = QStringLiteral("https://vorlin.app/donate");
QString g_contactUrl = kContactUrl;
QString g_donationUrl = kDonationUrl;
} // namespace

QString SupportConfig::contactUrl() {
    return g_contactUrl;
}
QString SupportConfig::donationUrl() {
    return g_donationUrl;
}
bool SupportConfig::isContactEnabled() {
    // A case-sensitive prefix test, so an empty link counts as switched off.
    return g_contactUrl.startsWith(QLatin1String("https://"));
}
bool SupportConfig::isDonationEnabled() {
    return g_donationUrl.startsWith(QLatin1String("https://"));
}
void SupportConfig::overrideLinks(const QString& contact, const QString& donation) {
    g_contactUrl = contact;
    g_donationUrl = donation;
}
void SupportConfig::restoreLinks() {
    g_contactUrl = kContactUrl;
    g_donationUrl = kDonationUrl;
}

QCoro::Task<void> openExternalUrl(QWidget* context, QString url, QString failureMessage) {
    // The window is taken before anything is awaited.
    QPointer<QWidget> window = context ? context->window() : nullptr;
    bool opened = false;
    // Strict parsing rejects malformed text, and a link without a scheme is never handed on, which
    // leaves opened false.
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        try {
            opened = co_await kit::platform::Platform::instance().linkOpener().openUrl(parsed);
        } catch (...) {
            opened = false;
        }
    }
    // The QPointer is null if the window was destroyed during the wait, and then nothing is shown.
    if (!opened && window)
        kit::ui::showSnackBar(window, failureMessage);
}

void openContactPage(QWidget* context) {
    kit::async::runDetached(openExternalUrl(context, SupportConfig::contactUrl(),
                                            QStringLiteral("Couldn't open the contact page.")),
                            QStringLiteral("Opening the contact page"));
}

} // namespace vorlin
