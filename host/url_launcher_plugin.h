#pragma once

#include <platform/platform.h>

namespace vorlin::host {

// Opens links, e-mail and telephone addresses with the desktop's handlers (QDesktopServices). Other
// schemes (file:, custom handlers) are refused: they could start local programs.
class UrlLauncherPlugin final : public kit::platform::LinkOpener,
                                public std::enable_shared_from_this<UrlLauncherPlugin> {
public:
    QString name() const { return QStringLiteral("UrlLauncherPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    static bool isOpenable(const QUrl& url);

    QCoro::Task<bool> openUrl(QUrl url) override;
};

} // namespace vorlin::host
