/*
 * Keeps the signed-in session of an auth service. It restores the session from a SessionStore at
 * start, refreshes it before expiry through one shared refresh, persists each change and announces
 * it both through Qt signals and to callback subscribers. Sign-up, password reset and browser
 * sign-in each start a PKCE flow whose verifier is stored, newest first and at most five, until a
 * callback link's code is exchanged with one of them. Sign-ups made on this device are recorded in
 * preferences so that a refused or spent link can be explained. Coroutines re-check a QPointer
 * after every suspension, and a generation counter drops results that a later session change has
 * overtaken.
 */
#include "auth_client.h"

#include "encoding.h"
#include "pkce.h"
#include "session_store.h"
#include "transport.h"

#include <async/async.h>
#include <platform/keychain_errors.h>
#include <platform/platform.h>

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QUrlQuery>

#include <algorithm>
#include <limits>

namespace kit::backend {

namespace {
Q_LOGGING_CATEGORY(lcAuth, "vorlin.backend.auth")

constexpr int kMaxTimerMs = 24 * 60 * 60 * 1000;
// Caps both the waiting PKCE flows and the sign-up records; inserting a sixth entry drops the
// oldest.
constexpr std::size_t kMaxPendingFlows = 5;
// Sign-up records older than seven days (604,800,000 ms) are skipped when read.
constexpr qint64 kSignUpRecordMs = qint64(7) * 24 * 60 * 60 * 1000;
// Text of the link_rejected error put on the error stream when a callback link carries an error.
const QString kRejectedLink = QStringLiteral("This link has expired or was already used.");

// The service said no (as opposed to: not reached, failed itself, or asked to try again later).
bool isRefusal(const AuthException& e) {
    // Network errors and 5xx answers are not refusals, and neither are 408 and 429. For example,
    // 400, 401 or 404 count as a refusal, while 429 or 503 do not.
    return !e.isNetworkError() && e.status() >= 400 && e.status() < 500 && e.status() != 408 &&
           e.status() != 429;
}

QString addressKey(const QString& email) {
    return email.trimmed().toLower();
}

QHash<QString, QString> linkParameters(const QUrl& url) {
    QHash<QString, QString> params;
    // Both the query and the fragment are read, so parameters work in either; a key present in
    // both keeps the fragment's value, which is inserted last.
    for (const QString& part : {url.query(QUrl::FullyEncoded), url.fragment(QUrl::FullyEncoded)}) {
        QString form = part;
        // QUrlQuery does not decode '+' as a space, so it is rewritten first; a form-encoded "a+b"
        // becomes "a b".
        form.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const auto& [key, value] : QUrlQuery(form).queryItems(QUrl::FullyDecoded))
            params.insert(key, value);
    }
    return params;
}
} // namespace

namespace detail {
// Shared by the client and, weakly, by its subscriptions, so a subscription that outlives the
// client cancels against nothing. Ids start at 1 and only grow, which lets 0 mark an empty
// subscription.
struct Listeners {
    struct Entry {
        quint64 id;
        std::function<void(const AuthState&)> onEvent;
        std::function<void(const AuthException&)> onError;
    };
    std::vector<Entry> entries;
    quint64 nextId = 1;

    // The returned pointer is valid only until entries next changes.
    const Entry* find(quint64 id) const {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }
    // announce walks this snapshot of ids and looks each one up again, so a callback may add or
    // remove listeners during the walk.
    std::vector<quint64> ids() const {
        std::vector<quint64> out;
        for (const auto& e : entries)
            out.push_back(e.id);
        return out;
    }
};

// One refresh shared by every caller that asks while it runs. Once finished is set and done has
// fired, either session or error holds the outcome.
struct RefreshFlight {
    Notifier done;
    bool finished = false;
    std::optional<Session> session;
    std::exception_ptr error;
};
} // namespace detail

AuthSubscription::AuthSubscription(std::weak_ptr<detail::Listeners> listeners, quint64 id)
    : m_listeners(std::move(listeners))
    , m_id(id) {}

// The moved-from subscription is left with id 0 and an empty weak pointer, so its destructor
// removes nothing.
AuthSubscription::AuthSubscription(AuthSubscription&& other) noexcept
    : m_listeners(std::move(other.m_listeners))
    , m_id(std::exchange(other.m_id, 0)) {}

