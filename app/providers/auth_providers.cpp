/*
 * Exposes the process-wide backend client and its authentication state as state providers. The
 * client pointer is set at start-up through setProcessBackendClient and handed on by
 * supabaseClientProvider. The two stream providers subscribe to the client's auth events, and
 * currentUserProvider reads the user from the deduplicated stream or straight from the client. Two
 * state providers carry sign-up text from one screen to the next.
 */
#include "providers/auth_providers.h"

#include "providers/auth_service.h"

namespace vorlin {

using namespace kit::state;
using kit::backend::AuthChangeEvent;
using kit::backend::AuthState;
using kit::backend::BackendClient;
using kit::backend::User;

namespace {
// Not owned here; stays null until setProcessBackendClient is called.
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
        // The subscription sits behind a shared pointer so the dispose callback can hold it and
        // cancel it when the provider goes away.
        auto subscription = std::make_shared<kit::backend::AuthSubscription>(client->auth().onAuthStateChange(
            [sink](const AuthState& state) {
                if (state.event != AuthChangeEvent::TokenRefreshed)
                    sink.add(state);
            },
            [sink](const kit::backend::AuthException& error) { sink.addError(error); }));
        ref.onDispose([subscription] { subscription->cancel(); });
    },
    {.name = "authState"}};

namespace {
// Two empty users are the same and an empty one differs from a present one; otherwise only id,
// e-mail and both metadata objects are compared.
bool sameUser(const std::optional<User>& a, const std::optional<User>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return a->id == b->id && a->email == b->email && a->userMetadata == b->userMetadata &&
           a->appMetadata == b->appMetadata;
}

// The client's user after every event of its stream, token refreshes and errors included; a value only
// when it differs from the one before.
const StreamProvider<std::optional<User>> clientUserProvider{
    [](Ref& ref, StreamSink<std::optional<User>> sink) {
        BackendClient* client = ref.watch(supabaseClientProvider);
        // The outer optional stays empty until the first publish, so the first value is sent even
        // when nobody is signed in; after that it holds the user last sent.
        auto last = std::make_shared<std::optional<std::optional<User>>>();
        auto publish = [sink, client, last] {
            std::optional<User> user = client->currentUser();
            if (*last && sameUser(**last, user))
                return;
            *last = user;
            sink.add(std::move(user));
        };
        auto subscription = std::make_shared<kit::backend::AuthSubscription>(
            client->auth().onAuthStateChange([publish](const AuthState&) { publish(); },
                                             [publish](const kit::backend::AuthException&) { publish(); }));
        ref.onDispose([subscription] { subscription->cancel(); });
    },
    {.name = "clientUser"}};
} // namespace

// An error on the stream (a refused refresh that a retry mends, a stale link) leaves the session, and so
// the user, in place.
const Provider<std::optional<User>> currentUserProvider{
    [](Ref& ref) -> std::optional<User> {
        const AsyncValue<std::optional<User>> user = ref.watch(clientUserProvider);
        if (user.hasValue())
            return user.value();
        // While the stream is still loading or has failed, the client's own user is asked for
        // directly.
        return ref.read(supabaseClientProvider)->currentUser();
    },
    {.name = "currentUser"}};

const Provider<std::shared_ptr<AuthService>> authServiceProvider{
    [](Ref&) { return std::make_shared<AuthService>(processBackendClient()); }, {.name = "authService"}};

const kit::state::StateProvider<QString> confirmedSignUpEmailProvider{
    [](kit::state::Ref&) { return QString(); }, {.name = "confirmedSignUpEmail"}};

const kit::state::StateProvider<QString> signupFullNameProvider{[](kit::state::Ref&) { return QString(); },
                                                                {.name = "signupFullName"}};

} // namespace vorlin
