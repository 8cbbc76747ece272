#pragma once

#include <QCoro/QCoroTask>
#include <QDate>

#include <optional>

class QWidget;

namespace vorlin {

// A modal month calendar over the window of `anchor`, opened at `initial` (brought inside the range)
// and offering the days from `first` to `last`. Completes with the picked day, or with nothing when
// the picker is cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showDatePicker(QWidget* anchor, QDate initial, QDate first, QDate last);

} // namespace vorlin
