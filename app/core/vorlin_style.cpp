/*
 * A proxy style over Fusion that paints check boxes, radio buttons, arrow and spin indicators and
 * some focus rings in the colour tokens looked up for each widget, and draws scroll bars as a bare
 * rounded handle with no groove or arrow buttons. subControlRect computes the scroll bar's handle
 * and page areas from the slider's range, page step and position. drawComplexControl asks for that
 * same handle rect, shrinks it by an inset and fills it. pixelMetric reports the matching
 * indicator size, bar thickness and handle minimum so that layouts reserve the space the painting
 * uses. polish adjusts push buttons, combo boxes and scroll areas once the base style has polished
 * them. Anything not handled here goes to the Fusion base.
 */
#include "core/vorlin_style.h"

#include "core/icons.h"
#include "core/vorlin_colors.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <climits>

namespace vorlin {

namespace {

// Side of both the check box and the radio indicator, reported to layouts through pixelMetric.
constexpr int indicatorSize = 18;
// A scroll bar is this thick; its handle lies this far inside it and is never shorter than the minimum.
constexpr int scrollBarExtent = 10;
constexpr int scrollHandleInset = 2;
// The inset is counted twice because drawComplexControl shrinks the handle at both ends: 32 + 2 ×
// 2 = 36 here, so the painted handle is never shorter than 32 px.
constexpr int scrollHandleMinimum = 32 + 2 * scrollHandleInset;
// polish raises a combo box's visible-entry count to at least this.
constexpr int maxVisibleEntries = 100;

// Scales the existing alpha rather than setting it: an opaque colour ends at 0.38, a
// half-transparent one at 0.19. The argument is taken by value, so the caller's colour is
// unchanged.
QColor faded(QColor color) {
    color.setAlphaF(color.alphaF() * 0.38);
    return color;
}

// An open three-point stroke whose width is half the shorter side of rect, centred in it. For a 16
// × 12 rect, w = 6 and h = 3, so the ends sit 3 px left and right of the centre and 1.5 px above
// it, with the apex 1.5 px below it when pointing down.
void drawChevron(QPainter* painter, const QRectF& rect, bool down, const QColor& color) {
    const qreal w = std::min(rect.width(), rect.height()) * 0.5;
    const QPointF c = rect.center();
    const qreal h = w / 2;
    QPainterPath path;
    if (down) {
        path.moveTo(c.x() - h, c.y() - h / 2);
        path.lineTo(c.x(), c.y() + h / 2);
        path.lineTo(c.x() + h, c.y() - h / 2);
    } else {
        path.moveTo(c.x() - h, c.y() + h / 2);
        path.lineTo(c.x(), c.y() - h / 2);
        path.lineTo(c.x() + h, c.y() + h / 2);
    }
    painter->setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
}

} // namespace

VorlinStyle::VorlinStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void VorlinStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    // widget may be null; the tokens are looked up for whatever is passed.
    const VorlinColors& t = tokens(widget);
    const bool enabled = option->state & State_Enabled;
    switch (element) {
    case PE_IndicatorCheckBox: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A square of the shorter side, centred in the option rect, so a non-square rect never
        // stretches the indicator.
        const qreal edge = std::min(option->rect.width(), option->rect.height());
        QRectF box(0, 0, edge, edge);
        box.moveCenter(QRectF(option->rect).center());
        // The partly checked state is filled like the checked one and differs only in its mark.
        const bool on = option->state & (State_On | State_NoChange);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(enabled ? t.accent() : faded(t.ink()));
            // The fill is inset 1 px. The unchecked outline below is a 2 px pen on a rect inset 2
            // px, so its outer edge also lies 1 px inside and both states have the same outer
            // size.
            painter->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
            painter->setPen(QPen(t.onAccent(), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            painter->setBrush(Qt::NoBrush);
            const qreal s = box.width();
            // The dash leaves 28% of the side free at each end.
            if (option->state & State_NoChange) {
                painter->drawLine(QPointF(box.left() + 0.28 * s, box.center().y()),
                                  QPointF(box.right() - 0.28 * s, box.center().y()));
            } else {
                QPainterPath check;
                // The tick's points are fractions of the side. In an 18 px box they lie at (4.3,
                // 9.4), (7.6, 12.6) and (13.7, 5.8) from the top-left corner.
                check.moveTo(box.left() + 0.24 * s, box.top() + 0.52 * s);
                check.lineTo(box.left() + 0.42 * s, box.top() + 0.70 * s);
                check.lineTo(box.left() + 0.76 * s, box.top() + 0.32 * s);
                painter->drawPath(check);
            }
        } else {
            painter->setPen(QPen(enabled ? t.ink3() : faded(t.ink()), 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box.adjusted(2, 2, -2, -2), 2, 2);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorRadioButton: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal edge = std::min(option->rect.width(), option->rect.height());
        // The ring is 3 px narrower than the square, so the 2 px pen, centred on its edge, stays
        // inside the option rect.
        QRectF ring(0, 0, edge - 3, edge - 3);
        ring.moveCenter(QRectF(option->rect).center());
        const bool on = option->state & State_On;
        // A disabled radio button is faded whether or not it is on, and its dot takes the same
        // faded colour.
        const QColor color = !enabled ? faded(t.ink()) : on ? t.accent() : t.ink3();
        painter->setPen(QPen(color, 2));
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(ring);
        if (on) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(color);
            // The dot's radius is 22% of the side: about 4 px for 18 px.
            painter->drawEllipse(ring.center(), edge * 0.22, edge * 0.22);
        }
        painter->restore();
        return;
    }
    case PE_IndicatorArrowDown:
    case PE_IndicatorArrowUp:
    case PE_IndicatorSpinDown:
    case PE_IndicatorSpinUp: {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // All four elements share one chevron; only the direction and the enabled colour differ.
        const bool down = element == PE_IndicatorArrowDown || element == PE_IndicatorSpinDown;
        drawChevron(painter, option->rect, down, enabled ? t.muted() : t.disabled());
        painter->restore();
        return;
    }
    case PE_FrameFocusRect:
        // A check box or radio button: the theme's ring around its label.
        if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(t.ring(), 2));
            painter->setBrush(Qt::NoBrush);
            // Inset 1 px so that the 2 px pen stays inside the option rect.
            painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 4, 4);
            painter->restore();
            return;
        }
        // Other buttons show focus through the style sheet's ring.
        if (qobject_cast<const QAbstractButton*>(widget))
            return;
        // Anything that is not a button keeps Fusion's focus rectangle.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
}