AuthSubscription& AuthSubscription::operator=(AuthSubscription&& other) noexcept {
    // The current listener is cancelled before another one is taken over; assigning to itself
    // changes nothing.
    if (this != &other) {
        cancel();
        m_listeners = std::move(other.m_listeners);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

AuthSubscription::~AuthSubscription() {
    cancel();
}

void AuthSubscription::cancel() {
    // When the client's listener list is gone, lock fails and only local state is reset; a second
    // cancel finds nothing to erase.
    if (auto listeners = m_listeners.lock()) {
        std::erase_if(listeners->entries, [this](const auto& e) { return e.id == m_id; });
    }
    m_listeners.reset();
    m_id = 0;
}

AuthClient::AuthClient(const Transport& transport, AuthOptions options, QObject* parent)
    : QObject(parent)
    , m_transport(transport)
    , m_options(std::move(options))
    , m_store(std::make_unique<SessionStore>(m_options.fallbackFolder))
    , m_listeners(std::make_shared<detail::Listeners>()) {
    // Single-shot, and re-armed by scheduleRefresh after each session change; the timeout runs
    // refreshIfDue detached, so its exceptions are logged rather than thrown into the event loop.
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this,
            [this] { async::runDetached(refreshIfDue(), QStringLiteral("Refreshing the session")); });
}

AuthClient::~AuthClient() = default;

QString AuthClient::sessionKey() const {
    // All three stored keys share keychainKeyPrefix; prefix "p" gives "p.session",
    // "p.code-verifier" and "p.sign-ups".
    return m_options.keychainKeyPrefix + QStringLiteral(".session");
}
QString AuthClient::verifierKey() const {
    return m_options.keychainKeyPrefix + QStringLiteral(".code-verifier");
}
QString AuthClient::signUpKey() const {
    return m_options.keychainKeyPrefix + QStringLiteral(".sign-ups");
}
QDateTime AuthClient::now() const {
    // A clock from the options replaces the system time, and both are turned to UTC.
    return m_options.clock ? m_options.clock().toUTC() : QDateTime::currentDateTimeUtc();
}
qint64 AuthClient::nowMs() const {
    return now().toMSecsSinceEpoch();
}
QString AuthClient::fallbackFilePath() const {
    return m_store->fallbackFilePath();
}
QString AuthClient::callbackUrl() const {
    return m_options.urlScheme + QStringLiteral("://login-callback");
}

std::optional<User> AuthClient::currentUser() const {
    if (!m_session)
        return std::nullopt;
    return m_session->user;
}

qint64 AuthClient::marginFor(const Session& session) const {
    const qint64 margin = m_options.expiryMargin.count();
    // Half the session's lifetime caps the margin. With a 60 s margin and expiresIn of 40 s the
    // margin is 20 s; an expiresIn of 0 or less keeps the full margin.
    return session.expiresIn > 0 ? std::min(margin, session.expiresIn / 2) : margin;
}

bool AuthClient::isCallbackAddress(const QUrl& url) const {
    return url.isValid() && url.scheme().compare(m_options.urlScheme, Qt::CaseInsensitive) == 0 &&
           url.host() == QLatin1String("login-callback") && url.path().isEmpty() &&
           url.userInfo().isEmpty() && url.port() == -1;
}

// ---- start-up -------------------------------------------------------------------------------------

QCoro::Task<void> AuthClient::initialize() {
    // A second call returns at once. The flag is set before the first await, so a call made while
    // the first one is suspended also returns at once.
    if (m_initialized) {
        qCInfo(lcAuth) << "The backend client is already initialised; skipped.";
        co_return;
    }
    m_initialized = true;
    // The client may be destroyed while this coroutine is suspended; each resumption checks self
    // before touching members.
    QPointer<AuthClient> self(this);

    std::optional<Session> restored;
    bool unreadable = false;
    try {
        const QString key = sessionKey();
        const std::optional<QString> stored = co_await m_store->read(key);
        if (stored) {
            // A stored text that fromJson cannot turn into a session marks the entry for removal.
            // A read that throws starts signed out instead and leaves the entry in place.
            restored = Session::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object(), now());
            unreadable = !restored;
        }
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Could not read the stored session; starting signed out:" << e.what();
    }
    if (!self)
        co_return;
    if (unreadable) {
        qCWarning(lcAuth) << "The stored session could not be read; it is dropped.";
        try {
            const QString key = sessionKey();
            co_await m_store->remove(key);
        } catch (const std::exception& e) {
            qCWarning(lcAuth).noquote() << "Could not remove the stored session:" << e.what();
        }
        if (!self)
            co_return;
    }

    // The session is set directly, not through setSession, so no timer is armed yet; the detached
    // refreshIfDue below either refreshes at once or arms it.
    m_session = std::move(restored);
    // Every session change bumps the generation; coroutines that captured an older value drop
    // their result.
    ++m_generation;
    // Announced even when nothing was restored, so subscribers learn that the client starts signed
    // out.
    announce(AuthChangeEvent::InitialSession);

    if (m_options.detectSessionInLinks)
        listenForLinks();
    async::runDetached(refreshIfDue(), QStringLiteral("Checking the stored session"));
}

QCoro::Task<void> AuthClient::refreshIfDue() {
    if (!m_session)
        co_return;
    // Not yet within the margin: the timer is armed for the due time instead.
    if (!m_session->expiresWithin(marginFor(*m_session), now())) {
        scheduleRefresh();
        co_return;
    }
    try {
        co_await sharedRefresh();
    } catch (const std::exception&) {
        // The refresh has logged it and acted on it (signed out, or an error on the stream).
    }
}

void AuthClient::listenForLinks() {
    try {
        // Platform::instance or incomingLinks may throw; the client then runs without link
        // detection.
        auto& links = platform::Platform::instance().incomingLinks();
        QPointer<AuthClient> self(this);
        // Each link is handled in its own detached coroutine, so a failure is logged rather than
        // thrown into the signal.
        connect(&links, &platform::IncomingLinks::linkReceived, this, [self](const QUrl& url) {
            if (self)
                async::runDetached(self->handleCallbackLink(url), QStringLiteral("Handling a sign-in link"));
        });
        // A link that launched the program is handled as well, not only those that arrive later.
        if (const auto launch = links.initialLink())
            async::runDetached(handleCallbackLink(*launch), QStringLiteral("Handling a sign-in link"));
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Not listening for sign-in links:" << e.what();
    }
}

// ---- events ---------------------------------------------------------------------------------------

AuthSubscription AuthClient::onAuthStateChange(std::function<void(const AuthState&)> onEvent,
                                               std::function<void(const AuthException&)> onError) {
    // The new listener gets the latest state or error at once, so a late subscriber still learns
    // the current session.
    const quint64 id = m_listeners->nextId++;
    m_listeners->entries.push_back({id, onEvent, onError});
    AuthSubscription subscription(m_listeners, id);
    // When m_latest holds neither a state nor an error, no callback runs here.
    if (const auto* state = std::get_if<AuthState>(&m_latest)) {
        if (onEvent)
            onEvent(*state);
    } else if (const auto* error = std::get_if<AuthException>(&m_latest)) {
        if (onError)
            onError(*error);
    }
    return subscription;
}

void AuthClient::announce(AuthChangeEvent event, bool fromSignUp, bool firstAfterSignUp) {
    const bool signedIn = event == AuthChangeEvent::SignedIn;
    // fromSignUp and firstAfterSignUp are forced false for every event other than SignedIn.
    const AuthState state{event, m_session, fromSignUp && signedIn, firstAfterSignUp && signedIn};
    m_latest = state;
    // The shared_ptr copy keeps the list alive through the loop even if a receiver destroys this
    // client.
    const auto listeners = m_listeners; // a receiver may destroy this client
    Q_EMIT authStateChanged(state);
    for (const quint64 id : listeners->ids()) {
        const auto* entry = listeners->find(id);
        if (entry && entry->onEvent) {
            // The callback is copied before the call, so it stays alive if it cancels its own
            // subscription.
            auto call = entry->onEvent;
            call(state);
        }
    }
}

void AuthClient::announceError(const AuthException& error) {
    // The error replaces the latest state, so a later subscriber hears the error rather than the
    // session.
    m_latest = error;
    const auto listeners = m_listeners;
    Q_EMIT authErrorOccurred(error);
    for (const quint64 id : listeners->ids()) {
        const auto* entry = listeners->find(id);
        if (entry && entry->onError) {
            auto call = entry->onError;
            call(error);
        }
    }
}

