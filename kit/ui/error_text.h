#pragma once

#include <QString>

#include <exception>

namespace kit::ui {

// The text a failure shows: the exception's what(), "Unknown error" for anything else thrown, empty
// without a failure.
QString errorText(const std::exception_ptr& error);
QString errorText(const std::exception& error);

} // namespace kit::ui