void VorlinStyle::polish(QWidget* widget) {
    // The base style polishes first, so the settings below are applied after its own.
    QProxyStyle::polish(widget);
    // Return presses a focused button; one that is switched on and off leaves Return to its dialog, and
    // Space switches it.
    if (auto* button = qobject_cast<QPushButton*>(widget))
        button->setAutoDefault(!button->isCheckable());
    // Every entry fits the list while the screen has room; the list is bounded to the screen.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        combo->setMaxVisibleItems(std::max(combo->maxVisibleItems(), maxVisibleEntries));
    // A scrolled page or form is no Tab stop of its own, which would show no focus: Tab goes to the
    // controls in it, and it scrolls to follow them. A click on its blank space still lets the keys
    // scroll it.
    if (qobject_cast<QScrollArea*>(widget) && widget->focusPolicy() == Qt::StrongFocus)
        widget->setFocusPolicy(Qt::ClickFocus);
}

void VorlinStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    // Only a scroll bar that comes with slider options is painted here; every other control goes
    // to the base.
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // The track is the page behind it; only the handle is drawn.
    const QRect handle =
        subControlRect(control, option, SC_ScrollBarSlider, widget)
            .adjusted(scrollHandleInset, scrollHandleInset, -scrollHandleInset, -scrollHandleInset);
    // Nothing is painted when the caller did not ask for the slider part, or when the inset leaves
    // no area, for example on a bar that is too short.
    if (!(bar->subControls & SC_ScrollBarSlider) || handle.isEmpty())
        return;
    const VorlinColors& t = tokens(widget);
    // The highlight needs a real range, the pointer on or pressing the handle, and hover or
    // pressed state together.
    const bool active = bar->maximum != bar->minimum && (bar->activeSubControls & SC_ScrollBarSlider) &&
                        (bar->state & (State_MouseOver | State_Sunken));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(handle), 3, 3);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(shape, active ? t.faint() : t.lineStrong());
    painter->restore();
}