// ---- session keeping ------------------------------------------------------------------------------

void AuthClient::setSession(std::optional<Session> session) {
    // Session changes after start-up go through here, which bumps the generation and re-arms or
    // stops the refresh timer.
    m_session = std::move(session);
    ++m_generation;
    scheduleRefresh();
}

QCoro::Task<void> AuthClient::commitSession(std::optional<Session> session, AuthChangeEvent event,
                                            bool fromSignUp, bool firstAfterSignUp) {
    // Sets, persists, then announces. When another change happens during the write, this one stays
    // silent because the newer change announces itself. sessionNotKept fires only when the
    // keychain stayed locked for a stored session, and never for a mere refresh.
    QPointer<AuthClient> self(this);
    setSession(std::move(session));
    const quint64 generation = m_generation;
    const bool kept = co_await persistSession();
    if (!self || m_generation != generation)
        co_return;
    announce(event, fromSignUp, firstAfterSignUp);
    if (self && !kept && m_session && event != AuthChangeEvent::TokenRefreshed)
        Q_EMIT sessionNotKept();
}

// Writes the session of the moment; concurrent callers share writes so the keychain ends up holding the
// latest state whatever order the writes finish in.
QCoro::Task<bool> AuthClient::persistSession() {
    QPointer<AuthClient> self(this);
    // Each call takes a ticket and returns once a write started at or after that ticket has
    // finished. Say calls 2 and 3 arrive while write 1 runs: both wait, then one write of version
    // 3 with the latest session satisfies both.
    const quint64 wanted = ++m_persistWanted;
    while (self && m_persistDone < wanted) {
        if (m_persisting) {
            co_await qCoro(&m_persisted, &detail::Notifier::fired);
            continue;
        }
        m_persisting = true;
        // The version is read at the start of the write and the session copied, so a change made
        // during the write needs a further write.
        const quint64 version = m_persistWanted;
        const std::optional<Session> session = m_session;
        const QString key = sessionKey();
        bool locked = false;
        try {
            if (session) {
                const QString text =
                    QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact));
                co_await m_store->write(key, text);
            } else {
                co_await m_store->remove(key);
            }
        } catch (const platform::KeychainLockedException& e) {
            qCWarning(lcAuth).noquote()
                << "The keychain stayed locked; the session holds for this run only:" << e.what();
            // locked counts only when a session was being written; a failed removal is just
            // logged.
            locked = session.has_value();
        } catch (const std::exception& e) {
            qCWarning(lcAuth).noquote() << "Could not update the stored session:" << e.what();
        }
        // When the client is gone, the flags are left as they are and the call reports not kept.
        if (!self)
            co_return false;
        m_persisting = false;
        m_persistDone = version;
        m_lastPersistLocked = locked;
        Q_EMIT m_persisted.fired();
    }
    // The result reflects the last finished write, which may be another caller's.
    co_return self && !m_lastPersistLocked;
}

void AuthClient::scheduleRefresh() {
    m_refreshTimer.stop();
    if (!m_options.autoRefreshToken || !m_session)
        return;
    // The due time is the expiry minus the margin. An expiry 3600 s away with a 60 s margin arms
    // the timer for 3540 s. A past-due value becomes 0 and fires at once, and a long one is capped
    // at one day because QTimer takes an int of milliseconds; refreshIfDue then re-arms it.
    const qint64 dueMs = now().msecsTo(m_session->expiresAt.addSecs(-marginFor(*m_session)));
    m_refreshTimer.start(static_cast<int>(std::clamp<qint64>(dueMs, 0, kMaxTimerMs)));
}

// ---- refresh --------------------------------------------------------------------------------------

QCoro::Task<Session> AuthClient::sharedRefresh() {
    // While a refresh runs, callers join the same flight instead of sending a second request. The
    // flight is stored before it starts, so the next caller sees it; if it ends before runDetached
    // returns, finished is already set and no wait happens.
    std::shared_ptr<detail::RefreshFlight> flight = m_refresh;
    if (!flight) {
        flight = std::make_shared<detail::RefreshFlight>();
        m_refresh = flight;
        async::runDetached(runRefresh(flight), QStringLiteral("Refreshing the session"));
    }
    if (!flight->finished)
        co_await qCoro(&flight->done, &detail::Notifier::fired);
    if (flight->error)
        std::rethrow_exception(flight->error);
    // co_return of an lvalue moves from it (QCoro's promise); the flight is shared, so hand out a copy.
    co_return Session(*flight->session);
}

QCoro::Task<void> AuthClient::runRefresh(std::shared_ptr<detail::RefreshFlight> flight) {
    QPointer<AuthClient> self(this);
    // The session and generation are copied at the start, so a sign-out or new sign-in during the
    // request leaves the new state alone.
    const std::optional<Session> session = m_session;
    const quint64 generation = m_generation;
    std::optional<AuthException> failure;
    try {
        if (!session)
            throw AuthException(QStringLiteral("Not signed in."), 0, QStringLiteral("session_missing"));
        const QJsonObject body{{QStringLiteral("refresh_token"), session->refreshToken}};
        const QByteArray grant = QByteArrayLiteral("refresh_token");
        flight->session = co_await requestSession(grant, body);
    } catch (const AuthException& e) {
        failure = e;
        flight->error = std::current_exception();
    } catch (...) {
        flight->error = std::current_exception();
    }

    // Acts only when nothing changed meanwhile. Success commits the new session. A refusal such as
    // 400 or 401 signs out. A network or server error keeps the session, reports the error and
    // retries after refreshRetryInterval.
    if (self && session && m_generation == generation) {
        if (flight->session) {
            co_await commitSession(flight->session, AuthChangeEvent::TokenRefreshed);
        } else if (failure && isRefusal(*failure)) {
            qCWarning(lcAuth).noquote()
                << "The session could not be refreshed; signing out:" << failure->message();
            const std::optional<Session> none;
            co_await commitSession(none, AuthChangeEvent::SignedOut);
        } else if (failure) {
            qCWarning(lcAuth).noquote() << "The session could not be refreshed:" << failure->message();
            announceError(*failure);
            if (m_options.autoRefreshToken)
                m_refreshTimer.start(static_cast<int>(m_options.refreshRetryInterval.count()));
        }
    }
    // Cleared only when it is still this flight, so a flight started meanwhile is not dropped.
    if (self && m_refresh == flight)
        m_refresh.reset();
    // Waiters are released after m_refresh is cleared, so a caller that asks again starts a fresh
    // refresh; they are released even when the client is gone.
    flight->finished = true;
    Q_EMIT flight->done.fired();
}

