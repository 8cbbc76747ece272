/*
 * Registers this object as the platform's print support and records its name.
 */
#include "printing_plugin.h"

namespace vorlin::host {

void PrintingPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setPrintSupport(shared_from_this());
    platform.recordRegistration(name());
}

} // namespace vorlin::host
