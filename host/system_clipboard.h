#pragma once

#include <platform/platform.h>

namespace vorlin::host {

// The desktop clipboard (QGuiApplication::clipboard()).
class SystemClipboard final : public kit::platform::Clipboard {
public:
    void setText(const QString& text) override;
    QString text() const override;
};

} // namespace vorlin::host
