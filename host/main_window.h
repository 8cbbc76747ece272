#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class MainWindow;
}

namespace vorlin::host {

// The one main window. Its size, title and menu come from main_window.ui; its size, as made, as restored
// and as first shown, fits within the available area of its screen.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // Makes `content` the central widget while keeping the window's current geometry.
    void installContent(QWidget* content);

    // Brings the window to the front (a second launch of the program asks for this).
    void bringToFront();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fitIntoScreen();

    std::unique_ptr<Ui::MainWindow> m_ui;
};

} // namespace vorlin::host
