// Time from process start to the first painted frame of "/login", against a bare Qt window built the
// same way, printed as a ratio; beside it the same start with a plain placeholder page at "/login", so
// that the sign-in screen's own cost shows as the difference of the two ratios. Run: bench_startup
// [runs]. Uses the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "app/app_router.h"
#include "main.h"
#include "screens/placeholder_screen.h"

#include <platform/fakes.h>
#include <routing/router.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Ends the process at the first paint of a widget that passes `wanted`.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(std::function<bool(QObject*)> wanted)
        : m_wanted(std::move(wanted)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_wanted(watched)) {
            std::fflush(stdout);
            _exit(0);
        }
        return false;
    }

private:
    std::function<bool(QObject*)> m_wanted;
};

bool onLoginPage(QObject* object) {
    for (auto* w = qobject_cast<QWidget*>(object); w; w = w->parentWidget())
        if (w->property(kit::routing::kLocationProperty).toString() == QLatin1String("/login"))
            return true;
    return false;
}

// The application's router with a placeholder page in place of the sign-in screen.
std::vector<kit::state::Override> placeholderLogin() {
    return {vorlin::routerProvider.overrideWith([](kit::state::Ref&) {
        kit::routing::RouterConfig config = vorlin::routerConfig();
        for (kit::routing::RouteEntry& entry : config.routes)
            if (auto* route = std::get_if<kit::routing::Route>(&entry); route && route->path == "/login")
                route->builder = [](const kit::routing::RouterState&) -> QWidget* {
                    return new vorlin::PlaceholderScreen(QStringLiteral("Sign in"));
                };
        return std::make_shared<kit::routing::Router>(std::move(config));
    })};
}

int runChild(int argc, char** argv, bool app, bool placeholder) {
    QApplication application(argc, argv);
    QMainWindow window;
    window.resize(1280, 820);
    FirstPaint filter(
        app ? std::function<bool(QObject*)>(onLoginPage)
            : std::function<bool(QObject*)>([](QObject* o) { return qobject_cast<QLabel*>(o) != nullptr; }));
    application.installEventFilter(&filter);
    if (app) {
        kit::platform::installFakes();
        window.show();
        QCoro::Task<void> start =
            vorlin::main(&window, placeholder ? placeholderLogin() : std::vector<kit::state::Override>{});
        Q_UNUSED(start);
    } else {
        window.setCentralWidget(new QLabel(QStringLiteral("Sign in")));
        window.show();
    }
    return application.exec();
}

double medianMs(const QString& program, const QString& mode, int runs) {
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        QElapsedTimer timer;
        timer.start();
        child.start(program, {mode});
        child.waitForFinished(30000);
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && (qstrcmp(argv[1], "app") == 0 || qstrcmp(argv[1], "bare") == 0 ||
                     qstrcmp(argv[1], "placeholder") == 0))
        return runChild(argc, argv, qstrcmp(argv[1], "bare") != 0, qstrcmp(argv[1], "placeholder") == 0);
    QCoreApplication core(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 15;
    const QString self = QCoreApplication::applicationFilePath();
    const double bare = medianMs(self, QStringLiteral("bare"), runs);
    const double placeholder = medianMs(self, QStringLiteral("placeholder"), runs);
    const double app = medianMs(self, QStringLiteral("app"), runs);
    std::printf("first frame, median of %d: bare window %.1f ms, Vorlin /login %.1f ms, ratio %.2f; with a "
                "placeholder at /login %.1f ms, ratio %.2f; difference %.2f\n",
                runs, bare, app, app / bare, placeholder, placeholder / bare, (app - placeholder) / bare);
    return 0;
}
