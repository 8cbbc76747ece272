/*
 * Builds the modal date dialog. showDatePicker puts the range in order and gives the dialog kit a
 * factory, which makes a DatePicker around a DialogHandle. The picker closes the handle with a day
 * when a day is activated or OK is pressed, and cancels it on Cancel. In the years mode, a year
 * list stands in for the hidden calendar at first. Choosing a year, by click or Return, moves the
 * selection into that year, swaps the list for the calendar and focuses the calendar.
 */
#include "widgets/date_picker.h"

#include "core/app_theme.h"
#include "core/dates.h"
#include "widgets/form_fields.h"
#include "widgets/styled_text.h"
#include "widgets/themed_calendar.h"

#include <ui/dialog.h>

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace vorlin {

namespace {

class DatePicker : public QWidget {
public:
    DatePicker(kit::ui::DialogHandle<QDate> handle, QDate initial, QDate first, QDate last,
               DatePickerStart start)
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
        // The clamp keeps the opening day inside the range. It needs first <= last, which
        // showDatePicker ensures.
        m_calendar->setSelectedDate(std::clamp(initial, first, last));
        // QCalendarWidget emits activated on a double click or on Return over a day, so a single
        // click only selects.
        connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate day) { m_handle.close(day); });
        column->addWidget(m_calendar);
        if (start == DatePickerStart::years)
            addYearList(column, first, last);
        DialogButtonRow buttons = dialogButtonRow(QStringLiteral("OK"), QStringLiteral("datePicker"), this);
        connect(buttons.cancel, &QPushButton::clicked, this, [this] { m_handle.cancel(); });
        connect(buttons.main, &QPushButton::clicked, this,
                [this] { m_handle.close(m_calendar->selectedDate()); });
        column->addLayout(buttons.layout);
        // In the years mode, addYearList has already made the year list the focus proxy.
        if (start == DatePickerStart::days)
            setFocusProxy(m_calendar);
    }

private:
    // Shown in the calendar's place until a year is chosen.
    void addYearList(QVBoxLayout* column, QDate first, QDate last) {
        auto* years = new QListWidget(this);
        years->setObjectName(QStringLiteral("datePickerYears"));
        years->setMinimumSize(m_calendar->minimumSize());
        years->setFrameShape(QFrame::NoFrame);
        // There is one item per year, with both ends included, and the year is also kept as
        // UserRole data for pick.
        for (int year = first.year(); year <= last.year(); ++year) {
            auto* item = new QListWidgetItem(QString::number(year), years);
            item->setTextAlignment(Qt::AlignCenter);
            item->setData(Qt::UserRole, year);
        }
        // The row is the year's offset from the first year. The selection was clamped into the
        // range, so that row exists.
        years->setCurrentRow(m_calendar->selectedDate().year() - first.year());
        years->scrollToItem(years->currentItem(), QAbstractItemView::PositionAtCenter);
        // The arrow keys move the year, Return picks it (and leaves the dialog's OK alone).
        years->installEventFilter(this);
        m_years = years;
        auto pick = [this, years](QListWidgetItem* item) {
            const QDate shown = m_calendar->selectedDate();
            const int year = item->data(Qt::UserRole).toInt();
            const QDate month(year, shown.month(), 1);
            // The day is capped at the target month's length: 29 Feb 2024 with 2023 picked gives
            // 28 Feb 2023. The clamp then keeps an end year inside the range: 15 Mar in a first
            // year whose range starts 1 Jun gives 1 Jun.
            const QDate day(year, shown.month(), std::min(shown.day(), month.daysInMonth()));
            m_calendar->setSelectedDate(
                std::clamp(day, m_calendar->minimumDate(), m_calendar->maximumDate()));
            years->hide();
            m_calendar->show();
            m_calendar->setFocus();
        };
        connect(years, &QListWidget::itemClicked, this, pick);
        // Kept so that Return in eventFilter picks exactly as a click does.
        m_pickYear = pick;
        // Inserted at the calendar's index, so the list takes its place between the title and the
        // buttons.
        column->insertWidget(column->indexOf(m_calendar), years);
        m_calendar->hide();
        setFocusProxy(years);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_years && event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // KeypadModifier is masked out because keypad Enter carries it. Any other modifier, or
            // no current item, lets the key pass.
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
                m_years->currentItem()) {
                m_pickYear(m_years->currentItem());
                return true;
            }
        }
        return QWidget::eventFilter(watched, event);
    }

    kit::ui::DialogHandle<QDate> m_handle;
    QCalendarWidget* m_calendar;
    QListWidget* m_years = nullptr;
    std::function<void(QListWidgetItem*)> m_pickYear;
};

} // namespace

QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* anchor, QDate initial, QDate first, QDate last,
                                                 DatePickerStart start) {
    // An inverted range collapses to the single day `first`, so setDateRange and the clamps get a
    // valid range.
    if (last < first)
        last = first;
    // Holds copies of the arguments, for the dialog kit to build the picker around its own handle.
    std::function<QWidget*(kit::ui::DialogHandle<QDate>)> build =
        [initial, first, last, start](kit::ui::DialogHandle<QDate> handle) -> QWidget* {
        return new DatePicker(std::move(handle), initial, first, last, start);
    };
    kit::ui::DialogOptions options;
    options.maxWidth = 360;
    co_return co_await kit::ui::showDialog<QDate>(anchor, std::move(build), options);
}

} // namespace vorlin
