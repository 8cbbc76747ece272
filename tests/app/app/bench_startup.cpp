// Start-up of the real program against a bare Qt window, both from process start to their first
// painted frame, measured side by side in one run:
//   bench_startup [runs]   (default 20; offscreen unless QT_QPA_PLATFORM says otherwise)
// The floor is bench_startup_bare, a window that links only QtWidgets; signed in, it is
// bench_startup_reads, a plain window that makes the dashboard's reads (the same requests and answers)
// and paints what they return. The program is host/Vorlin with
// VORLIN_EXIT_AT_FIRST_FRAME: a test-only variable that ends the process right after the first frame of
// the page it names (with VORLIN_EXIT_AT_FIRST_FRAME_WITHOUT, the first frame in which none of the named
// loading placeholders shows). The program starts as a user's does, registering its link scheme
// (after its first frame). Five cases, each against the floor run the same way:
// - signed out: the first frame of "/login", with no desktop entry of the program's yet and over one
//   already registered;
// - signed in: a session found at start, to the first frame of "/dashboard" with its figures and all
//   three sections. Needs the local backend (VORLIN_LOCAL_BACKEND_ENV names its env file, as
//   scripts/local-backend writes it): the benchmark signs up an account, stores 1,000 companies and
//   2,000 actions for it and puts the session where the program finds it at start;
// - both again under a session bus of the benchmark's own (dbus-daemon) with an unlocked keyring
//   (gnome-keyring-daemon), where the session is read from the keychain. Skipped when either program is
//   missing.
// Within a case the floor and the program alternate run by run; the medians of the wall time, the
// processor time and the peak resident memory are printed with their ratios, and with the median and
// middle half of the pairs' own ratios.
// BENCH_STARTUP_VERBOSE=1 keeps the programs' own messages; BENCH_STARTUP_CASES (a comma-separated
// choice of out, registered, in, bus-out, bus-in) runs only those cases, for a profile of one of them.
#include "backend_api.h"
#include "bench_support.h"

#include <host.h>
#include <scheme_registration.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Vars = std::vector<std::pair<QByteArray, QByteArray>>;

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
};

// A run that has not reached its frame by then has failed.
constexpr unsigned kRunLimitSeconds = 60;

Run runOnce(const char* program, const Vars& vars) {
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // The programs' own notices (no keychain, no session bus) are not the benchmark's output.
        if (!qEnvironmentVariableIsSet("BENCH_STARTUP_VERBOSE"))
            if (!std::freopen("/dev/null", "w", stderr))
                _exit(126);
        for (const auto& [name, value] : vars)
            setenv(name.constData(), value.constData(), 1);
        alarm(kRunLimitSeconds); // kept across exec
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child)
        throw std::runtime_error("wait failed");
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(program) + " did not end cleanly at its first frame");
    Run run;
    run.wallMs = static_cast<double>(end.tv_sec - start.tv_sec) * 1e3 +
                 static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e6;
    run.cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

bool chosen(const char* name) {
    const QByteArray cases = qgetenv("BENCH_STARTUP_CASES");
    return cases.isEmpty() || cases.split(',').contains(name);
}

// A floor program, what it is called in the figures, and what it is given beside the case's own
// variables.
struct Floor {
    const char* program = BARE_PROGRAM;
    const char* name = "bare window";
    Vars vars;
};

// Runs the floor and the program `runs` times each, alternating, after one of each to warm the file
// caches, and prints the figures under `title`.
void measure(const char* title, int runs, const Vars& common, const Vars& program, const Floor& floor = {}) {
    Vars app = common;
    app.insert(app.end(), program.begin(), program.end());
    Vars floorVars = common;
    floorVars.insert(floorVars.end(), floor.vars.begin(), floor.vars.end());
    runOnce(floor.program, floorVars);
    runOnce(VORLIN_PROGRAM, app);
    std::vector<Run> bare, vorlin;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(runOnce(floor.program, floorVars));
        vorlin.push_back(runOnce(VORLIN_PROGRAM, app));
    }
    std::printf("%s, median of %d:\n", title, runs);
    auto print = [&](const char* what, double Run::*field, const char* unit) {
        std::vector<double> b, a, pairs;
        for (int i = 0; i < runs; ++i) {
            b.push_back(bare[static_cast<size_t>(i)].*field);
            a.push_back(vorlin[static_cast<size_t>(i)].*field);
            // Each pair ran back to back, so its ratio is spared most of the machine's drift.
            pairs.push_back(a.back() / b.back());
        }
        const double bm = median(b), am = median(a);
        std::sort(pairs.begin(), pairs.end());
        std::printf("  %s: %s %.1f %s, Vorlin %.1f %s, ratio %.2f (pair by pair: median %.2f, middle "
                    "half %.2f-%.2f)\n",
                    what, floor.name, bm, unit, am, unit, am / bm, median(pairs), pairs[pairs.size() / 4],
                    pairs[(pairs.size() * 3) / 4]);
    };
    print("first frame (wall)", &Run::wallMs, "ms");
    print("processor time to it", &Run::cpuMs, "ms");
    print("peak memory", &Run::peakMiB, "MiB");
    std::fflush(stdout);
}

