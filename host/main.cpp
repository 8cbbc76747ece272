/*
 * Program entry: calls readLocalZoneOnce, takes link arguments out of argv before QApplication
 * sees it, configures the application and the first-frame exit hook, then builds the Host from the
 * remaining arguments plus the taken links and starts it from inside the event loop.
 */
#include <async/async.h>
#include <core/dates.h>
#include <first_frame.h>
#include <host.h>
#include <main.h>

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    vorlin::dates::readLocalZoneOnce();
    const QStringList links = vorlin::host::takeLinkArguments(argc, argv, vorlin::host::urlScheme());
    QApplication app(argc, argv);
    vorlin::host::configureApplication();
    vorlin::host::exitAtFirstFrameWhenAsked();
    vorlin::host::Host host(QCoreApplication::arguments() + links,
                            [](QMainWindow* window) { return vorlin::main(window); });
    host.setBeforeWindow([] { vorlin::applyStartTheme(); });
    // Started from inside the event loop, so that a second launch can end it.
    QTimer::singleShot(0, &app,
                       [&host] { kit::async::runDetached(host.start(), QStringLiteral("Start-up")); });
    return QApplication::exec();
}
