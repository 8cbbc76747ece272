#include "providers/auth_providers.h"

#include "providers/auth_service.h"

namespace vorlin {

using namespace kit::state;
using kit::backend::AuthChangeEvent;
using kit::backend::AuthState;
using kit::backend::BackendClient;
using kit::backend::User;

namespace {
BackendClient* g_client = nullptr;
} // namespace

void setProcessBackendClient(BackendClient* client) {
    g_client = client;
}
BackendClient* processBackendClient() {
    return g_client;
}

const Provider<BackendClient*> supabaseClientProvider{[](Ref&) {
                                                          if (!g_client)
                                                              throw StateError(
                                                                  "The backend client has not been set up");
                                                          return g_client;
                                                      },
                                                      {.name = "supabaseClient"}};

const StreamProvider<AuthState> authStateProvider{
    [](Ref& ref, StreamSink<AuthState> sink) {
        BackendClient* client = ref.watch(supabaseClientProvider);
        auto subscription = std::make_shared<kit::backend::AuthSubscription>(client->auth().onAuthStateChange(
            [sink](const AuthState& state) {
                if (state.event != AuthChangeEvent::TokenRefreshed)
                    sink.add(state);
            },
            [sink](const kit::backend::AuthException& error) { sink.addError(error); }));
        ref.onDispose([subscription] { subscription->cancel(); });
    },
    {.name = "authState"}};

const Provider<std::optional<User>> currentUserProvider{
    [](Ref& ref) -> std::optional<User> {
        const AsyncValue<AuthState> state = ref.watch(authStateProvider);
        if (state.hasError())
            return std::nullopt;
        if (state.hasValue()) {
            const auto& session = state.value().session;
            return session ? std::optional<User>(session->user) : std::nullopt;
        }
        // No event yet: the client's current session.
        return ref.read(supabaseClientProvider)->currentUser();
    },
    {.name = "currentUser"}};

const Provider<std::shared_ptr<AuthService>> authServiceProvider{
    [](Ref&) { return std::make_shared<AuthService>(processBackendClient()); }, {.name = "authService"}};

} // namespace vorlin
