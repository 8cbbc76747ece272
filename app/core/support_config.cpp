#include "support_config.h"

#include <async/async.h>
#include <platform/platform.h>
#include <ui/snack_bar.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace vorlin {

const QString SupportConfig::contactUrl = QStringLiteral("https://vorlin.app/contact");
const QString SupportConfig::donationUrl = QStringLiteral("https://vorlin.app/donate");

bool SupportConfig::isContactEnabled() {
    return contactUrl.startsWith(QLatin1String("https://"));
}
bool SupportConfig::isDonationEnabled() {
    return donationUrl.startsWith(QLatin1String("https://"));
}

QCoro::Task<void> openExternalUrl(QWidget* context, QString url, QString failureMessage) {
    // The window is taken before anything is awaited.
    QPointer<QWidget> window = context ? context->window() : nullptr;
    bool opened = false;
    const QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) {
        try {
            opened = co_await kit::platform::Platform::instance().linkOpener().openUrl(parsed);
        } catch (...) {
            opened = false;
        }
    }
    if (!opened && window)
        kit::ui::showSnackBar(window, failureMessage);
}

void openContactPage(QWidget* context) {
    kit::async::runDetached(openExternalUrl(context, SupportConfig::contactUrl,
                                            QStringLiteral("Couldn't open the contact page.")),
                            QStringLiteral("Opening the contact page"));
}

} // namespace vorlin
