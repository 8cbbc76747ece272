#pragma once

#include <QCoro/QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

namespace vorlin {

// Where the picker opens: on the month of its day, or on the list of the range's years, from which a
// chosen year leads to that month in that year.
enum class DatePickerStart { days, years };

// A modal month calendar over the window of `anchor`, opened at `initial` (brought inside the range)
// and offering the days from `first` to `last`. Completes with the picked day, or with nothing when
// the picker is cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* anchor, QDate initial, QDate first, QDate last,
                                                 DatePickerStart start = DatePickerStart::days);

} // namespace vorlin
