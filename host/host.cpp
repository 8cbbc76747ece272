#include "host.h"

#include "app_links_plugin.h"
#include "auto_updater_plugin.h"
#include "file_picker_plugin.h"
#include "freedesktop_notifications_plugin.h"
#include "keychain_plugin.h"
#include "main_window.h"
#include "printing_plugin.h"
#include "scheme_registration.h"
#include "shared_preferences_plugin.h"
#include "sign_in_with_apple_plugin.h"
#include "system_clipboard.h"
#include "url_launcher_plugin.h"

#include <async/next_frame.h>
#include <platform/opened_files.h>

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace vorlin::host {

namespace {

constexpr int kLatestShowMs = 400;

} // namespace

QString urlScheme() {
    return QStringLiteral(VORLIN_URL_SCHEME);
}

QStringList takeLinkArguments(int& argc, char** argv, const QString& scheme) {
    const QByteArray prefix = scheme.toLatin1().toLower() + ':';
    QStringList links;
    int kept = std::min(argc, 1);
    for (int i = 1; i < argc; ++i) {
        char* argument = argv[i];
        const std::size_t length = std::strlen(argument);
        if (QByteArray::fromRawData(argument, qsizetype(length)).left(prefix.size()).toLower() == prefix) {
            links << QString::fromLocal8Bit(argument, qsizetype(length));
            explicit_bzero(argument, length);
        } else {
            argv[kept++] = argument;
        }
    }
    if (argc > 0) {
        argv[kept] = nullptr;
        argc = kept;
    }
    return links;
}

void configureApplication() {
    QApplication::setApplicationName(QStringLiteral("Vorlin"));
    QApplication::setOrganizationName(QStringLiteral("Vorlin"));
    QApplication::setOrganizationDomain(QStringLiteral("vorlin.app"));
    QApplication::setApplicationVersion(QStringLiteral(VORLIN_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.vorlin.Vorlin"));
    QGuiApplication::setQuitOnLastWindowClosed(true);
}

void registerPlugins(kit::platform::Platform& platform, std::shared_ptr<AppLinksPlugin> links,
                     QWidget* dialogParent) {
    links->registerWith(platform);
    std::make_shared<AutoUpdaterPlugin>(dialogParent)->registerWith(platform);
    std::make_shared<FilePickerPlugin>(dialogParent)->registerWith(platform);
    std::make_shared<FreedesktopNotificationsPlugin>()->registerWith(platform);
    std::make_shared<KeychainPlugin>()->registerWith(platform);
    std::make_shared<PrintingPlugin>()->registerWith(platform);
    std::make_shared<SharedPreferencesPlugin>()->registerWith(platform);
    std::make_shared<SignInWithApplePlugin>()->registerWith(platform);
    std::make_shared<UrlLauncherPlugin>()->registerWith(platform);
    platform.setClipboard(std::make_shared<SystemClipboard>());
}

Host::Host(QStringList arguments, AppMain appMain, QString instanceServerName)
    : m_arguments(std::move(arguments))
    , m_appMain(std::move(appMain))
    , m_serverName(instanceServerName.isEmpty() ? AppLinksPlugin::defaultServerName(urlScheme())
                                                : std::move(instanceServerName)) {}

Host::~Host() {
    // The window first, since the application's widgets may still use a service while they go; then the
    // plug-ins, which hold Qt objects, before the application object does.
    m_window.reset();
    kit::platform::Platform::instance().reset();
}

QCoro::Task<void> Host::start() {
    auto links = std::make_shared<AppLinksPlugin>(
        urlScheme(), m_serverName, AppLinksPlugin::linkFromArguments(m_arguments, urlScheme()));
    const auto role = co_await links->claimInstance();
    if (role != AppLinksPlugin::Role::Primary) {
        QCoreApplication::exit(role == AppLinksPlugin::Role::HandedOver ? 0 : 1);
        co_return;
    }

    // what the last run downloaded to open has been read by now
    kit::platform::OpenedFiles::removeAll();
    if (m_beforeWindow)
        m_beforeWindow();
    m_window = std::make_unique<MainWindow>();
    m_window->installContent(new QWidget);
    registerPlugins(kit::platform::Platform::instance(), links, m_window.get());
    QObject::connect(links.get(), &AppLinksPlugin::activationRequested, m_window.get(),
                     &MainWindow::bringToFront);
    // Shown once the application has put its first page in, so that no empty frame is painted first;
    // a slow start (the keychain waits for its service) shows the window without waiting longer.
    QPointer<MainWindow> window(m_window.get());
    QTimer::singleShot(kLatestShowMs, window, [window] { window->show(); });
    co_await m_appMain(m_window.get());
    // On the next turn, after the answers already in: a page whose reads were sent ahead then shows
    // them in its first frame.
    QMetaObject::invokeMethod(
        window,
        [window] {
            if (window)
                window->show();
        },
        Qt::QueuedConnection);
    // Not needed for the first page: once it is on the screen.
    kit::async::afterNextFrame([] { registerSchemeHandler(urlScheme()); });
}

} // namespace vorlin::host
