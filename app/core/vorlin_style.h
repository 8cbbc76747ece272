#pragma once

#include <QProxyStyle>

namespace vorlin {

// The base style under the application's style sheet: Fusion, with check boxes, radio buttons and
// arrows drawn in the active palette's tokens (a style sheet cannot tint their images), and thin scroll
// bars without arrow buttons. Every push button takes Enter when focused, and buttons draw no focus
// rectangle inside themselves.
class VorlinStyle : public QProxyStyle {
    Q_OBJECT

public:
    VorlinStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    using QProxyStyle::polish;
    void polish(QWidget* widget) override;
    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

} // namespace vorlin
