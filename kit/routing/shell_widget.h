#pragma once

#include <QWidget>

namespace kit::routing {

// The frame around the pages of a shell route; kept while navigating between its locations.
class ShellWidget : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~ShellWidget() override;

    // The matched location (path, no query) of the page shown in the shell; called once after the
    // shell is built and again whenever that page changes.
    virtual void setLocation(const QString& location) = 0;
};

} // namespace kit::routing
