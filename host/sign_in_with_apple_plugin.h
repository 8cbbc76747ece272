#pragma once

#include <platform/platform.h>

namespace vorlin::host {

// The application draws the "Sign in with Apple" button itself and signs in through the browser, so
// this plug-in has nothing to call; it is registered so that the set of plug-ins is complete.
class SignInWithApplePlugin final : public kit::platform::AppleSignInButton,
                                    public std::enable_shared_from_this<SignInWithApplePlugin> {
public:
    QString name() const { return QStringLiteral("SignInWithApplePlugin"); }
    void registerWith(kit::platform::Platform& platform);
};

} // namespace vorlin::host