// Lays out the scroll bar as one track with no arrow buttons. The handle's length is its share of
// the page in the whole content, and its start comes from the slider position within the space
// left over.
QRect VorlinStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                  const QWidget* widget) const {
    const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_ScrollBar || !bar)
        return QProxyStyle::subControlRect(control, option, part, widget);
    const bool horizontal = bar->orientation == Qt::Horizontal;
    const QRect track = bar->rect;
    const int length = horizontal ? track.width() : track.height();
    int handleLength = length;
    // When minimum equals maximum, the handle fills the whole track.
    if (bar->maximum != bar->minimum) {
        const qint64 range = qint64(bar->maximum) - bar->minimum;
        // The arithmetic is done in 64 bits so that pageStep × length cannot overflow. With a
        // length of 400, a range of 0–300 and a page step of 100, the handle is 100 × 400 / 400 =
        // 100 px.
        handleLength = int(qint64(bar->pageStep) * length / (range + bar->pageStep));
        if (handleLength < scrollHandleMinimum || range > INT_MAX / 2)
            handleLength = scrollHandleMinimum;
        handleLength = std::min(handleLength, length);
    }
    // With the values above and a slider position of 150, the handle starts 150 / 300 × (400 −
    // 100) = 150 px in; upsideDown counts from the other end.
    const int start = (horizontal ? track.left() : track.top()) +
                      sliderPositionFromValue(bar->minimum, bar->maximum, bar->sliderPosition,
                                              length - handleLength, bar->upsideDown);
    const QRect handle = horizontal ? QRect(start, track.top(), handleLength, track.height())
                                    : QRect(track.left(), start, track.width(), handleLength);
    QRect result;
    switch (part) {
    case SC_ScrollBarGroove:
        result = track;
        break;
    case SC_ScrollBarSlider:
        result = handle;
        break;
    // The pages meet the handle's first and last pixels.
    case SC_ScrollBarSubPage:
        result = horizontal ? QRect(track.topLeft(), QPoint(handle.left(), track.bottom()))
                            : QRect(track.topLeft(), QPoint(track.right(), handle.top()));
        break;
    case SC_ScrollBarAddPage:
        result = horizontal ? QRect(QPoint(handle.right(), track.top()), track.bottomRight())
                            : QRect(QPoint(track.left(), handle.bottom()), track.bottomRight());
        break;
    default:
        // No arrow buttons.
        return {};
    }
    // In right-to-left layouts, horizontal rects are mirrored within the track.
    return visualRect(bar->direction, track, result);
}

QIcon VorlinStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                const QWidget* widget) const {
    // The menu bar's overflow arrow, from the embedded set: the base style's own would load the image
    // plug-ins while the window is made.
    if (icon == SP_ToolBarHorizontalExtensionButton)
        return vorlinIcon(QStringLiteral("chevron_right"));
    if (icon == SP_ToolBarVerticalExtensionButton)
        return vorlinIcon(QStringLiteral("expand_more"));
    // Every other icon comes from the base style.
    return QProxyStyle::standardIcon(icon, option, widget);
}

int VorlinStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    // These sizes match the square that drawPrimitive paints for both kinds of indicator.
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return indicatorSize;
    case PM_ButtonDefaultIndicator:
        // A default push button gets no extra frame space around it.
        return 0;
    case PM_ScrollBarExtent:
        return scrollBarExtent;
    case PM_ScrollBarSliderMin:
        // The same minimum that subControlRect enforces, so Qt's own handle sizing agrees with
        // this layout.
        return scrollHandleMinimum;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

} // namespace vorlin
