#pragma once

#include <platform/platform.h>

#include <chrono>

namespace vorlin::host {

// Opens links, e-mail and telephone addresses with the desktop's handlers (xdg-open). Other
// schemes (file:, custom handlers) are refused: they could start local programs. A file is opened only
// when the program downloaded it into its own folder (OpenedFiles), never executable. Each goes to
// xdg-open, whose failure within `openerWait` counts as not opened; one still running then (it may run
// the browser or viewer in the foreground) counts as opened.
class UrlLauncherPlugin final : public kit::platform::LinkOpener,
                                public std::enable_shared_from_this<UrlLauncherPlugin> {
public:
    explicit UrlLauncherPlugin(std::chrono::milliseconds openerWait = std::chrono::seconds(5))
        : m_openerWait(openerWait) {}

    QString name() const { return QStringLiteral("UrlLauncherPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    static bool isOpenable(const QUrl& url);

    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<bool> openSignInUrl(QUrl url) override;
    QCoro::Task<bool> openFile(QString path) override;

private:
    // Hands `target` to xdg-open (or `url` to QDesktopServices without it); `what` names it in the log.
    QCoro::Task<bool> runOpener(QString target, QUrl url, QString what);

    std::chrono::milliseconds m_openerWait;
};

} // namespace vorlin::host
