#include "widgets/date_picker.h"

#include "core/app_theme.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"

#include <ui/dialog.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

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
        m_calendar = new QCalendarWidget(this);
        m_calendar->setObjectName(QStringLiteral("datePickerCalendar"));
        m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        m_calendar->setFirstDayOfWeek(Qt::Sunday);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        m_calendar->setGridVisible(false);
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
