/*
 * Paints a QCalendarWidget's days in the theme's colours and rewires its keyboard focus. The
 * constructor makes the four month-bar buttons Tab stops, makes the day view one strong-focus stop
 * after them, and filters the day view's events so that its focus changes repaint the days; focus
 * that reaches the calendar itself is passed on to the day view in focusInEvent. paintCell draws
 * each day from the active palette: the chosen day on an accent disc, today as a ring or tint, a
 * focus circle while the day view has focus, then the number and whatever paintMarks adds. The
 * weekend and header text formats are applied again on every palette or style change.
 */
#include "widgets/themed_calendar.h"

#include "core/vorlin_colors.h"
#include "widgets/painting.h"

#include <ui/keyboard.h>

#include <QAbstractItemView>
#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QTextCharFormat>
#include <QToolButton>

#include <algorithm>

namespace vorlin {

ThemedCalendar::ThemedCalendar(QWidget* parent, TodayLook today)
    : QCalendarWidget(parent)
    , m_today(today) {
    // Applied at once so that Saturday and Sunday start in plain ink like the other days and the
    // header row in the muted colour.
    applyTextColours();
    // The month arrows and the month and year buttons are Tab stops; the days are one, moved by the
    // arrow keys (a day, a week) and Page Up and Down (a month), Return picking.
    for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton",
                             "qt_calendar_nextmonth"})
        if (auto* button = findChild<QToolButton*>(QLatin1String(name))) {
            button->setFocusPolicy(Qt::TabFocus);
            // The month arrows paint no focus of their own.
            if (QLatin1String(name).endsWith(QLatin1String("month")))
                kit::ui::addFocusRing(button, 6);
        }
    if (auto* days = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"))) {
        days->setFocusPolicy(Qt::StrongFocus);
        // The filter sees the day view's FocusIn and FocusOut, so the focus circle that paintCell
        // draws from daysHaveFocus follows the focus.
        days->installEventFilter(this);
        // Tab order as shown: the bar above the days first. The calendar itself is no stop (a focus
        // proxy would make Tab jump to the days first); focus given to it goes on to the days.
        setFocusProxy(nullptr);
        setFocusPolicy(Qt::NoFocus);
        // Holds the last button found, so a missing button is skipped and the chain still links
        // those present; the last one found leads on to the days.
        QWidget* before = nullptr;
        for (const char* name : {"qt_calendar_prevmonth", "qt_calendar_monthbutton", "qt_calendar_yearbutton",
                                 "qt_calendar_nextmonth"}) {
            auto* button = findChild<QToolButton*>(QLatin1String(name));
            if (before && button)
                QWidget::setTabOrder(before, button);
            before = button ? button : before;
        }
        if (before)
            QWidget::setTabOrder(before, days);
    }
}

// The original focus reason is passed on to the day view rather than a generic one.
void ThemedCalendar::focusInEvent(QFocusEvent* event) {
    QCalendarWidget::focusInEvent(event);
    if (auto* days = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview")))
        days->setFocus(event->reason());
}

bool ThemedCalendar::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) && watched->isWidgetType())
        if (auto* days = qobject_cast<QAbstractItemView*>(watched))
            days->viewport()->update();
    // The base filter's answer is returned, so the event still goes on to the view.
    return QCalendarWidget::eventFilter(watched, event);
}

bool ThemedCalendar::daysHaveFocus() const {
    const auto* days = findChild<QAbstractItemView*>(QStringLiteral("qt_calendar_calendarview"));
    return days && days->hasFocus();
}

void ThemedCalendar::changeEvent(QEvent* event) {
    QCalendarWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyTextColours();
}

void ThemedCalendar::applyTextColours() {
    QTextCharFormat plain;
    plain.setForeground(tokens(this).ink());
    setWeekdayTextFormat(Qt::Saturday, plain);
    setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(tokens(this).muted());
    setHeaderTextFormat(header);
}

bool ThemedCalendar::isChosen(QDate date) const {
    return date == selectedDate();
}

void ThemedCalendar::paintMarks(QPainter*, const QRect&, QDate) const {}

void ThemedCalendar::paintCell(QPainter* painter, const QRect& rect, QDate date) const {
    const VorlinColors& palette = tokens(this);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The bottom m_markRoom pixels are left to paintMarks; the disc and the number are centred in
    // the rest.
    const QRect day = rect.adjusted(0, 0, 0, -m_markRoom);
    // The disc is the shorter side less 4 pixels: a 40 by 36 day with no mark room gives a
    // 32-pixel disc, which leaves room for the focus circle drawn 1 pixel outside it.
    const qreal side = std::min(day.width(), day.height()) - 4;
    const QRectF disc(day.center().x() - side / 2 + 0.5, day.center().y() - side / 2 + 0.5, side, side);
    const bool inRange = date >= minimumDate() && date <= maximumDate();
    QColor text = palette.ink();
    QFont font = painter->font();
    // Out-of-range days are disabled even inside the shown month; only in-range days of the
    // neighbouring months are faint.
    if (!inRange)
        text = palette.disabled();
    else if (date.month() != monthShown())
        text = palette.faint();
    // Only an in-range day gets the chosen disc, and the disc wins over today's mark, so today
    // when chosen shows just the disc with onAccent text.
    if (inRange && isChosen(date)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette.accent());
        painter->drawEllipse(disc);
        text = palette.onAccent();
    } else if (date == QDate::currentDate()) {
        // The ring keeps the colour chosen above; the tint also turns the number bold and accent.
        if (m_today == TodayLook::ring) {
            painter->setPen(QPen(palette.accent(), 1));
            painter->setBrush(Qt::NoBrush);
        } else {
            painter->setPen(Qt::NoPen);
            painter->setBrush(withOpacity(palette.accent(), 0.2));
            text = palette.accent();
            font.setBold(true);
        }
        painter->drawEllipse(disc);
    }
    // The day the keys have moved to.
    if (date == selectedDate() && daysHaveFocus()) {
        QRectF ring = disc.adjusted(-1, -1, 1, 1);
        paintFocusCircle(*painter, ring, palette.ring());
    }
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(day, Qt::AlignCenter, QString::number(date.day()));
    // paintMarks gets the whole cell, mark room included, and runs after the number so its marks
    // lie on top.
    paintMarks(painter, rect, date);
    // Undoes the pen, brush, font and render hint so the next day starts from the calendar's own
    // painter state.
    painter->restore();
}

} // namespace vorlin
