#include <async/async.h>
#include <main.h>

#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vorlin"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vorlin"));
    window.resize(1200, 800);
    window.show();
    kit::async::runDetached(vorlin::main(&window), QStringLiteral("Start-up"));
    return app.exec();
}
