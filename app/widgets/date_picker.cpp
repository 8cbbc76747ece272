#include "widgets/date_picker.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <ui/dialog.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTextCharFormat>
#include <QVBoxLayout>

namespace vorlin {

namespace {

// Days in the theme's colours: the chosen one on an accent disc, today ringed, days of the
// neighbouring months muted and days outside the range faint.
class ThemedCalendar : public QCalendarWidget {
public:
    explicit ThemedCalendar(QWidget* parent)
        : QCalendarWidget(parent) {
        QTextCharFormat plain;
        plain.setForeground(tokens(this).ink());
        setWeekdayTextFormat(Qt::Saturday, plain);
        setWeekdayTextFormat(Qt::Sunday, plain);
        QTextCharFormat header;
        header.setForeground(tokens(this).muted());
        setHeaderTextFormat(header);
    }

protected:
    void paintCell(QPainter* painter, const QRect& rect, QDate date) const override {
        const VorlinColors& palette = tokens(this);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const qreal side = std::min(rect.width(), rect.height()) - 4;
        const QRectF disc(rect.center().x() - side / 2 + 0.5, rect.center().y() - side / 2 + 0.5, side, side);
        const bool inRange = date >= minimumDate() && date <= maximumDate();
        const bool chosen = date == selectedDate();
        QColor text = palette.ink();
        if (!inRange)
            text = palette.disabled();
        else if (date.month() != monthShown())
            text = palette.faint();
        if (chosen && inRange) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(palette.accent());
            painter->drawEllipse(disc);
            text = palette.onAccent();
        } else if (date == QDate::currentDate()) {
            painter->setPen(QPen(palette.accent(), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawEllipse(disc);
        }
        painter->setPen(text);
        painter->drawText(rect, Qt::AlignCenter, QString::number(date.day()));
        painter->restore();
    }
};

class DatePicker : public QWidget {
public:
    DatePicker(kit::ui::DialogHandle<QDate> handle, QDate initial, QDate first, QDate last)
        : m_handle(std::move(handle)) {
        setObjectName(QStringLiteral("datePicker"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        auto* title = new StyledText(QStringLiteral("Select date"), TextRole::TitleMedium, this);
        column->addWidget(title);
        m_calendar = new ThemedCalendar(this);
        m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
        m_calendar->setLocale(dates::usLocale());
        m_calendar->setFirstDayOfWeek(Qt::Sunday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(false);
        m_calendar->setMinimumSize(296, 260);
        m_calendar->setDateRange(first, last);
        m_calendar->setSelectedDate(std::clamp(initial, first, last));
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { m_handle.close(day); });
        column->addWidget(m_calendar);
        DialogButtonRow buttons = dialogButtonRow(QStringLiteral("OK"), QStringLiteral("datePicker"), this);
        connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        connect(buttons.main, &QPushButton::clicked, this,
                [this] { m_handle.close(m_calendar->selectedDate()); });
        column->addLayout(buttons.layout);
        setFocusProxy(m_calendar);
    }

private:
    kit::ui::DialogHandle<QDate> m_handle;
    QCalendarWidget* m_calendar;
};

} // namespace

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* anchor, QDate initial, QDate first, QDate last) {
    if (last < first)
        last = first;
    std::function<QWidget*(kit::ui::DialogHandle<QDate>)> build =
        [initial, first, last](kit::ui::DialogHandle<QDate> handle) -> QWidget* {
        return new DatePicker(std::move(handle), initial, first, last);
    };
    kit::ui::DialogOptions options;
    options.maxWidth = 360;
    co_return co_await kit::ui::showDialog<QDate>(anchor, std::move(build), options);
}

} // namespace vorlin
