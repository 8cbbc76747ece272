#include <async/async.h>
#include <host.h>
#include <main.h>

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    vorlin::host::configureApplication();
    vorlin::host::Host host(QCoreApplication::arguments(),
                            [](QMainWindow* window) { return vorlin::main(window); });
    // Started from inside the event loop, so that a second launch can end it.
    QTimer::singleShot(0, &app,
                       [&host] { kit::async::runDetached(host.start(), QStringLiteral("Start-up")); });
    return QApplication::exec();
}
