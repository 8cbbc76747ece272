// Runs the host's start-up like the program does; instead of the application it prints what the
// incoming-links service hands out, and ends after the first link from another launch.

#include <async/async.h>
#include <host.h>

#include <QApplication>
#include <QMainWindow>
#include <QTimer>

#include <cstdio>

namespace {
void say(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv) {
    const QStringList links = vorlin::host::takeLinkArguments(argc, argv, vorlin::host::urlScheme());
    QApplication app(argc, argv);
    vorlin::host::configureApplication();
    vorlin::host::Host host(
        QCoreApplication::arguments() + links, [](QMainWindow* window) -> QCoro::Task<void> {
            auto& links = kit::platform::Platform::instance().incomingLinks();
            QObject::connect(&links, &kit::platform::IncomingLinks::linkReceived, window,
                             [](const QUrl& url) {
                                 say(QStringLiteral("link %1").arg(url.toString()));
                                 QCoreApplication::quit();
                             });
            const auto initial = links.initialLink();
            say(QStringLiteral("started %1").arg(initial ? initial->toString() : QStringLiteral("-")));
            co_return;
        });
    QTimer::singleShot(0, &app,
                       [&host] { kit::async::runDetached(host.start(), QStringLiteral("Start-up")); });
    return QApplication::exec();
}
