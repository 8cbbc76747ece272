/*
 * Draws an indeterminate progress ring whose arc turns and swells, and puts such a ring on a busy
 * button. A looping QVariantAnimation drives the ring's phase from 0 to 1 while the widget is
 * shown, and each paint turns that phase into an arc. setButtonBusy attaches a ButtonBusyState
 * child to the button, found again by its object name. That object saves the label, icon, minimum
 * size, enabled state and focus, keeps a small ring centred on each resize, and restore() puts
 * them back before the object is deleted.
 */
#include "progress_ring.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

#include <cmath>
#include <numbers>

namespace kit::ui {

namespace {
// One full cycle of the phase from 0 to 1; in that time the arc's start moves 540 degrees and its
// length grows and shrinks once.
constexpr int kCycleMs = 1600;
} // namespace

ProgressRing::ProgressRing(QWidget* parent)
    : ProgressRing(36, 4, parent) {}

// The animation is a child of the widget and goes with it; a loop count of -1 repeats it until
// hideEvent stops it. Each new value stores the phase and schedules a repaint, where the arc is
// computed.
ProgressRing::ProgressRing(int diameter, qreal strokeWidth, QWidget* parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_strokeWidth(strokeWidth)
    , m_animation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("progressRing"));
    // Mouse events pass through to what lies beneath, so a ring over a button does not take its
    // clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(kCycleMs);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_phase = value.toReal();
        update();
    });
}

// The size hint depends on the diameter, so the layout is told to ask again as well as the ring
// repainted.
void ProgressRing::setDiameter(int diameter) {
    m_diameter = diameter;
    updateGeometry();
    update();
}

void ProgressRing::setStrokeWidth(qreal width) {
    m_strokeWidth = width;
    update();
}

void ProgressRing::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ProgressRing::setTrackColor(const QColor& color) {
    m_trackColor = color;
    update();
}

bool ProgressRing::isAnimating() const {
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize ProgressRing::sizeHint() const {
    return {m_diameter, m_diameter};
}

QSize ProgressRing::minimumSizeHint() const {
    return sizeHint();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The ring fits the smallest of the diameter and the widget's sides and is centred, inset by
    // half the pen so the stroke stays inside. E.g. diameter 36, stroke 4, in a 50x40 widget: side
    // 36, box at (7+2, 2+2) = (9, 4), size 32x32.
    const qreal side = std::min<qreal>({qreal(m_diameter), qreal(width()), qreal(height())});
    const qreal inset = m_strokeWidth / 2;
    const QRectF box((width() - side) / 2 + inset, (height() - side) / 2 + inset, side - m_strokeWidth,
                     side - m_strokeWidth);
    const QColor track = m_trackColor.isValid() ? m_trackColor : palette().color(QPalette::Midlight);
    // A track with zero alpha, such as the transparent one a busy button sets, is not drawn at
    // all.
    if (track.alpha() > 0) {
        painter.setPen(QPen(track, m_strokeWidth));
        painter.drawEllipse(box);
    }
    const QColor color = m_color.isValid() ? m_color : palette().color(QPalette::Highlight);
    painter.setPen(QPen(color, m_strokeWidth, Qt::SolidLine, Qt::RoundCap));
    // The arc turns clockwise while its length swells from a short dash to three quarters and back.
    const qreal sweep = 20 + 250 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * m_phase));
    // E.g. at phase 0 the sweep is 20 degrees from 90 (the top); at phase 0.5 the cosine is -1, so
    // the sweep is 270 and the start 90 - 270 = -180.
    const qreal start = 90 - 540 * m_phase;
    // QPainter takes angles in sixteenths of a degree, and the negative span runs clockwise from
    // the start.
    painter.drawArc(box, int(start * 16), int(-sweep * 16));
}

// The animation starts on show and stops on hide, so a hidden ring makes no repaints.
void ProgressRing::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_animation->start();
}

void ProgressRing::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_animation->stop();
}

