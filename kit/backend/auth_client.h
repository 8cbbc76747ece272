#pragma once

#include "backend_exception.h"
#include "session.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace kit::backend {

class SessionStore;
class Transport;

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, PasswordRecovery };

struct AuthState {
    AuthChangeEvent event = AuthChangeEvent::InitialSession;
    std::optional<Session> session;
    // A signed-in event whose session came from a sign-up's confirmation link.
    bool fromSignUp = false;
    // A password sign-in, the first of an address signed up here whose confirmation link signed nobody
    // in here (followed elsewhere, or after its verifier was gone).
    bool firstAfterSignUp = false;
};

// A sign-in or sign-up answer: a session when the account is signed in, otherwise the user alone
// (a sign-up waiting for its confirmation mail).
struct AuthResponse {
    std::optional<Session> session;
    std::optional<User> user;
};

// A callback link that signed nobody in, as the window words it.
struct LinkAnswer {
    // `detail` holds the address of the sign-up made here (or is empty) where the kind names a sign-up.
    enum class Kind {
        Rejected,                // expired, used, forged, or no sign-in waits for it
        SignUpConfirmed,         // the service confirmed the address (on the way, or earlier)
        ResetExpired,            // a password reset's link, too late or used
        SignUpExpired,           // a sign-up's link, too late: nothing was confirmed
        SignUpAndResetExpired,   // a sign-up's or a reset's link, too late, while both wait
        ConfirmedOrResetExpired, // a sign-up's link that confirmed the address, or a reset's too late
        Failed,                  // it could not be completed; `detail` says why
    };
    Kind kind = Kind::Rejected;
    QString detail;
};

struct AuthOptions {
    // Callback links are `<urlScheme>://login-callback`.
    QString urlScheme = QStringLiteral("vorlin");
    // The session and the code verifier are kept in the keychain under `<prefix>.session` and
    // `<prefix>.code-verifier`.
    QString keychainKeyPrefix = QStringLiteral("vorlin.backend");
    // While no keychain answers, they are kept in a file in this folder instead; empty: not at all
    // (see SessionStore).
    QString fallbackFolder;
    // A sign-up confirmation or password reset started here waits this long for its link (longer than
    // the service's mail links hold, so that a late link is still told by its flow).
    std::chrono::seconds mailFlowLifetime{24 * 60 * 60};
    // How long the service's mail links hold: a sign-up's link refused sooner was used, and its use
    // confirmed the address.
    std::chrono::seconds mailLinkLifetime{60 * 60};
    // A browser sign-in started here waits this long for its link.
    std::chrono::seconds browserFlowLifetime{10 * 60};
    // This computer's time, by which the waiting flows and the session's expiry are measured; empty:
    // the system clock.
    std::function<QDateTime()> clock;
    bool autoRefreshToken = true;
    // Listen to the platform's incoming links and complete sign-ins from callback links.
    bool detectSessionInLinks = true;
    // A session is refreshed this long before it expires (at most half of its lifetime).
    std::chrono::seconds expiryMargin{30};
    // After an automatic refresh failed because the server could not be reached.
    std::chrono::milliseconds refreshRetryInterval{10000};
};

namespace detail {
class Notifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void fired();
};
struct Listeners;
struct RefreshFlight;
} // namespace detail

// Keeps a listener of the authentication events registered; the listener is removed when this is
// destroyed or cancelled.
class AuthSubscription {
public:
    AuthSubscription() = default;
    AuthSubscription(std::weak_ptr<detail::Listeners> listeners, quint64 id);
    AuthSubscription(AuthSubscription&& other) noexcept;
    AuthSubscription& operator=(AuthSubscription&& other) noexcept;
    AuthSubscription(const AuthSubscription&) = delete;
    AuthSubscription& operator=(const AuthSubscription&) = delete;
    ~AuthSubscription();
    void cancel();

private:
    std::weak_ptr<detail::Listeners> m_listeners;
    quint64 m_id = 0;
};

// The authentication side of the backend client: session, sign-in flows and the event stream.
class AuthClient : public QObject {
    Q_OBJECT
public:
    AuthClient(const Transport& transport, AuthOptions options, QObject* parent = nullptr);
    ~AuthClient() override;

    // Restores the stored session and announces the initial-session event before it returns; then
    // checks the session in the background and starts listening for callback links. Later calls do
    // nothing. Never fails: an unreadable keychain starts signed out.
    QCoro::Task<void> initialize();

