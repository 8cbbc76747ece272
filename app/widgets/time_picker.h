#pragma once

#include <QCoro/QCoroTask>
#include <QTime>

#include <optional>

class QWidget;

namespace vorlin {

// A modal picker of an hour (0 to 23) and a minute over the window of `anchor`, opened at `initial`
// (midnight when it is not valid). Completes with the picked time, or with nothing when the picker is
// cancelled or dismissed.
QCoro::Task<std::optional<QTime>> showTimePicker(QWidget* anchor, QTime initial);

} // namespace vorlin