QCoro::Task<Session> AuthClient::refreshSession() {
    co_return co_await sharedRefresh();
}

QCoro::Task<QString> AuthClient::accessTokenForRequest() {
    // Empty text when signed out. Within the margin of expiry it waits for the shared refresh and
    // throws whatever that throws.
    if (!m_session)
        co_return QString();
    if (m_session->expiresWithin(marginFor(*m_session), now())) {
        const Session fresh = co_await sharedRefresh();
        co_return fresh.accessToken;
    }
    co_return QString(m_session->accessToken); // a copy: co_return would move from the member
}

// ---- requests -------------------------------------------------------------------------------------

QCoro::Task<QByteArray> AuthClient::authCall(QByteArray method, QByteArray pathAndQuery, QJsonObject body,
                                             QString bearer) {
    HttpRequest request;
    request.method = method;
    // Every call goes under /auth/v1; a GET sends no body and no Content-Type.
    request.url = m_transport.endpoint("/auth/v1" + pathAndQuery);
    if (method != "GET") {
        request.setHeader("Content-Type", "application/json;charset=UTF-8");
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    }
    request.setHeader("Accept", "application/json");
    HttpResponse response;
    try {
        response = co_await m_transport.send(std::move(request), bearer);
    } catch (const BackendException& e) {
        // Transport failures become AuthException so that callers catch one type; an answer that
        // is not ok becomes one built from its status and body.
        throw AuthException(e);
    }
    if (!response.ok())
        throw AuthException(BackendException::fromResponse(response.status, response.body));
    co_return response.body;
}

QCoro::Task<Session> AuthClient::requestSession(QByteArray grantType, QJsonObject body) {
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray path = QByteArrayLiteral("/token?grant_type=") + grantType;
    const QString anonymous;
    // fromAnswer gets the time before sending, not the time the answer arrived.
    const QDateTime sent = now();
    const QByteArray answer = co_await authCall(method, path, body, anonymous);
    auto session = Session::fromAnswer(QJsonDocument::fromJson(answer).object(), sent);
    if (!session)
        throw AuthException(QStringLiteral("The server's answer held no session."), 200,
                            QStringLiteral("bad_answer"));
    co_return *session;
}

QCoro::Task<AuthResponse> AuthClient::signInWithPassword(QString email, QString password) {
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}};
    const QByteArray grant = QByteArrayLiteral("password");
    Session session = co_await requestSession(grant, body);
    QPointer<AuthClient> self(this);
    // A recorded sign-up of this address from this device marks this as the first sign-in after
    // it, and the record is removed once found.
    const bool firstAfterSignUp = co_await takeSignUpRecord(session.user.email);
    // A flow started earlier (a reset mail, a browser sign-in) is over.
    if (self)
        co_await removeVerifier();
    // Announced last: the caller goes on from the event at once.
    if (self)
        co_await commitSession(session, AuthChangeEvent::SignedIn, false, firstAfterSignUp);
    // The session is returned to the caller even when the client was destroyed before it could be
    // committed.
    co_return AuthResponse{session, session.user};
}

