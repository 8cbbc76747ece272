#include "main.h"

#include "app/app_router.h"
#include "app/vorlin_app.h"
#include "core/app_theme.h"
#include "core/system_appearance.h"
#include "core/vorlin_colors.h"
#include "providers/auth_providers.h"
#include "providers/dashboard_providers.h"
#include "services/notification_service.h"
#include "services/update_service.h"

#include <async/async.h>
#include <async/next_frame.h>
#include <backend/backend_client.h>
#include <backend/session_store.h>
#include <state/consumer.h>

#include <QApplication>
#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace vorlin {

namespace {

// Runs while the application object still stands: the client's network thread stops before the
// application takes its event dispatcher down (deleted later, as its child, that thread could still
// deliver an event to an application that is gone).
void deleteProcessBackendClient() {
    delete processBackendClient();
    setProcessBackendClient(nullptr);
}

QCoro::Task<void> startServices() {
    // A desktop without a notification server is common: the application goes on without it.
    try {
        co_await NotificationService::instance().initialize();
    } catch (...) {
        kit::async::logCurrentException(QStringLiteral("Notification set-up"));
    }
    co_await UpdateService::instance().initialize();
}

// Sets the held style sheet after the frame that shows the first page's answers, and at the latest on
// the first input, which may open what needs the sheet, or after kLatest.
class StyleSheetRelease : public QObject {
public:
    StyleSheetRelease()
        : QObject(QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(this);
        QTimer::singleShot(kLatest, this, [this] { release(); });
    }

    void afterNextFrame() {
        kit::async::afterNextFrame([self = QPointer<StyleSheetRelease>(this)] {
            if (self)
                self->release();
        });
    }

    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride:
        case QEvent::ToolTip:
        case QEvent::ContextMenu:
            release();
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr std::chrono::milliseconds kLatest{2000};

    void release() {
        if (m_done)
            return;
        m_done = true;
        QCoreApplication::instance()->removeEventFilter(this);
        releaseStyleSheet();
        deleteLater();
    }

    bool m_done = false;
};

// How long a signed-in start waits for the dashboard's answers before it shows the window without them.
constexpr std::chrono::milliseconds kDashboardWait{100};

// Done when `work` is, or after `budget` if that is sooner; `work` goes on then.
QCoro::Task<void> waitAtMost(QCoro::Task<void> work, std::chrono::milliseconds budget) {
    const auto timer = std::make_shared<QTimer>();
    timer->setSingleShot(true);
    timer->start(budget);
    kit::async::runDetached(
        [](QCoro::Task<void> task, std::weak_ptr<QTimer> done) -> QCoro::Task<void> {
            co_await std::move(task);
            if (const std::shared_ptr<QTimer> shared = done.lock())
                shared->start(0);
        }(std::move(work), timer),
        QStringLiteral("Start-up"));
    co_await *timer;
}

QCoro::Task<void> releaseStyleSheetOnceShown(QPointer<StyleSheetRelease> release,
                                             kit::state::ProviderContainer* providers) {
    co_await dashboardSettled(*providers);
    if (release)
        release->afterNextFrame();
}

} // namespace

void applyStartTheme() {
    // Set once the first page is known to need it.
    holdStyleSheet();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        applyTheme(*app, SystemAppearance::paletteIsDark() ? VorlinColors::dark() : VorlinColors::light());
}

QCoro::Task<void> main(QMainWindow* window, std::vector<kit::state::Override> overrides) {
    QPointer<QMainWindow> guard(window);

    // The backend client: the stored session is current once this returns; its check, the token
    // refresh and the callback links run in the background from here on.
    if (!processBackendClient()) {
        kit::backend::ClientOptions options;
        options.urlScheme = QStringLiteral(VORLIN_URL_SCHEME);
        options.fallbackFolder = kit::backend::SessionStore::userDataFolder();
        auto* client = new kit::backend::BackendClient(
            kit::backend::BackendConfig::fromBuild(QStringLiteral(VORLIN_BACKEND_URL_DEFAULT),
                                                   QStringLiteral(VORLIN_BACKEND_ANON_KEY_DEFAULT)),
            options, QCoreApplication::instance());
        setProcessBackendClient(client);
        qRemovePostRoutine(deleteProcessBackendClient);
        qAddPostRoutine(deleteProcessBackendClient);
    }
    co_await processBackendClient()->initialize();

    if (!guard) {
        releaseStyleSheet();
        co_return;
    }
    // The router's pages are built inside the application widget, which is in the window before them.
    auto* app = new VorlinApp;
    overrides.push_back(routerHostProvider.overrideWithValue(app));
    auto* scope = new kit::state::ProviderScope(std::move(overrides));
    scope->setObjectName(QStringLiteral("rootProviderScope"));
    kit::state::ProviderContainer* providers = scope->container();
    // A signed-in start opens on the dashboard: its reads go out now, to be answered while it is built.
    // Its widgets and the base style draw it, so the style sheet follows the frame with its answers;
    // every other first page has its sheet from the start.
    const bool dashboardFirst = processBackendClient()->currentSession() &&
                                providers->read(startLocationProvider) == QLatin1String("/");
    if (dashboardFirst) {
        fetchDashboardAhead(*providers);
        kit::async::runDetached(releaseStyleSheetOnceShown(new StyleSheetRelease, providers),
                                QStringLiteral("Style sheet"));
    } else {
        releaseStyleSheet();
    }
    // The notification server's answer and the update schedule are not needed for the first page: they
    // are set up once it is on the screen.
    QPointer<kit::state::ProviderScope> shownScope(scope);
    kit::async::afterNextFrame([shownScope] {
        if (shownScope)
            endFetchAhead(*shownScope->container());
        kit::async::runDetached(startServices(), QStringLiteral("Service set-up"));
    });
    // Dialogs and snack bars lie over the window, outside the scope: the window carries the container too.
    kit::state::ProviderScope::attach(window, providers);
    // The widgets go into the window before the first page is built: every widget moved into another
    // parent is styled again, with all its children.
    window->setCentralWidget(scope);
    scope->setChild(app);
    // Its first page is in place before the window shows, so that the first frame is that page; the
    // dashboard's answers are waited for a moment, so that its first frame shows them.
    app->rebuildNow();
    if (dashboardFirst)
        co_await waitAtMost(dashboardSettled(*providers), kDashboardWait);
}

} // namespace vorlin
