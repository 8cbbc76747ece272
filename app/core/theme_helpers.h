#pragma once

#include "core/app_theme.h"

#include <QColor>

// Shared by the theme and its style sheet.
namespace vorlin::theme {

// `top` painted over `bottom`.
QColor over(const QColor& top, const QColor& bottom);

// The name a widget's `textRole` property carries for the role.
const char* roleName(TextRole role);

} // namespace vorlin::theme