QCoro::Task<QString> AuthClient::startPkceFlow(Flow flow) {
    QPointer<AuthClient> self(this);
    const QString verifier = pkce::generateVerifier();
    // The stored list is loaded first so that older flows are kept. The new flow goes first and
    // the list is trimmed to five. If the client is gone, the challenge is still returned but
    // nothing is stored.
    co_await pendingFlows();
    if (self) {
        m_pending.insert(m_pending.begin(), PendingFlow{verifier, flow, nowMs()});
        if (m_pending.size() > kMaxPendingFlows)
            m_pending.resize(kMaxPendingFlows);
        co_await savePendingFlows();
    }
    co_return pkce::challengeS256(verifier);
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QString redirectTo,
                                             QJsonObject data) {
    QPointer<AuthClient> self(this);
    const QString challenge = co_await startPkceFlow(Flow::SignUp);
    // The redirect target defaults to the callback address and is percent-encoded as a query
    // value.
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    QJsonObject body{{QStringLiteral("email"), email},
                     {QStringLiteral("password"), password},
                     {QStringLiteral("code_challenge"), challenge},
                     {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    if (!data.isEmpty())
        body.insert(QStringLiteral("data"), data);
    const QByteArray path = QByteArrayLiteral("/signup?redirect_to=") + target;
    const QDateTime sent = now();
    const QByteArray answer = co_await mailingCall(path, body, challenge);
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    // An answer holding a session means no confirmation was needed, so the user is signed in at
    // once and every waiting flow is dropped.
    if (auto session = Session::fromAnswer(json, sent)) {
        co_await removeVerifier();
        co_await commitSession(session, AuthChangeEvent::SignedIn);
        co_return AuthResponse{session, session->user};
    }
    const QJsonObject userJson =
        json.contains(QLatin1String("user")) ? json.value(QLatin1String("user")).toObject() : json;
    const QJsonValue identities = userJson.value(QLatin1String("identities"));
    // An empty identities array marks an address that already has an account; only this sign-up's
    // flow is dropped before the error.
    if (identities.isArray() && identities.toArray().isEmpty()) {
        // The address has a confirmed account already: the service sent nothing.
        if (self)
            co_await dropFlow(challenge);
        throw AuthException(QStringLiteral("User already registered"), 200,
                            QStringLiteral("user_already_exists"));
    }
    auto user = User::fromJson(userJson);
    if (self)
        co_await noteSignUp(user && !user->email.isEmpty() ? user->email : email);
    // No session: the account waits for its confirmation link.
    co_return AuthResponse{std::nullopt, user};
}

QCoro::Task<void> AuthClient::dropFlow(QString challenge) {
    QPointer<AuthClient> self(this);
    co_await pendingFlows();
    if (!self)
        co_return;
    // Only the challenge is known here, so flows are matched by recomputing each verifier's
    // challenge.
    if (std::erase_if(m_pending,
                      [&](const PendingFlow& f) { return pkce::challengeS256(f.verifier) == challenge; }) > 0)
        co_await savePendingFlows();
}

QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    const QString challenge = co_await startPkceFlow(Flow::Recovery);
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("code_challenge"), challenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    const QByteArray path = QByteArrayLiteral("/recover?redirect_to=") + target;
    co_await mailingCall(path, body, challenge);
}

QCoro::Task<QByteArray> AuthClient::mailingCall(QByteArray path, QJsonObject body, QString challenge) {
    QPointer<AuthClient> self(this);
    // The exception is kept and rethrown after the handler because co_await is not allowed inside
    // a catch block.
    std::exception_ptr failure;
    try {
        const QByteArray method = QByteArrayLiteral("POST");
        const QString anonymous;
        co_return co_await authCall(method, path, body, anonymous);
    } catch (const AuthException& e) {
        // Refused (a limit included): no mail went, so no link will come for this flow.
        if (!e.isNetworkError() && e.status() >= 400 && e.status() < 500)
            failure = std::current_exception();
        else
            throw;
    }
    if (self)
        co_await dropFlow(challenge);
    std::rethrow_exception(failure);
}

QCoro::Task<QUrl> AuthClient::getOAuthSignInUrl(QString provider, QString redirectTo) {
    const QString challenge = co_await startPkceFlow(Flow::Browser);
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    // The URL is built by hand from percent-encoded parts, and the code_challenge item is what
    // signInWithOAuth reads back to drop the flow.
    co_return m_transport.endpoint("/auth/v1/authorize?provider=" + percentEncode(provider) +
                                   "&redirect_to=" + target + "&code_challenge=" + percentEncode(challenge) +
                                   "&code_challenge_method=s256");
}

QCoro::Task<void> AuthClient::signInWithOAuth(QString provider, QString redirectTo) {
    const QUrl url = co_await getOAuthSignInUrl(std::move(provider), std::move(redirectTo));
    bool opened = false;
    try {
        // An opener that throws counts as not opened.
        opened = co_await platform::Platform::instance().linkOpener().openSignInUrl(url);
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "The browser could not be opened for sign-in:" << e.what();
    }
    if (!opened) {
        // Only this sign-in's verifier goes; a confirmation or reset waiting for its mail stays.
        co_await dropFlow(QUrlQuery(url).queryItemValue(QStringLiteral("code_challenge")));
        throw AuthException(QStringLiteral("Couldn't open the browser for sign-in."), 0,
                            QString::fromLatin1(browserNotOpenedCode));
    }
}

namespace {
// Maps a Flow's integer value to its stored name by position in the array; the name, not the
// number, is what gets stored.
const char* flowName(int flow) {
    static const char* const names[] = {"browser", "signup", "recovery"};
    return names[flow];
}
} // namespace

QCoro::Task<std::vector<AuthClient::PendingFlow>> AuthClient::pendingFlows() {
    QPointer<AuthClient> self(this);
    // The stored list is read once per run. A failed read leaves it unloaded, so the next call
    // tries again.
    if (!m_pendingLoaded) {
        std::optional<QString> stored;
        bool read = false;
        try {
            const QString key = verifierKey();
            stored = co_await m_store->read(key);
            read = true;
        } catch (const std::exception& e) {
            qCWarning(lcAuth).noquote() << "Could not read the waiting sign-ins:" << e.what();
        }
        if (!self)
            co_return {};
        // Checked again after the await, since another call may have loaded or cleared the list
        // meanwhile (removeVerifier sets the flag). Flows already in memory are kept, and stored
        // ones with the same verifier are skipped.
        if (read && !m_pendingLoaded) {
            m_pendingLoaded = true;
            // An absent value parses to a null document, becomes one empty object and is skipped
            // by the empty-verifier check.
            const QJsonDocument doc = QJsonDocument::fromJson(stored.value_or(QString()).toUtf8());
            // An older client kept one flow as an object.
            const QJsonArray entries = doc.isArray() ? doc.array() : QJsonArray{doc.object()};
            for (const QJsonValue& value : entries) {
                const QJsonObject json = value.toObject();
                PendingFlow f;
                f.verifier = json.value(QLatin1String("verifier")).toString();
                const QString kind = json.value(QLatin1String("flow")).toString();
                // A kind with unknown text is read as a browser flow.
                f.flow = kind == QLatin1String(flowName(int(Flow::SignUp)))     ? Flow::SignUp
                         : kind == QLatin1String(flowName(int(Flow::Recovery))) ? Flow::Recovery
                                                                                : Flow::Browser;
                const QJsonValue started = json.value(QLatin1String("started_at"));
                // Entries without a verifier or without a numeric start time are dropped.
                if (f.verifier.isEmpty() || !started.isDouble())
                    continue;
                f.startedAtMs = started.toInteger();
                const bool known = std::any_of(m_pending.begin(), m_pending.end(), [&](const PendingFlow& p) {
                    return p.verifier == f.verifier;
                });
                if (!known)
                    m_pending.push_back(f);
            }
            // Newest first, and stable, so entries with equal times keep their order.
            std::stable_sort(
                m_pending.begin(), m_pending.end(),
                [](const PendingFlow& a, const PendingFlow& b) { return a.startedAtMs > b.startedAtMs; });
            if (m_pending.size() > kMaxPendingFlows)
                m_pending.resize(kMaxPendingFlows);
        }
    }
    const qint64 now = nowMs();
    // A flow dated further in the future than the browser lifetime also counts as expired. With a
    // 600 s browser lifetime, a flow started 601 s ahead of the clock is dropped.
    const qint64 skewMs = qint64(m_options.browserFlowLifetime.count()) * 1000;
    const auto expired = [&](const PendingFlow& f) {
        const auto lifetime =
            f.flow == Flow::Browser ? m_options.browserFlowLifetime : m_options.mailFlowLifetime;
        const qint64 ageMs = now - f.startedAtMs;
        // Each kind has its own lifetime. With a mail lifetime of 86,400 s, a sign-up flow aged
        // 86,401 s is expired, while one aged 86,400 s still waits.
        return ageMs > qint64(lifetime.count()) * 1000 || ageMs < -skewMs;
    };
    // Expired flows are removed, the change is logged and the shorter list is saved.
    if (std::erase_if(m_pending, expired) > 0) {
        qCInfo(lcAuth) << "A sign-in that was waiting for its link has expired.";
        co_await savePendingFlows();
        if (!self)
            co_return {};
    }
    // A copy is handed out, so callers can iterate it while later awaits change m_pending.
    co_return std::vector<PendingFlow>(m_pending);
}

QCoro::Task<void> AuthClient::savePendingFlows() {
    QJsonArray entries;
    for (const PendingFlow& f : m_pending)
        entries.append(QJsonObject{{QStringLiteral("verifier"), f.verifier},
                                   {QStringLiteral("flow"), QString::fromLatin1(flowName(int(f.flow)))},
                                   {QStringLiteral("started_at"), f.startedAtMs}});
    const QString key = verifierKey();
    try {
        // An empty list removes the key rather than storing "[]".
        if (entries.isEmpty()) {
            co_await m_store->remove(key);
        } else {
            const QString text = QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact));
            co_await m_store->write(key, text);
        }
    } catch (const std::exception& e) {
        // A failed write is only logged, and the list in memory stays as it is.
        qCWarning(lcAuth).noquote() << "The waiting sign-ins hold for this run only:" << e.what();
    }
}

