#include "auth_client.h"

#include "encoding.h"
#include "pkce.h"
#include "session_store.h"
#include "transport.h"

#include <async/async.h>
#include <platform/platform.h>

#include <QCoro/QCoroSignal>
#include <QDebug>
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
const QString kRejectedLink = QStringLiteral("This link has expired or was already used.");

// The service said no (as opposed to: not reached, failed itself, or asked to try again later).
bool isRefusal(const AuthException& e) {
    return !e.isNetworkError() && e.status() >= 400 && e.status() < 500 && e.status() != 408 &&
           e.status() != 429;
}

QHash<QString, QString> linkParameters(const QUrl& url) {
    QHash<QString, QString> params;
    for (const QString& part : {url.query(QUrl::FullyEncoded), url.fragment(QUrl::FullyEncoded)}) {
        QString form = part;
        form.replace(QLatin1Char('+'), QLatin1String("%20"));
        for (const auto& [key, value] : QUrlQuery(form).queryItems(QUrl::FullyDecoded))
            params.insert(key, value);
    }
    return params;
}
} // namespace

namespace detail {
struct Listeners {
    struct Entry {
        quint64 id;
        std::function<void(const AuthState&)> onEvent;
        std::function<void(const AuthException&)> onError;
    };
    std::vector<Entry> entries;
    quint64 nextId = 1;