QByteArray shellQuoted(const QByteArray& text) {
    QByteArray quoted = text;
    quoted.replace('\'', "'\\''");
    return '\'' + quoted + '\'';
}

// A session bus with an unlocked keyring (made anew with a password of the benchmark's: an empty one
// makes none), for as long as the object lives. The keyring daemon ends with its bus.
class SessionBus {
public:
    explicit SessionBus(const QString& folder) {
        QDir().mkpath(folder + QStringLiteral("/runtime"));
        QDir().mkpath(folder + QStringLiteral("/keyring"));
        QFile::setPermissions(folder + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        FILE* daemon = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1", "r");
        if (!daemon)
            throw std::runtime_error("dbus-daemon could not be started");
        char line[512];
        if (std::fgets(line, sizeof line, daemon))
            m_address = QByteArray(line).trimmed();
        if (std::fgets(line, sizeof line, daemon))
            m_pid = QByteArray(line).trimmed().toInt();
        pclose(daemon);
        if (m_address.isEmpty() || m_pid <= 0)
            throw std::runtime_error("dbus-daemon gave no address");
        m_vars = {{"DBUS_SESSION_BUS_ADDRESS", m_address}};
        const QByteArray env = "DBUS_SESSION_BUS_ADDRESS=" + shellQuoted(m_address) + " XDG_RUNTIME_DIR=" +
                               shellQuoted(QFile::encodeName(folder + QStringLiteral("/runtime"))) +
                               " XDG_DATA_HOME=" + shellQuoted(QFile::encodeName(folder + "/keyring"));
        const QByteArray keyring =
            "printf 'bench-keyring' | " + env +
            " gnome-keyring-daemon --unlock --components=secrets --daemonize >/dev/null";
        if (std::system(keyring.constData()) != 0)
            throw std::runtime_error("gnome-keyring-daemon could not be started");
        const QByteArray ready = env + " dbus-send --session --print-reply --dest=org.freedesktop.DBus "
                                       "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner "
                                       "string:org.freedesktop.secrets 2>/dev/null | grep -q true";
        for (int i = 0; i < 100 && std::system(ready.constData()) != 0; ++i)
            usleep(50'000);
    }
    ~SessionBus() {
        if (m_pid > 0)
            kill(m_pid, SIGTERM);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    const Vars& vars() const { return m_vars; }

private:
    QByteArray m_address;
    pid_t m_pid = 0;
    Vars m_vars;
};

// The signed-in floor: a plain window that makes the dashboard's reads for the session's user, with
// the same requests and answers, and paints them.
Floor readsFloor(const test_support::BackendApi& api, const QByteArray& session) {
    const QJsonObject json = QJsonDocument::fromJson(session).object();
    const QString userId = json.value("user").toObject().value("id").toString();
    QByteArray reads;
    for (const QUrl& url : dashboardReads(api.env().url, userId, QDateTime::currentDateTime()))
        reads += url.toEncoded() + '\n';
    return {READS_PROGRAM,
            "window making the dashboard's reads",
            {{"BENCH_FLOOR_READS", reads},
             {"BENCH_FLOOR_ANON_KEY", api.env().anonKey.toUtf8()},
             {"BENCH_FLOOR_TOKEN", json.value("access_token").toString().toUtf8()}}};
}

// Signs up an account with the dashboard's data set and returns the session text the program keeps.
QByteArray seededSession(const test_support::BackendApi& api) {
    const test_support::TestUser user =
        api.signUpAndSignIn(test_support::uniqueEmail(QStringLiteral("startup")));
    storeDashboardDataSet(api, user);
    const test_support::HttpResponse signIn = api.signIn(user.email, user.password);
    if (signIn.status != 200)
        throw std::runtime_error("signing in failed: " + signIn.body.toStdString());
    return signIn.body;
}

// The fallback file the program reads its session from when no keychain answers (and moves into the
// keychain when one does).
void placeSession(const QString& dataHome, const QByteArray& session) {
    const QString folder = dataHome + QStringLiteral("/vorlin");
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile file(folder + QStringLiteral("/sign-in.json"));
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(QJsonDocument(QJsonObject{{"vorlin.backend.session", QString::fromUtf8(session)}})
                       .toJson(QJsonDocument::Compact)) < 0)
        throw std::runtime_error("the session could not be placed");
}

const Vars kDashboardFrame{{"VORLIN_EXIT_AT_FIRST_FRAME", "/dashboard"},
                           {"VORLIN_EXIT_AT_FIRST_FRAME_WITHOUT",
                            "statsLoading,statsError,dashboardLoadingCard,dashboardErrorCard,sectionError"}};

int run(int runs) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a bus unless a case starts one.
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("VORLIN_NO_SCHEME_REGISTRATION");
    QTemporaryDir home;
    const QDir root(home.path());
    // Its own settings, data and runtime folders per case: every run of a case starts the same way.
    auto folders = [&](const QString& name) {
        for (const char* sub : {"config", "data", "runtime"})
            root.mkpath(name + u'/' + QLatin1String(sub));
        QFile::setPermissions(root.filePath(name + QStringLiteral("/runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return Vars{{"XDG_CONFIG_HOME", QFile::encodeName(root.filePath(name + QStringLiteral("/config")))},
                    {"XDG_DATA_HOME", QFile::encodeName(root.filePath(name + QStringLiteral("/data")))},
                    {"XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(name + QStringLiteral("/runtime")))}};
    };
    auto join = [](Vars a, const Vars& b) {
        for (const auto& var : b) {
            std::erase_if(a, [&](const auto& old) { return old.first == var.first; });
            a.push_back(var);
        }
        return a;
    };
    const Vars signedOut{{"VORLIN_EXIT_AT_FIRST_FRAME", "/login"}};

    if (chosen("out"))
        measure("signed out, no session bus, no desktop entry yet: first frame of /login", runs,
                folders(QStringLiteral("out")), signedOut);
    if (chosen("registered")) {
        const Vars registered = folders(QStringLiteral("registered"));
        auto xdg = vorlin::host::SchemeRegistration::Folders::fromEnvironment();
        xdg.dataHome = root.filePath(QStringLiteral("registered/data"));
        xdg.configHome = root.filePath(QStringLiteral("registered/config"));
        vorlin::host::SchemeRegistration(vorlin::host::urlScheme(), QStringLiteral(VORLIN_PROGRAM), xdg)
            .run();
        measure("signed out, no session bus, its link scheme already registered: first frame of /login", runs,
                registered, signedOut);
    }

    std::optional<test_support::BackendApi> api;
    QByteArray session;
    const bool signedIn = chosen("in") || chosen("bus-in");
    if (signedIn && qEnvironmentVariableIsEmpty("VORLIN_LOCAL_BACKEND_ENV")) {
        std::printf("signed in: skipped (VORLIN_LOCAL_BACKEND_ENV names no local backend)\n");
    } else if (signedIn) {
        api.emplace();
        session = seededSession(*api);
        const Vars backend{{"VORLIN_BACKEND_URL", api->env().url.toUtf8()},
                           {"VORLIN_BACKEND_ANON_KEY", api->env().anonKey.toUtf8()}};
        const Vars in = join(folders(QStringLiteral("in")), backend);
        placeSession(root.filePath(QStringLiteral("in/data")), session);
        if (chosen("in"))
            measure("signed in (1,000 companies, 2,000 actions), no session bus: launch to /dashboard "
                    "painted with its figures and all three sections",
                    runs, in, kDashboardFrame, readsFloor(*api, session));
    }

    if (!chosen("bus-out") && !chosen("bus-in"))
        return 0;
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()) {
        std::printf("under a session bus: skipped (dbus-daemon or gnome-keyring-daemon is missing)\n");
        return 0;
    }
    SessionBus bus(root.filePath(QStringLiteral("bus")));
    if (chosen("bus-out"))
        measure("signed out, session bus and keyring: first frame of /login", runs,
                join(folders(QStringLiteral("bus-out")), bus.vars()), signedOut);
    if (api && chosen("bus-in")) {
        const Vars backend{{"VORLIN_BACKEND_URL", api->env().url.toUtf8()},
                           {"VORLIN_BACKEND_ANON_KEY", api->env().anonKey.toUtf8()}};
        // The warm-up run moves the placed session into the keychain; the measured runs read it there.
        placeSession(root.filePath(QStringLiteral("bus-in/data")), session);
        measure("signed in, session bus and keyring (session in the keychain): launch to /dashboard painted",
                runs, join(join(folders(QStringLiteral("bus-in")), bus.vars()), backend), kDashboardFrame,
                readsFloor(*api, session));
        if (QFileInfo::exists(root.filePath(QStringLiteral("bus-in/data/vorlin/sign-in.json"))))
            std::printf("  (the session stayed in its file: the keychain did not take it)\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    try {
        return run(runs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
}