    std::optional<Session> currentSession() const { return m_session; }
    std::optional<User> currentUser() const;
    // `<scheme>://login-callback`, the default redirect target of every flow.
    QString callbackUrl() const;

    QCoro::Task<AuthResponse> signInWithPassword(QString email, QString password);
    // With a fresh PKCE challenge; an empty `redirectTo` means the callback URL. `data` (when not empty)
    // becomes the account's user metadata.
    QCoro::Task<AuthResponse> signUp(QString email, QString password, QString redirectTo = {},
                                     QJsonObject data = {});
    QCoro::Task<void> resetPasswordForEmail(QString email, QString redirectTo = {});
    // One refresh at a time: callers while one runs share its outcome. Refused by the service (4xx):
    // signed out, the stored session removed. Not reached (or a 5xx): the session stays and the error
    // also goes on the event stream.
    QCoro::Task<Session> refreshSession();
    // Completes a PKCE flow with the waiting verifiers, newest first, until the service takes one (a
    // code of another flow is refused as `bad_code_verifier`); a completed exchange ends every waiting
    // flow, a refused code leaves them waiting for their own links.
    QCoro::Task<Session> exchangeCodeForSession(QString code);
    // Stores a fresh verifier and returns the service's sign-in address for `provider`.
    QCoro::Task<QUrl> getOAuthSignInUrl(QString provider, QString redirectTo = {});
    // Opens the sign-in address through the platform's link opener; ends once the opener accepted it
    // (the session arrives later through the callback link). A refused or failing open throws an
    // AuthException with the code `browserNotOpenedCode`.
    QCoro::Task<void> signInWithOAuth(QString provider, QString redirectTo = {});
    static constexpr const char* browserNotOpenedCode = "browser_not_opened";
    // Forgets the session and the verifier here (keychain and its fallback file included) and announces
    // the sign-out, then
    // revokes the session at the service; 401, 403 and 404 answers are ignored, other failures thrown.
    QCoro::Task<void> signOut();
    // The account as the service knows it now.
    QCoro::Task<User> getUser();
    // Changes the signed-in account (`PUT /user`, e.g. {"phone": …}, which has the service send a code
    // to the new number) and returns the account as the service answers.
    QCoro::Task<User> updateUser(QJsonObject attributes);
    // Checks a code the service sent (`POST /verify` with `type`, the address or number and `token`).
    // The session the service answers with becomes current when it is of the account signed in here,
    // announced as a token refresh.
    QCoro::Task<Session> verifyOtp(QJsonObject params);

    // The bearer for a data request: the access token, refreshed first when it has expired or is about
    // to; empty when signed out.
    QCoro::Task<QString> accessTokenForRequest();

    // Calls `onEvent` (or `onError`) with the latest event (or error) at once, then with every later one.
    [[nodiscard]] AuthSubscription onAuthStateChange(std::function<void(const AuthState&)> onEvent,
                                                     std::function<void(const AuthException&)> onError = {});

    // Handles a link handed to the program; only `<scheme>://login-callback` links are acted on.
    QCoro::Task<void> handleCallbackLink(QUrl url);

    // The session file used while no keychain answers ("" when there is none).
    QString fallbackFilePath() const;

    // The latest link answer not yet taken (`linkAnswered` tells when there is one), so that a link
    // handled before the window was made is still answered.
    std::optional<LinkAnswer> takeLinkAnswer();

Q_SIGNALS:
    void authStateChanged(const kit::backend::AuthState& state);
    void authErrorOccurred(const kit::backend::AuthException& error);
    // A callback link that cannot sign anybody in: it carries an error (an expired or used mail link),
    // its code was refused, or no sign-in is waiting for it. What the link says is only logged.
    void callbackLinkRejected();
    // A code link that no waiting flow took while an address signed up here waits for its first
    // sign-in: the service has confirmed the address on the way, so the user can sign in with it.
    void signUpConfirmed(const QString& email);
    // A new session (a sign-in, a reset link) that could not be kept because the keychain stayed
    // locked: it holds for this run only.
    void sessionNotKept();
    // A password reset's link came after its flow had expired, and no other sign-in waits.
    void resetLinkExpired();
    // A link that could not be completed for another reason (not reached, the service failed).
    void callbackLinkFailed(const QString& reason);
    // Any of the above: `takeLinkAnswer` holds it.
    void linkAnswered();

private:
    enum class Flow { Browser, SignUp, Recovery };
    struct PendingFlow {
        QString verifier;
        Flow flow = Flow::Browser;
        qint64 startedAtMs = 0;
    };
    struct SignUpRecord {
        QString email;
        qint64 atMs = 0;
        // the first sign-up of the address here
        qint64 firstAtMs = 0;
        // known here to be confirmed (a link of it came)
        bool confirmed = false;
    };