    const Entry* find(quint64 id) const {
        auto it = std::find_if(entries.begin(), entries.end(), [id](const Entry& e) { return e.id == id; });
        return it == entries.end() ? nullptr : &*it;
    }
    std::vector<quint64> ids() const {
        std::vector<quint64> out;
        for (const auto& e : entries)
            out.push_back(e.id);
        return out;
    }
};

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

AuthSubscription::AuthSubscription(AuthSubscription&& other) noexcept
    : m_listeners(std::move(other.m_listeners))
    , m_id(std::exchange(other.m_id, 0)) {}

AuthSubscription& AuthSubscription::operator=(AuthSubscription&& other) noexcept {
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
    m_refreshTimer.setSingleShot(true);
    connect(&m_refreshTimer, &QTimer::timeout, this,
            [this] { async::runDetached(refreshIfDue(), QStringLiteral("Refreshing the session")); });
}

AuthClient::~AuthClient() = default;

QString AuthClient::sessionKey() const {
    return m_options.keychainKeyPrefix + QStringLiteral(".session");
}
QString AuthClient::verifierKey() const {
    return m_options.keychainKeyPrefix + QStringLiteral(".code-verifier");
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
    return session.expiresIn > 0 ? std::min(margin, session.expiresIn / 2) : margin;
}

bool AuthClient::isCallbackAddress(const QUrl& url) const {
    return url.isValid() && url.scheme().compare(m_options.urlScheme, Qt::CaseInsensitive) == 0 &&
           url.host() == QLatin1String("login-callback") && url.path().isEmpty() &&
           url.userInfo().isEmpty() && url.port() == -1;
}

// ---- start-up -------------------------------------------------------------------------------------

QCoro::Task<void> AuthClient::initialize() {
    if (m_initialized) {
        qCInfo(lcAuth) << "The backend client is already initialised; skipped.";
        co_return;
    }
    m_initialized = true;
    QPointer<AuthClient> self(this);

    std::optional<Session> restored;
    bool unreadable = false;
    try {
        const QString key = sessionKey();
        const std::optional<QString> stored = co_await m_store->read(key);
        if (stored) {
            restored = Session::fromJson(QJsonDocument::fromJson(stored->toUtf8()).object());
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

    m_session = std::move(restored);
    ++m_generation;
    announce(AuthChangeEvent::InitialSession);

    if (m_options.detectSessionInLinks)
        listenForLinks();
    async::runDetached(refreshIfDue(), QStringLiteral("Checking the stored session"));
}

QCoro::Task<void> AuthClient::refreshIfDue() {
    if (!m_session)
        co_return;
    if (!m_session->expiresWithin(marginFor(*m_session))) {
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
        auto& links = platform::Platform::instance().incomingLinks();
        QPointer<AuthClient> self(this);
        connect(&links, &platform::IncomingLinks::linkReceived, this, [self](const QUrl& url) {
            if (self)
                async::runDetached(self->handleCallbackLink(url), QStringLiteral("Handling a sign-in link"));
        });
        if (const auto launch = links.initialLink())
            async::runDetached(handleCallbackLink(*launch), QStringLiteral("Handling a sign-in link"));
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Not listening for sign-in links:" << e.what();
    }
}

// ---- events ---------------------------------------------------------------------------------------

AuthSubscription AuthClient::onAuthStateChange(std::function<void(const AuthState&)> onEvent,
                                               std::function<void(const AuthException&)> onError) {
    const quint64 id = m_listeners->nextId++;
    m_listeners->entries.push_back({id, onEvent, onError});
    AuthSubscription subscription(m_listeners, id);
    if (const auto* state = std::get_if<AuthState>(&m_latest)) {
        if (onEvent)
            onEvent(*state);
    } else if (const auto* error = std::get_if<AuthException>(&m_latest)) {
        if (onError)
            onError(*error);
    }
    return subscription;
}

void AuthClient::announce(AuthChangeEvent event, bool fromSignUp) {
    const AuthState state{event, m_session, fromSignUp && event == AuthChangeEvent::SignedIn};
    m_latest = state;
    const auto listeners = m_listeners; // a receiver may destroy this client
    Q_EMIT authStateChanged(state);
    for (const quint64 id : listeners->ids()) {
        const auto* entry = listeners->find(id);
        if (entry && entry->onEvent) {
            auto call = entry->onEvent;
            call(state);
        }
    }
}

void AuthClient::announceError(const AuthException& error) {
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
    m_session = std::move(session);
    ++m_generation;
    scheduleRefresh();
}

QCoro::Task<void> AuthClient::commitSession(std::optional<Session> session, AuthChangeEvent event,
                                            bool fromSignUp) {
    QPointer<AuthClient> self(this);
    setSession(std::move(session));
    const quint64 generation = m_generation;
    co_await persistSession();
    if (self && m_generation == generation)
        announce(event, fromSignUp);
}

// Writes the session of the moment; concurrent callers share writes so the keychain ends up holding the
// latest state whatever order the writes finish in.
QCoro::Task<void> AuthClient::persistSession() {
    QPointer<AuthClient> self(this);
    const quint64 wanted = ++m_persistWanted;
    while (self && m_persistDone < wanted) {
        if (m_persisting) {
            co_await qCoro(&m_persisted, &detail::Notifier::fired);
            continue;
        }
        m_persisting = true;
        const quint64 version = m_persistWanted;
        const std::optional<Session> session = m_session;
        const QString key = sessionKey();
        try {
            if (session) {
                const QString text =
                    QString::fromUtf8(QJsonDocument(session->toJson()).toJson(QJsonDocument::Compact));
                co_await m_store->write(key, text);
            } else {
                co_await m_store->remove(key);
            }
        } catch (const std::exception& e) {
            qCWarning(lcAuth).noquote() << "Could not update the stored session:" << e.what();
        }
        if (!self)
            co_return;
        m_persisting = false;
        m_persistDone = version;
        Q_EMIT m_persisted.fired();
    }
}

void AuthClient::scheduleRefresh() {
    m_refreshTimer.stop();
    if (!m_options.autoRefreshToken || !m_session)
        return;
    const qint64 dueMs =
        QDateTime::currentDateTimeUtc().msecsTo(m_session->expiresAt.addSecs(-marginFor(*m_session)));
    m_refreshTimer.start(static_cast<int>(std::clamp<qint64>(dueMs, 0, kMaxTimerMs)));
}

// ---- refresh --------------------------------------------------------------------------------------

QCoro::Task<Session> AuthClient::sharedRefresh() {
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
    if (self && m_refresh == flight)
        m_refresh.reset();
    flight->finished = true;
    Q_EMIT flight->done.fired();
}

QCoro::Task<Session> AuthClient::refreshSession() {
    co_return co_await sharedRefresh();
}

QCoro::Task<QString> AuthClient::accessTokenForRequest() {
    if (!m_session)
        co_return QString();
    if (m_session->expiresWithin(marginFor(*m_session))) {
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
    const QByteArray answer = co_await authCall(method, path, body, anonymous);
    auto session = Session::fromJson(QJsonDocument::fromJson(answer).object());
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
    co_await commitSession(session, AuthChangeEvent::SignedIn);
    // A flow started earlier (a reset mail, a browser sign-in) is over.
    if (self)
        co_await removeVerifier();
    co_return AuthResponse{session, session.user};
}

QCoro::Task<QString> AuthClient::startPkceFlow(Flow flow) {
    const QString verifier = pkce::generateVerifier();
    const QString key = verifierKey();
    const QString kind = flow == Flow::SignUp     ? QStringLiteral("signup")
                         : flow == Flow::Recovery ? QStringLiteral("recovery")
                                                  : QStringLiteral("browser");
    const QJsonObject stored{{QStringLiteral("verifier"), verifier},
                             {QStringLiteral("flow"), kind},
                             {QStringLiteral("started_at"), QDateTime::currentMSecsSinceEpoch()}};
    const QString text = QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
    co_await m_store->write(key, text);
    co_return pkce::challengeS256(verifier);
}

QCoro::Task<AuthResponse> AuthClient::signUp(QString email, QString password, QString redirectTo) {
    const QString challenge = co_await startPkceFlow(Flow::SignUp);
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("password"), password},
                           {QStringLiteral("code_challenge"), challenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray path = QByteArrayLiteral("/signup?redirect_to=") + target;
    const QString anonymous;
    const QByteArray answer = co_await authCall(method, path, body, anonymous);
    const QJsonObject json = QJsonDocument::fromJson(answer).object();
    if (auto session = Session::fromJson(json)) {
        co_await removeVerifier();
        co_await commitSession(session, AuthChangeEvent::SignedIn);
        co_return AuthResponse{session, session->user};
    }
    auto user = User::fromJson(
        json.contains(QLatin1String("user")) ? json.value(QLatin1String("user")).toObject() : json);
    co_return AuthResponse{std::nullopt, user};
}

QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email, QString redirectTo) {
    const QString challenge = co_await startPkceFlow(Flow::Recovery);
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    const QJsonObject body{{QStringLiteral("email"), email},
                           {QStringLiteral("code_challenge"), challenge},
                           {QStringLiteral("code_challenge_method"), QStringLiteral("s256")}};
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray path = QByteArrayLiteral("/recover?redirect_to=") + target;
    const QString anonymous;
    co_await authCall(method, path, body, anonymous);
}

QCoro::Task<QUrl> AuthClient::getOAuthSignInUrl(QString provider, QString redirectTo) {
    const QString challenge = co_await startPkceFlow(Flow::Browser);
    const QByteArray target = percentEncode(redirectTo.isEmpty() ? callbackUrl() : redirectTo);
    co_return m_transport.endpoint("/auth/v1/authorize?provider=" + percentEncode(provider) +
                                   "&redirect_to=" + target + "&code_challenge=" + percentEncode(challenge) +
                                   "&code_challenge_method=s256");
}

QCoro::Task<void> AuthClient::signInWithOAuth(QString provider, QString redirectTo) {
    const QUrl url = co_await getOAuthSignInUrl(std::move(provider), std::move(redirectTo));
    bool opened = false;
    try {
        opened = co_await platform::Platform::instance().linkOpener().openSignInUrl(url);
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "The browser could not be opened for sign-in:" << e.what();
    }
    if (!opened) {
        co_await removeVerifier();
        throw AuthException(QStringLiteral("Couldn't open the browser for sign-in."), 0,
                            QString::fromLatin1(browserNotOpenedCode));
    }
}

QCoro::Task<std::optional<AuthClient::StoredVerifier>> AuthClient::pendingVerifier() {
    const QString key = verifierKey();
    const std::optional<QString> stored = co_await m_store->read(key);
    if (!stored || stored->isEmpty())
        co_return std::nullopt;
    const QJsonObject json = QJsonDocument::fromJson(stored->toUtf8()).object();
    const QString verifier = json.value(QLatin1String("verifier")).toString();
    const QString kind = json.value(QLatin1String("flow")).toString();
    const qint64 ageMs =
        QDateTime::currentMSecsSinceEpoch() -
        json.value(QLatin1String("started_at")).toInteger(std::numeric_limits<qint64>::min());
    const qint64 lifetimeMs = qint64(m_options.pendingFlowLifetime.count()) * 1000;
    if (verifier.isEmpty() || !json.value(QLatin1String("started_at")).isDouble() || ageMs < -lifetimeMs ||
        ageMs > lifetimeMs) {
        qCInfo(lcAuth) << "A sign-in that was waiting for its link has expired.";
        co_await removeVerifier();
        co_return std::nullopt;
    }
    StoredVerifier v{verifier, Flow::Browser};
    if (kind == QLatin1String("signup"))
        v.flow = Flow::SignUp;
    else if (kind == QLatin1String("recovery"))
        v.flow = Flow::Recovery;
    co_return v;
}

QCoro::Task<void> AuthClient::removeVerifier() {
    try {
        const QString key = verifierKey();
        co_await m_store->remove(key);
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "Could not remove the stored code verifier:" << e.what();
    }
}

QCoro::Task<std::optional<Session>> AuthClient::exchangeWithStoredVerifier(QString code) {
    QPointer<AuthClient> self(this);
    const auto verifier = co_await pendingVerifier();
    if (!verifier || !self)
        co_return std::nullopt;
    const QJsonObject body{{QStringLiteral("auth_code"), code},
                           {QStringLiteral("code_verifier"), verifier->verifier}};
    const QByteArray grant = QByteArrayLiteral("pkce");
    // The verifier stays until the service took the code: a stale or forged link must not use it up.
    Session session = co_await requestSession(grant, body);
    if (!self)
        co_return session;
    const AuthChangeEvent event =
        verifier->flow == Flow::Recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn;
    co_await commitSession(session, event, verifier->flow == Flow::SignUp);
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

QCoro::Task<void> AuthClient::handleCallbackLink(QUrl url) {
    if (!isCallbackAddress(url)) {
        qCDebug(lcAuth) << "Ignored a link that is not the sign-in callback.";
        co_return;
    }
    QPointer<AuthClient> self(this);
    const auto params = linkParameters(url);
    const QString error = params.value(QStringLiteral("error"));
    const QString description = params.value(QStringLiteral("error_description"));
    if (!error.isEmpty() || !description.isEmpty()) {
        // Any page can open such a link: its words go to the log only.
        qCInfo(lcAuth).noquote() << "A sign-in callback link carried an error:"
                                 << params.value(QStringLiteral("error_code"), error)
                                 << description.left(200);
        bool pending = false;
        try {
            pending = (co_await pendingVerifier()).has_value();
        } catch (const std::exception& e) {
            qCWarning(lcAuth).noquote() << "Could not read the stored code verifier:" << e.what();
        }
        if (!self)
            co_return;
        Q_EMIT callbackLinkRejected();
        if (pending)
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
    m_exchanging.insert(code);
    bool rejected = false;
    std::optional<AuthException> refused;
    try {
        if (!co_await exchangeWithStoredVerifier(code)) {
            qCInfo(lcAuth) << "Ignored a sign-in callback link: no sign-in is waiting for it.";
            rejected = true;
        }
    } catch (const AuthException& e) {
        if (isRefusal(e))
            refused = e;
        else
            qCWarning(lcAuth).noquote() << "The sign-in link could not be completed:" << e.message();
    } catch (const std::exception& e) {
        qCWarning(lcAuth).noquote() << "The sign-in link could not be completed:" << e.what();
    }
    if (!self)
        co_return;
    m_exchanging.remove(code);
    if (refused) {
        qCWarning(lcAuth).noquote() << "The sign-in link was refused:" << refused->message();
        announceError(*refused);
    }
    if (refused || rejected)
        Q_EMIT callbackLinkRejected();
}

QCoro::Task<void> AuthClient::signOut() {
    QPointer<AuthClient> self(this);
    const QString accessToken = m_session ? m_session->accessToken : QString();
    setSession(std::nullopt);
    const quint64 generation = m_generation;
    co_await persistSession();
    if (!self)
        co_return;
    co_await removeVerifier();
    if (!self)
        co_return;
    m_store->discardFallback();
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
        if (e.status() != 401 && e.status() != 403 && e.status() != 404)
            throw;
    }
}

QCoro::Task<User> AuthClient::userCall(QByteArray method, QJsonObject body) {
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
    return userCall(QByteArrayLiteral("GET"), QJsonObject());
}

QCoro::Task<User> AuthClient::updateUser(QJsonObject attributes) {
    return userCall(QByteArrayLiteral("PUT"), std::move(attributes));
}

QCoro::Task<Session> AuthClient::verifyOtp(QJsonObject params) {
    QPointer<AuthClient> self(this);
    const QString token = co_await accessTokenForRequest();
    const QByteArray method = QByteArrayLiteral("POST");
    const QByteArray path = QByteArrayLiteral("/verify");
    const QByteArray answer = co_await authCall(method, path, params, token);
    auto session = Session::fromJson(QJsonDocument::fromJson(answer).object());
    if (!session)
        throw AuthException(QStringLiteral("The server's answer held no session."), 200,
                            QStringLiteral("bad_answer"));
    // Only for the account still signed in here: a sign-out or another sign-in meanwhile stands.
    if (self && m_session && m_session->user.id == session->user.id)
        co_await commitSession(session, AuthChangeEvent::TokenRefreshed);
    co_return *session;
}

} // namespace kit::backend
