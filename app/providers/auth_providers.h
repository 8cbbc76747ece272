#pragma once

#include <backend/backend_client.h>
#include <state/state.h>

#include <QString>

#include <memory>
#include <optional>

namespace vorlin {

class AuthService;

// The process-wide backend client, made and initialised at start-up; not owned here.
void setProcessBackendClient(kit::backend::BackendClient* client);
kit::backend::BackendClient* processBackendClient();

// The initialised backend client (fails while start-up has set none).
extern const kit::state::Provider<kit::backend::BackendClient*> supabaseClientProvider;
// Authentication events without token refreshes.
extern const kit::state::StreamProvider<kit::backend::AuthState> authStateProvider;
// The client's signed-in user, or none; read again on every authentication event and error.
extern const kit::state::Provider<std::optional<kit::backend::User>> currentUserProvider;
extern const kit::state::Provider<std::shared_ptr<AuthService>> authServiceProvider;

// An address whose sign-up was confirmed by a link that could not sign in here; the sign-in page takes
// it into its e-mail field once.
extern const kit::state::StateProvider<QString> confirmedSignUpEmailProvider;

// The full name typed at sign-up, kept in memory for the profile set-up; empty when there is none.
extern const kit::state::StateProvider<QString> signupFullNameProvider;

} // namespace vorlin