    QString sessionKey() const;
    QString verifierKey() const;
    QString signUpKey() const;
    QDateTime now() const;
    qint64 nowMs() const;
    bool isCallbackAddress(const QUrl& url) const;
    qint64 marginFor(const Session& session) const;

    QCoro::Task<QByteArray> authCall(QByteArray method, QByteArray pathAndQuery, QJsonObject body,
                                     QString bearer);
    QCoro::Task<Session> requestSession(QByteArray grantType, QJsonObject body);
    // A request that mails a link of the flow with `challenge`; a refused one ends that flow.
    QCoro::Task<QByteArray> mailingCall(QByteArray path, QJsonObject body, QString challenge);
    // `/user` with the access token; the answer read as the account.
    QCoro::Task<User> userCall(QByteArray method, QJsonObject body);
    QCoro::Task<QString> startPkceFlow(Flow flow);
    // The flows waiting for their links, newest first; expired ones are dropped.
    QCoro::Task<std::vector<PendingFlow>> pendingFlows();
    // Keeps the waiting flows in the store; when it refuses, they hold for this run.
    QCoro::Task<void> savePendingFlows();
    QCoro::Task<void> removeVerifier();
    // Forgets the waiting flow whose challenge this is.
    QCoro::Task<void> dropFlow(QString challenge);
    void answerLink(LinkAnswer answer);
    QCoro::Task<std::optional<Session>> exchangeWithStoredVerifier(QString code);

    // The sign-ups of this device still waiting for their first sign-in, newest first (preferences).
    QCoro::Task<std::vector<SignUpRecord>> signUpRecords();
    QCoro::Task<void> saveSignUpRecords(std::vector<SignUpRecord> records);
    QCoro::Task<void> noteSignUp(QString email);
    // Drops the record of `email`; true when there was one.
    QCoro::Task<bool> takeSignUpRecord(QString email);
    QCoro::Task<void> markSignUpConfirmed(QString email);
    // The answer to a mail link the service refused (expired or used), by what waits here.
    LinkAnswer refusedMailLink(const std::vector<PendingFlow>& waiting,
                               const std::vector<SignUpRecord>& signUps) const;
    // The answer to a code link that signed nobody in, by what waited here; empty: no such words.
    static std::optional<LinkAnswer> spoiledCodeLink(const std::vector<PendingFlow>& waiting,
                                                     const std::vector<SignUpRecord>& signUps);

    void setSession(std::optional<Session> session);
    QCoro::Task<void> commitSession(std::optional<Session> session, AuthChangeEvent event,
                                    bool fromSignUp = false, bool firstAfterSignUp = false);
    // False when the keychain stayed locked and the session is held for this run only.
    QCoro::Task<bool> persistSession();
    void announce(AuthChangeEvent event, bool fromSignUp = false, bool firstAfterSignUp = false);
    void announceError(const AuthException& error);

    QCoro::Task<Session> sharedRefresh();
    QCoro::Task<void> runRefresh(std::shared_ptr<detail::RefreshFlight> flight);
    QCoro::Task<void> refreshIfDue();
    void scheduleRefresh();
    void listenForLinks();

    const Transport& m_transport;
    AuthOptions m_options;
    std::unique_ptr<SessionStore> m_store;
    QSet<QString> m_exchanging; // codes whose exchange is under way
    bool m_initialized = false;
    std::optional<Session> m_session;
    quint64 m_generation = 0;
    std::shared_ptr<detail::RefreshFlight> m_refresh;
    QTimer m_refreshTimer;

    quint64 m_persistWanted = 0;
    quint64 m_persistDone = 0;
    bool m_persisting = false;
    bool m_lastPersistLocked = false;
    detail::Notifier m_persisted;

    std::vector<PendingFlow> m_pending; // newest first
    std::optional<LinkAnswer> m_linkAnswer;
    bool m_pendingLoaded = false;

    std::shared_ptr<detail::Listeners> m_listeners;
    std::variant<std::monostate, AuthState, AuthException> m_latest;
};

} // namespace kit::backend

Q_DECLARE_METATYPE(kit::backend::AuthState)
Q_DECLARE_METATYPE(kit::backend::AuthException)
