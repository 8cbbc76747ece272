#pragma once

#include <functional>

class QObject;

namespace vorlin {

// Runs `build` on the next turn of the event loop while `loading`, so that a page makes the widgets its
// data needs while the request for that data is on its way; else at once. `build` must tolerate being
// run more than once (it makes its widgets the first time only).
void buildWhileLoading(QObject* owner, bool loading, const std::function<void()>& build);

} // namespace vorlin
