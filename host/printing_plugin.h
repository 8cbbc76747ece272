#pragma once

#include <platform/platform.h>

namespace vorlin::host {

// Print support (Qt PrintSupport). Registered so that the set of plug-ins is complete; the application
// makes no call to it.
class PrintingPlugin final : public kit::platform::PrintSupport,
                             public std::enable_shared_from_this<PrintingPlugin> {
public:
    QString name() const { return QStringLiteral("PrintingPlugin"); }
    void registerWith(kit::platform::Platform& platform);
};

} // namespace vorlin::host
