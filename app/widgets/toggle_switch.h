#pragma once

#include <QAbstractButton>

namespace vorlin {

// An on/off switch: a rounded track with a round thumb at the end of its state, in the theme's
// switch colours. Checkable; a click or Space toggles it. Disabled, it keeps showing its state, faded.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(52, 32); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vorlin
