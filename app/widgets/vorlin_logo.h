#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace vorlin {

class VorlinColors;

// The application's mark: three dots on a rising diagonal, the lowest ringed by a halo. Plain in the
// palette's accent, or white on a violet tile when `boxed`.
class VorlinLogo : public QWidget {
    Q_OBJECT

public:
    explicit VorlinLogo(qreal size, bool boxed = false, QWidget* parent = nullptr);

    qreal logoSize() const { return m_size; }
    bool isBoxed() const { return m_boxed; }

    // What the mark is painted with under the current theme.
    QColor markColor() const;
    qreal haloOpacity() const;

    QSize sizeHint() const override;

    static constexpr QRgb tileColor = 0xFF6D4FE0;

    // Paints the logo into the `size` by `size` square at `topLeft`.
    static void paint(QPainter& painter, QPointF topLeft, qreal size, bool boxed,
                      const VorlinColors& palette);
    // Paints the mark alone on a canvas `width` wide.
    static void paintMark(QPainter& painter, QPointF topLeft, qreal width, const QColor& color,
                          qreal haloOpacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_size;
    bool m_boxed;
};

} // namespace vorlin
