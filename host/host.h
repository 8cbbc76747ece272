#pragma once

#include <platform/platform.h>

#include <QCoro/QCoroTask>
#include <QStringList>

#include <functional>
#include <memory>

class QMainWindow;

namespace vorlin::host {

class AppLinksPlugin;
class MainWindow;

// The URL scheme of the sign-in callback link, fixed in the build.
QString urlScheme();

// Takes the arguments that are links of `scheme` out of argc and argv and returns them; their bytes are
// cleared in the process's argument memory, which every user of the machine can read
// (/proc/<pid>/cmdline). Called before the application object is made, which keeps argv.
QStringList takeLinkArguments(int& argc, char** argv, const QString& scheme);

// Names and version of the application; the application quits when its last window closes.
void configureApplication();

// Registers the nine plug-ins in the alphabetical order of their class names, then the clipboard.
// `links` is made before the window, since it decides whether this process runs at all.
void registerPlugins(kit::platform::Platform& platform, std::shared_ptr<AppLinksPlugin> links,
                     QWidget* dialogParent);

// The host program: one main window, the plug-ins, and the application's entry run inside it.
class Host {
public:
    using AppMain = std::function<QCoro::Task<void>(QMainWindow*)>;

    Host(QStringList arguments, AppMain appMain, QString instanceServerName = {});
    ~Host();

    // Run inside the event loop. A second launch hands its link to the running instance and ends the
    // event loop with 0 (1 when the hand-over failed) without opening a window.
    QCoro::Task<void> start();

    MainWindow* window() const { return m_window.get(); }

    // Runs once this process is the running instance, right before the window is made.
    void setBeforeWindow(std::function<void()> beforeWindow) { m_beforeWindow = std::move(beforeWindow); }

private:
    QStringList m_arguments;
    AppMain m_appMain;
    std::function<void()> m_beforeWindow;
    QString m_serverName;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace vorlin::host