QCoro::Task<void> AuthClient::removeVerifier() {
    // Every waiting flow ends, not only the one just used, and the list is marked loaded so that a
    // later read does not bring the stored ones back.
    m_pending.clear();
    m_pendingLoaded = true;
    co_await savePendingFlows();
}

QCoro::Task<std::vector<AuthClient::SignUpRecord>> AuthClient::signUpRecords() {
    std::vector<SignUpRecord> records;
    try {
        const QString key = signUpKey();
        // Read from preferences rather than from the session store. Records without an address,
        // older than seven days or dated ahead by more than the browser lifetime are skipped, and
        // a missing "first" falls back to "at".
        const std::optional<QVariant> stored =
            co_await platform::Platform::instance().preferences().value(key);
        const QJsonArray entries =
            QJsonDocument::fromJson(stored.value_or(QVariant()).toString().toUtf8()).array();
        const qint64 now = nowMs();
        const qint64 skewMs = qint64(m_options.browserFlowLifetime.count()) * 1000;
        for (const QJsonValue& value : entries) {
            const qint64 at = value[QLatin1String("at")].toInteger();
            const SignUpRecord r{value[QLatin1String("email")].toString(), at,
                                 value[QLatin1String("first")].toInteger(at),
                                 value[QLatin1String("confirmed")].toBool()};
            if (!r.email.isEmpty() && now - r.atMs <= kSignUpRecordMs && r.atMs - now <= skewMs)
                records.push_back(r);
        }
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Could not read the sign-ups of this device:" << e.what();
    }
    co_return records;
}

