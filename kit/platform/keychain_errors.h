#pragma once

#include "platform.h"

namespace kit::platform {

// The keychain answered and stayed locked: its unlock prompt was dismissed, or access was denied.
class KeychainLockedException : public PlatformException {
public:
    using PlatformException::PlatformException;
};

} // namespace kit::platform
