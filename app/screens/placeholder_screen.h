#pragma once

#include <QWidget>

namespace vorlin {

// Stands in for a screen that is not built yet: the route's title, centred.
class PlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderScreen(const QString& title, QWidget* parent = nullptr);
};

} // namespace vorlin
