#include "main_window.h"

#include "ui_main_window.h"

#include <QApplication>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

namespace vorlin::host {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , m_ui(std::make_unique<Ui::MainWindow>()) {
    m_ui->setupUi(this);
    connect(m_ui->actionQuit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    fitIntoScreen();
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
    fitIntoScreen();
}

void MainWindow::bringToFront() {
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // The screen the window opens on may not be the one it was made for.
    if (!event->spontaneous())
        fitIntoScreen();
}

void MainWindow::fitIntoScreen() {
    const QScreen* shownOn = screen();
    if (!shownOn || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = shownOn->availableGeometry();
    // The frame is known once the window has one; before, it counts as nothing.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize room = (area.size() - frame).expandedTo(QSize(1, 1));
    const QSize size = geometry().size().boundedTo(room);
    if (size != geometry().size())
        resize(size);
    if (!testAttribute(Qt::WA_Moved))
        return;
    const QSize outer = size + frame;
    // The frame's corner: the left and top edges stay on the screen when the window is still larger.
    const QPoint corner(std::max(area.left(), std::min(x(), area.left() + area.width() - outer.width())),
                        std::max(area.top(), std::min(y(), area.top() + area.height() - outer.height())));
    if (corner != pos())
        move(corner);
}

} // namespace vorlin::host
