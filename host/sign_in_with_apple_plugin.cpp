/*
 * Registers this object as the platform's Apple sign-in button and records its name among the
 * registrations.
 */
#include "sign_in_with_apple_plugin.h"

namespace vorlin::host {

void SignInWithApplePlugin::registerWith(kit::platform::Platform& platform) {
    platform.setAppleSignInButton(shared_from_this());
    platform.recordRegistration(name());
}

} // namespace vorlin::host
