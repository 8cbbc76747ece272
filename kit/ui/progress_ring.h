#pragma once

#include <QColor>
#include <QWidget>

class QAbstractButton;
class QVariantAnimation;

namespace kit::ui {

// An indeterminate circular progress indicator: a turning arc that grows and shrinks. It animates only
// while shown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);
    ProgressRing(int diameter, qreal strokeWidth, QWidget* parent = nullptr);

    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }
    void setStrokeWidth(qreal width);
    qreal strokeWidth() const { return m_strokeWidth; }
    // An invalid colour paints in the palette's Highlight.
    void setColor(const QColor& color);
    QColor color() const { return m_color; }
    // Drawn as a full circle under the arc; invalid (the default) paints in the palette's Midlight, and
    // a transparent one draws none.
    void setTrackColor(const QColor& color);
    QColor trackColor() const { return m_trackColor; }

    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_diameter = 36;
    qreal m_strokeWidth = 4;
    QColor m_color;
    QColor m_trackColor;
    qreal m_phase = 0;
    QVariantAnimation* m_animation;
};

// Swaps the button's label (text and icon) for a small ring and disables it; `busy` false puts back the
// label and the enabled state it had. An invalid `ringColor` takes the button's disabled text colour.
void setButtonBusy(QAbstractButton* button, bool busy, const QColor& ringColor = {});
bool isButtonBusy(const QAbstractButton* button);

} // namespace kit::ui