QCoro::Task<void> AuthClient::saveSignUpRecords(std::vector<SignUpRecord> records) {
    QJsonArray entries;
    for (const SignUpRecord& r : records) {
        QJsonObject entry{{QStringLiteral("email"), r.email},
                          {QStringLiteral("at"), r.atMs},
                          {QStringLiteral("first"), r.firstAtMs}};
        // confirmed is written only when true, so a record without it reads back as false.
        if (r.confirmed)
            entry.insert(QStringLiteral("confirmed"), true);
        entries.append(entry);
    }
    try {
        const QString key = signUpKey();
        auto& preferences = platform::Platform::instance().preferences();
        if (entries.isEmpty())
            co_await preferences.remove(key);
        else
            co_await preferences.setValue(
                key, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Could not keep the sign-ups of this device:" << e.what();
    }
}

QCoro::Task<void> AuthClient::noteSignUp(QString email) {
    QPointer<AuthClient> self(this);
    std::vector<SignUpRecord> records = co_await signUpRecords();
    if (!self)
        co_return;
    // The new record keeps the earliest first-sent time of earlier records for the same address:
    // mails sent at t=100 and then t=500 give at=500 and first=100.
    SignUpRecord record{email.trimmed(), nowMs(), nowMs()};
    for (const SignUpRecord& r : records) {
        if (addressKey(r.email) == addressKey(email))
            record.firstAtMs = std::min(record.firstAtMs, r.firstAtMs);
    }
    std::erase_if(records, [&](const SignUpRecord& r) { return addressKey(r.email) == addressKey(email); });
    // The newest record goes first, and at most five are kept.
    records.insert(records.begin(), record);
    if (records.size() > kMaxPendingFlows)
        records.resize(kMaxPendingFlows);
    co_await saveSignUpRecords(std::move(records));
}

QCoro::Task<bool> AuthClient::takeSignUpRecord(QString email) {
    QPointer<AuthClient> self(this);
    std::vector<SignUpRecord> records = co_await signUpRecords();
    if (!self || email.isEmpty())
        co_return false;
    // True only when a record for the address existed; it is removed, so a later sign-in is not
    // called the first after sign-up again.
    const auto count = std::erase_if(
        records, [&](const SignUpRecord& r) { return addressKey(r.email) == addressKey(email); });
    if (count == 0)
        co_return false;
    co_await saveSignUpRecords(std::move(records));
    co_return true;
}

QCoro::Task<void> AuthClient::markSignUpConfirmed(QString email) {
    QPointer<AuthClient> self(this);
    std::vector<SignUpRecord> records = co_await signUpRecords();
    if (!self)
        co_return;
    bool changed = false;
    for (SignUpRecord& r : records) {
        if (addressKey(r.email) == addressKey(email) && !r.confirmed)
            changed = r.confirmed = true;
    }
    if (changed)
        co_await saveSignUpRecords(std::move(records));
}

LinkAnswer AuthClient::refusedMailLink(const std::vector<PendingFlow>& waiting,
                                       const std::vector<SignUpRecord>& signUps) const {
    // the start of the oldest waiting flow of a kind (they are kept newest first)
    const auto oldest = [&](Flow kind) {
        const auto found = std::find_if(waiting.rbegin(), waiting.rend(),
                                        [&](const PendingFlow& f) { return f.flow == kind; });
        return found == waiting.rend() ? std::optional<qint64>() : found->startedAtMs;
    };
    // With neither a waiting sign-up flow nor a sign-up record, the answer is ResetExpired when a
    // reset waits and Rejected otherwise.
    const std::optional<qint64> signUpFlow = oldest(Flow::SignUp);
    const bool reset = oldest(Flow::Recovery).has_value();
    if (!signUpFlow && signUps.empty())
        return {reset ? LinkAnswer::Kind::ResetExpired : LinkAnswer::Kind::Rejected, {}};
    const QString email = signUps.empty() ? QString() : signUps.front().email;
    // the first of the address's mails sent from here
    const qint64 sentAtMs = signUps.empty() ? *signUpFlow : signUps.front().firstAtMs;
    // A sign-up's link refused while none of its links can have expired was used, and its use confirmed
    // the address.
    const bool confirmed = (!signUps.empty() && signUps.front().confirmed) ||
                           nowMs() - sentAtMs < qint64(m_options.mailLinkLifetime.count()) * 1000;
    if (confirmed)
        return {reset ? LinkAnswer::Kind::ConfirmedOrResetExpired : LinkAnswer::Kind::SignUpConfirmed, email};
    return {reset ? LinkAnswer::Kind::SignUpAndResetExpired : LinkAnswer::Kind::SignUpExpired, email};
}

std::optional<LinkAnswer> AuthClient::spoiledCodeLink(const std::vector<PendingFlow>& waiting,
                                                      const std::vector<SignUpRecord>& signUps) {
    const auto has = [&](Flow kind) {
        return std::any_of(waiting.begin(), waiting.end(),
                           [&](const PendingFlow& f) { return f.flow == kind; });
    };
    // A waiting browser sign-in could own the code, so no mail-flow answer is given.
    if (has(Flow::Browser))
        return std::nullopt;
    const QString email = signUps.empty() ? QString() : signUps.front().email;
    // A sign-up counts when a sign-up flow waits, or when nothing waits at all but a record
    // exists.
    const bool signUp = has(Flow::SignUp) || (waiting.empty() && !signUps.empty());
    if (signUp && has(Flow::Recovery))
        return LinkAnswer{LinkAnswer::Kind::ConfirmedOrResetExpired, email};
    if (signUp)
        return LinkAnswer{LinkAnswer::Kind::SignUpConfirmed, email};
    if (has(Flow::Recovery))
        return LinkAnswer{LinkAnswer::Kind::ResetExpired, {}};
    return std::nullopt;
}

QCoro::Task<std::optional<Session>> AuthClient::exchangeWithStoredVerifier(QString code) {
    QPointer<AuthClient> self(this);
    const std::vector<PendingFlow> flows = co_await pendingFlows();
    if (!self)
        co_return std::nullopt;
    std::optional<Session> session;
    PendingFlow used;
    const QByteArray grant = QByteArrayLiteral("pkce");
    // Every verifier stays until the service took the code: a stale or forged link must not use one up.
    for (const PendingFlow& flow : flows) {
        // Verifiers are tried in turn, newest first. bad_code_verifier moves on to the next one;
        // any other error ends the exchange and reaches the caller.
        const QJsonObject body{{QStringLiteral("auth_code"), code},
                               {QStringLiteral("code_verifier"), flow.verifier}};
        try {
            session = co_await requestSession(grant, body);
        } catch (const AuthException& e) {
            if (e.code() != QLatin1String("bad_code_verifier"))
                throw;
        }
        // If the client is gone, the session got so far is returned without being committed.
        if (!self)
            co_return session;
        if (session) {
            used = flow;
            break;
        }
    }
    // No verifier fits: nullopt, which exchangeCodeForSession turns into no_verifier and
    // handleCallbackLink into a rejected link.
    if (!session)
        co_return std::nullopt;
    const bool fromSignUp = used.flow == Flow::SignUp;
    // A sign-up's record is removed, so the sign-in is not later taken for the first after
    // sign-up.
    if (fromSignUp)
        co_await takeSignUpRecord(session->user.email);
    if (!self)
        co_return session;
    // A code from the recovery flow still signs the user in, announced as PasswordRecovery so the
    // caller can ask for a new password.
    const AuthChangeEvent event =
        used.flow == Flow::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    co_await commitSession(session, event, fromSignUp);
    // After success every waiting flow is dropped, not only the one used.
    if (self)
        co_await removeVerifier();
    co_return session;
}

QCoro::Task<Session> AuthClient::exchangeCodeForSession(QString code) {
    auto session = co_await exchangeWithStoredVerifier(std::move(code));
    if (!session)
        throw AuthException(QStringLiteral("No sign-in is waiting for this code."), 0,
                            QStringLiteral("no_verifier"));
    co_return *session;
}

std::optional<LinkAnswer> AuthClient::takeLinkAnswer() {
    // Hands out the last answer once; a second call gets nullopt.
    return std::exchange(m_linkAnswer, std::nullopt);
}

void AuthClient::answerLink(LinkAnswer answer) {
    m_linkAnswer = answer;
    // The expired and mixed sign-up kinds emit no signal of their own; listeners read them through
    // takeLinkAnswer after linkAnswered.
    switch (answer.kind) {
    case LinkAnswer::Kind::Rejected:
        Q_EMIT callbackLinkRejected();
        break;
    case LinkAnswer::Kind::SignUpConfirmed:
        Q_EMIT signUpConfirmed(answer.detail);
        break;
    case LinkAnswer::Kind::ResetExpired:
        Q_EMIT resetLinkExpired();
        break;
    case LinkAnswer::Kind::SignUpExpired:
    case LinkAnswer::Kind::SignUpAndResetExpired:
    case LinkAnswer::Kind::ConfirmedOrResetExpired:
        break;
    case LinkAnswer::Kind::Failed:
        Q_EMIT callbackLinkFailed(answer.detail);
        break;
    }
    Q_EMIT linkAnswered();
}

QCoro::Task<void> AuthClient::handleCallbackLink(QUrl url) {
    // Links for other addresses are ignored without any answer or error.
    if (!isCallbackAddress(url)) {
        qCDebug(lcAuth) << "Ignored a link that is not the sign-in callback.";
        co_return;
    }
    QPointer<AuthClient> self(this);
    const auto params = linkParameters(url);
    const QString error = params.value(QStringLiteral("error"));
    const QString description = params.value(QStringLiteral("error_description"));
    // Either an error or a description alone makes the link an error link.
    if (!error.isEmpty() || !description.isEmpty()) {
        // Any page can open such a link: its words go to the log only.
        qCInfo(lcAuth).noquote() << "A sign-in callback link carried an error:"
                                 << params.value(QStringLiteral("error_code"), error)
                                 << description.left(200);
        const std::vector<PendingFlow> waiting = co_await pendingFlows();
        if (!self)
            co_return;
        const std::vector<SignUpRecord> signUps = co_await signUpRecords();
        if (!self)
            co_return;
        // what /verify answers for a mail link that is spent or too late
        const bool mailLink = params.value(QStringLiteral("error_code")) == QLatin1String("otp_expired");
        answerLink(mailLink ? refusedMailLink(waiting, signUps) : LinkAnswer{LinkAnswer::Kind::Rejected, {}});
        // An error goes to the stream only when something here was waiting for a link.
        if (self && !waiting.empty())
            announceError(AuthException(kRejectedLink, 0, QStringLiteral("link_rejected")));
        co_return;
    }
    const QString code = params.value(QStringLiteral("code"));
    if (code.isEmpty()) {
        qCInfo(lcAuth) << "Ignored a sign-in callback link without a code.";
        co_return;
    }
    // The same link handed over twice (a double click) is exchanged once.
    if (m_exchanging.contains(code))
        co_return;
    // The code is released once the exchange ends; a second copy of the link handed over meanwhile
    // is dropped.
    m_exchanging.insert(code);
    // The flows that could own the link, as they were before the exchange (a completed one ends all).
    const std::vector<PendingFlow> waiting = co_await pendingFlows();
    if (!self)
        co_return;
    bool rejected = false;
    std::optional<AuthException> refused;
    QString failure;
    try {
        if (!co_await exchangeWithStoredVerifier(code)) {
            qCInfo(lcAuth) << "Ignored a sign-in callback link: no sign-in is waiting for it.";
            rejected = true;
        }
    } catch (const AuthException& e) {
        // Refusals are sorted out below; network errors, server failures and anything else become
        // a Failed answer with the message.
        if (isRefusal(e)) {
            refused = e;
        } else {
            qCWarning(lcAuth).noquote() << "The sign-in link could not be completed:" << e.message();
            failure = e.message();
        }
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "The sign-in link could not be completed:" << e.what();
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_exchanging.remove(code);
    if (!failure.isEmpty()) {
        answerLink({LinkAnswer::Kind::Failed, failure});
        co_return;
    }
    // Too late for its flow, or a flow whose verifier is not here: the service has confirmed a sign-up's
    // address before it handed out the code.
    const bool spoiled = rejected || (refused && (refused->code() == QLatin1String("flow_state_expired") ||
                                                  refused->code() == QLatin1String("bad_code_verifier")));
    // A spoiled link is explained from the flows that waited before the exchange and from this
    // device's sign-ups; when no explanation fits, it falls through to the plain rejection below.
    if (spoiled) {
        const std::vector<SignUpRecord> signUps = co_await signUpRecords();
        if (!self)
            co_return;
        if (const std::optional<LinkAnswer> words = spoiledCodeLink(waiting, signUps)) {
            qCInfo(lcAuth) << "A code link of a mail flow signed nobody in.";
            // The record is marked, so a later refused link for the same address still reads as
            // confirmed.
            if (words->kind == LinkAnswer::Kind::SignUpConfirmed && !words->detail.isEmpty())
                co_await markSignUpConfirmed(words->detail);
            // The refusal goes to the error stream only for an expired reset; a confirmed sign-up
            // is not an error.
            if (self && refused && words->kind == LinkAnswer::Kind::ResetExpired)
                announceError(*refused);
            if (self)
                answerLink(*words);
            co_return;
        }
    }
    if (refused) {
        qCWarning(lcAuth).noquote() << "The sign-in link was refused:" << refused->message();
        announceError(*refused);
    }
    // Without a refusal or rejection the exchange signed the user in, and no answer is set.
    if (self && (refused || rejected))
        answerLink({LinkAnswer::Kind::Rejected, {}});
}

QCoro::Task<void> AuthClient::signOut() {
    QPointer<AuthClient> self(this);
    // The session is cleared, stored and announced before the server is told, so the local
    // sign-out stands even when the server call fails.
    const QString accessToken = m_session ? m_session->accessToken : QString();
    setSession(std::nullopt);
    const quint64 generation = m_generation;
    co_await persistSession();
    if (!self)
        co_return;
    co_await removeVerifier();
    if (!self)
        co_return;
    // discardFallback is called only after the stored session and the waiting flows have been
    // removed.
    m_store->discardFallback();
    // A sign-in made during the awaits keeps its own announcement.
    if (m_generation == generation)
        announce(AuthChangeEvent::SignedOut);
    if (accessToken.isEmpty())
        co_return;
    try {
        const QByteArray method = QByteArrayLiteral("POST");
        const QByteArray path = QByteArrayLiteral("/logout?scope=local");
        const QJsonObject none;
        co_await authCall(method, path, none, accessToken);
    } catch (const AuthException& e) {
        // 401, 403 and 404 from the logout call are ignored; other errors reach the caller after
        // the local sign-out has happened.
        if (e.status() != 401 && e.status() != 403 && e.status() != 404)
            throw;
    }
}

QCoro::Task<User> AuthClient::userCall(QByteArray method, QJsonObject body) {
    // The token is refreshed first when it is close to expiry; an empty one means signed out and
    // throws session_missing.
    const QString token = co_await accessTokenForRequest();
    if (token.isEmpty())
        throw AuthException(QStringLiteral("Not signed in."), 0, QStringLiteral("session_missing"));
    const QByteArray path = QByteArrayLiteral("/user");
    const QByteArray answer = co_await authCall(method, path, body, token);
    auto user = User::fromJson(QJsonDocument::fromJson(answer).object());
    if (!user)
        throw AuthException(QStringLiteral("The server's answer held no user."), 200,
                            QStringLiteral("bad_answer"));
    co_return *user;
}

QCoro::Task<User> AuthClient::getUser() {
    // Not a coroutine: the task from userCall is handed back as it is.
    return userCall(QByteArrayLiteral("GET"), QJsonObject());
}

QCoro::Task<User> AuthClient::updateUser(QJsonObject attributes) {
    return userCall(QByteArrayLiteral("PUT"), std::move(attributes));
}

QCoro::Task<Session> AuthClient::verifyOtp(QJsonObject params) {
    QPointer<AuthClient> self(this);
    // An empty token when signed out is passed on to authCall as the bearer.
    const QString token = co_await accessTokenForRequest();
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray path = QByteArrayLiteral("/verify");
    const QDateTime sent = now();
    const QByteArray answer = co_await authCall(method, path, params, token);
    auto session = Session::fromAnswer(QJsonDocument::fromJson(answer).object(), sent);
    if (!session)
        throw AuthException(QStringLiteral("The server's answer held no session."), 200,
                            QStringLiteral("bad_answer"));
    // Only for the account still signed in here: a sign-out or another sign-in meanwhile stands.
    if (self && m_session && m_session->user.id == session->user.id)
        co_await commitSession(session, AuthChangeEvent::TokenRefreshed);
    co_return *session;
}

} // namespace kit::backend
