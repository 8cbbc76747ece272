#pragma once

#include <QWidget>

namespace vorlin {

// A horizontal line 1 high in the `line` token.
class HorizontalDivider : public QWidget {
public:
    explicit HorizontalDivider(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorlin
