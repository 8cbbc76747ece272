#pragma once

#include <functional>

namespace kit::async {

// Calls `work` once, after the next frame the application paints, or after 3 s when none is painted.
void afterNextFrame(std::function<void()> work);

} // namespace kit::async
