#pragma once

#include "snack_bar.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

class QWidget;

namespace kit::ui {

// How a failed write is shown. Named before the co_await that takes it: GCC 12 destroys a braced
// temporary in a co_await expression twice.
struct WriteFailure {
    // Put before the failure's text: "Error: ", "Failed to save: ".
    QString prefix = QStringLiteral("Error: ");
    FailureLook look = FailureLook::plain;
    // Run before the bar, only while the widget is still shown: puts back what the widget changed ahead.
    std::function<void()> onFailure = {};
};

// Runs a write the user started from `widget`. A failure is shown by showWriteFailure over the widget
// while it is still shown (nothing is shown once it is gone); completes with whether the write stored.
QCoro::Task<bool> runWrite(QWidget* widget, std::function<QCoro::Task<void>()> write, WriteFailure failure);
// The same with "Error: " before the failure's text.
QCoro::Task<bool> runWrite(QWidget* widget, std::function<QCoro::Task<void>()> write);

} // namespace kit::ui
