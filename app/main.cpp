#include "main.h"

#include <QLabel>
#include <QMainWindow>

namespace vorlin {

QCoro::Task<void> main(QMainWindow* window) {
    auto* root = new QLabel(QStringLiteral("Vorlin"), window);
    root->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(root);
    co_return;
}

} // namespace vorlin
