#include "main_window.h"

#include "ui_main_window.h"

#include <QApplication>

namespace vorlin::host {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    connect(m_ui->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}

MainWindow::~MainWindow() = default;

void MainWindow::installContent(QWidget* content) {
    const QRect described = geometry();
    const bool placed = testAttribute(Qt::WA_Moved);
    setCentralWidget(content);
    // Without a described position the window manager places the window; only the size is kept.
    if (placed)
        setGeometry(described);
    else
        resize(described.size());
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

} // namespace vorlin::host