namespace {

// The object name by which a button's busy state is looked up among its direct children.
const QString kBusyStateName = QStringLiteral("buttonBusyState");

// Lives on a busy button: remembers its label and keeps the ring in its middle.
class ButtonBusyState : public QObject {
public:
    // Parented to the button, so it is destroyed with it if the button goes first.
    ButtonBusyState(QAbstractButton* button, const QColor& ringColor)
        : QObject(button)
        , m_button(button) {
        setObjectName(kBusyStateName);
        m_text = button->text();
        m_icon = button->icon();
        m_enabled = button->isEnabled();
        m_minimumSize = button->minimumSize();

        // The minimum size is raised to the current size hint before the label is cleared, so the
        // button does not shrink while busy; the old minimum is kept for restore.
        button->setMinimumSize(button->sizeHint().expandedTo(m_minimumSize));
        // Read before disabling, since disabling the button moves the focus away.
        m_hadFocus = button->hasFocus();
        button->setEnabled(false);
        // Disabling moved the focus on; it comes back when the work ends unless the user moved it.
        m_focusMovedTo = QApplication::focusWidget();
        const QColor color = ringColor.isValid()
                                 ? ringColor
                                 : button->palette().color(QPalette::Disabled, QPalette::ButtonText);
        // A 22-pixel ring with a 2.5 stroke and no track, a child of the button so it draws over
        // it.
        m_ring = new ProgressRing(22, 2.5, button);
        m_ring->setTrackColor(Qt::transparent);
        m_ring->setObjectName(QStringLiteral("buttonBusyRing"));
        m_ring->setColor(color);
        button->setText(QString());
        button->setIcon(QIcon());
        placeRing();
        m_ring->show();
        // The filter follows the button's resizes to keep the ring centred.
        button->installEventFilter(this);
    }

    void restore() {
        m_button->removeEventFilter(this);
        delete m_ring;
        m_button->setText(m_text);
        m_button->setIcon(m_icon);
        m_button->setMinimumSize(m_minimumSize);
        m_button->setEnabled(m_enabled);
        QWidget* focus = QApplication::focusWidget();
        // The focus comes back only if the button had it, is enabled again and visible, and the
        // focus is now nowhere or still where disabling sent it; if the user moved it elsewhere it
        // stays there.
        if (m_hadFocus && m_enabled && m_button->isVisible() && (!focus || focus == m_focusMovedTo))
            m_button->setFocus(Qt::OtherFocusReason);
    }

protected:
    // Only the button's resizes matter; the event is passed on, not consumed.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && event->type() == QEvent::Resize)
            placeRing();
        return QObject::eventFilter(watched, event);
    }

private:
    void placeRing() {
        const QSize size = m_ring->sizeHint();
        m_ring->setGeometry((m_button->width() - size.width()) / 2, (m_button->height() - size.height()) / 2,
                            size.width(), size.height());
    }

    QAbstractButton* m_button;
    ProgressRing* m_ring = nullptr;
    QString m_text;
    QIcon m_icon;
    bool m_enabled = true;
    bool m_hadFocus = false;
    QPointer<QWidget> m_focusMovedTo;
    QSize m_minimumSize;
};

// Only direct children are searched; the cast gives null for any other object with that name.
ButtonBusyState* busyStateOf(const QAbstractButton* button) {
    return dynamic_cast<ButtonBusyState*>(
        button->findChild<QObject*>(kBusyStateName, Qt::FindDirectChildrenOnly));
}

} // namespace

// Null buttons are ignored. Busy with a state already present, or not busy without one, changes
// nothing, so repeated calls leave the first saved label in place.
void setButtonBusy(QAbstractButton* button, bool busy, const QColor& ringColor) {
    if (!button)
        return;
    ButtonBusyState* state = busyStateOf(button);
    if (busy && !state) {
        new ButtonBusyState(button, ringColor);
    } else if (!busy && state) {
        // restore runs before deletion so the saved label, size and enabled state are put back.
        state->restore();
        delete state;
    }
}

bool isButtonBusy(const QAbstractButton* button) {
    return button && busyStateOf(button);
}

} // namespace kit::ui
