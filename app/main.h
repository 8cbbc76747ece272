#pragma once

#include <QCoro/QCoroTask>

class QMainWindow;

namespace vorlin {

// The library's entry: brings up the start-up services in order and shows the application inside
// `window`, which the host owns.
QCoro::Task<void> main(QMainWindow* window);

} // namespace vorlin
