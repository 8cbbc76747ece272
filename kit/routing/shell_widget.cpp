/*
 * Gives the abstract shell frame an out-of-line default destructor.
 */
#include "shell_widget.h"

namespace kit::routing {

ShellWidget::~ShellWidget() = default;

} // namespace kit::routing
