#include "url_launcher_plugin.h"

#include <QDebug>
#include <QDesktopServices>

namespace vorlin::host {

void UrlLauncherPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setLinkOpener(shared_from_this());
    platform.recordRegistration(name());
}

bool UrlLauncherPlugin::isOpenable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    return (scheme == u"mailto" || scheme == u"tel") && !url.path().isEmpty();
}

QCoro::Task<bool> UrlLauncherPlugin::openUrl(QUrl url) {
    if (!isOpenable(url)) {
        qWarning().noquote() << "Refused to open a link with the scheme" << url.scheme();
        co_return false;
    }
    co_return QDesktopServices::openUrl(url);
}

} // namespace vorlin::host
