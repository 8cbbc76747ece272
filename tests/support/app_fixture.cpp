#include "app_fixture.h"

#include "app/app_router.h"
#include "main.h"
#include "providers/auth_providers.h"
#include "widget_helpers.h"

#include <QAbstractButton>
#include <QAtomicInt>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>

#include <stdexcept>

void awaitVoid(QCoro::Task<void> task) {
    bool done = false;
    std::exception_ptr error;
    QEventLoop loop;
    auto run = [](QCoro::Task<void> t, bool& d, std::exception_ptr& e, QEventLoop& l) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            e = std::current_exception();
        }
        d = true;
        l.quit();
    };
    auto running = run(std::move(task), done, error, loop);
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

QString localStamp(qint64 secondsFromNow) {
    return QDateTime::currentDateTime()
        .addSecs(secondsFromNow)
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

AppFixture::AppFixture(const QString& tag, QSize windowSize, std::chrono::milliseconds transferTimeout)
    : AppFixture(tag, Options{.windowSize = windowSize, .transferTimeout = transferTimeout}) {}

AppFixture::AppFixture(const QString& tag, const Options& fixtureOptions)
    : m_fakes(kit::platform::installFakes())
    , m_size(fixtureOptions.windowSize) {
    static QAtomicInt clients;
    if (fixtureOptions.signedIn)
        m_user = m_api.signUpAndSignIn(test_support::uniqueEmail(tag));
    m_proxy = std::make_unique<RecordingProxy>(m_api.env().url);
    kit::backend::ClientOptions options;
    options.keychainKeyPrefix = QStringLiteral("screen-test-%1").arg(clients.fetchAndAddRelaxed(1));
    options.autoRefreshToken = false;
    options.detectSessionInLinks = fixtureOptions.followLinks;
    options.transferTimeout = fixtureOptions.transferTimeout;
    options.fallbackFolder = fixtureOptions.fallbackFolder;
    options.clock = fixtureOptions.clock;
    m_client = std::make_unique<kit::backend::BackendClient>(
        fixtureOptions.direct ? m_api.env().url : m_proxy->url(), m_api.env().anonKey, options);
    awaitVoid(m_client->initialize());
    if (fixtureOptions.signedIn)
        awaitVoid(
            [](kit::backend::BackendClient* client, QString email, QString password) -> QCoro::Task<void> {
                co_await client->auth().signInWithPassword(email, password);
            }(m_client.get(), m_user.email, m_user.password));
    vorlin::setProcessBackendClient(m_client.get());
    m_proxy->requests.clear();
}

AppFixture::~AppFixture() {
    m_window.reset();
    // Requests still under way finish first, so that nothing waits on the client once it is gone.
    m_proxy->hold = nullptr;
    m_proxy->release();
    auto busy = [this] {
        for (const QNetworkReply* reply : m_client->findChildren<QNetworkReply*>())
            if (!reply->isFinished())
                return true;
        return m_proxy->outstanding() > 0;
    };
    QElapsedTimer timer;
    timer.start();
    while (busy() && timer.elapsed() < 5000)
        QTest::qWait(5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    vorlin::setProcessBackendClient(nullptr);
    m_client.reset();
    m_proxy.reset();
}

void AppFixture::start(const QString& location) {
    m_window = std::make_unique<QMainWindow>();
    m_window->resize(m_size);
    awaitVoid(vorlin::main(m_window.get(), {vorlin::startLocationProvider.overrideWithValue(location)}));
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        throw std::runtime_error("the window was not shown");
}

kit::state::ProviderContainer* AppFixture::container() const {
    return kit::state::ProviderScope::containerFor(m_window.get());
}

kit::routing::Router* AppFixture::router() const {
    return container()->read(vorlin::routerProvider).get();
}

QWidget* AppFixture::currentPage() const {
    return router()->currentPage();
}

void AppFixture::goDiscarding(const QString& location) {
    router()->go(location);
    QWidget* question = topDialog(m_window.get());
    if (question && question->findChild<QWidget*>(QStringLiteral("unsavedChangesDialog")))
        if (auto* discard = question->findChild<QAbstractButton*>(QStringLiteral("unsavedChangesDiscard")))
            discard->click();
}

QJsonObject AppFixture::insertRow(const QString& table, QJsonObject values) {
    if (!values.contains(QStringLiteral("user_id")))
        values.insert(QStringLiteral("user_id"), m_user.id);
    return m_api.insertRow(table, m_user.accessToken, values);
}

QJsonObject AppFixture::insertCompany(QJsonObject values) {
    if (!values.contains(QStringLiteral("name")))
        values.insert(QStringLiteral("name"), QStringLiteral("Company"));
    if (!values.contains(QStringLiteral("created_at")))
        values.insert(QStringLiteral("created_at"), localStamp());
    if (!values.contains(QStringLiteral("updated_at")))
        values.insert(QStringLiteral("updated_at"), localStamp());
    return insertRow(QStringLiteral("companies"), values);
}

QJsonArray AppFixture::rows(const QString& table, const QString& query) {
    return m_api.selectRows(table, query, m_user.accessToken);
}

void AppFixture::switchToNewUser(const QString& tag) {
    awaitVoid(m_client->auth().signOut());
    m_user = m_api.signUpAndSignIn(test_support::uniqueEmail(tag));
    signInThisUser();
}

void AppFixture::signInAgain() {
    awaitVoid(m_client->auth().signOut());
    waitFor([this] { return router()->currentLocation() == QLatin1String("/login"); });
    signInThisUser();
}

void AppFixture::signInThisUser() {
    awaitVoid([](kit::backend::BackendClient* client, QString email, QString password) -> QCoro::Task<void> {
        co_await client->auth().signInWithPassword(email, password);
    }(m_client.get(), m_user.email, m_user.password));
}
