#pragma once

#include <state/core.h>

#include <QCoro/QCoroTask>

#include <vector>

class QMainWindow;

namespace vorlin {

// The application's look (style, palette, fonts, style sheet) in the system's appearance, set before
// the host makes its window so that no widget is styled twice.
void applyStartTheme();

// The library's entry: brings up the start-up services in order and shows the application inside
// `window`, which the host owns. The host gives no overrides; a measurement may replace a provider.
QCoro::Task<void> main(QMainWindow* window, std::vector<kit::state::Override> overrides = {});

} // namespace vorlin
