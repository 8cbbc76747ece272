// Start-up of the real program against a bare Qt window, both from process start to their first
// painted frame, measured side by side in one run:
//   bench_startup [runs]   (default 20; offscreen unless QT_QPA_PLATFORM says otherwise)
// The floor is bench_startup_bare, a window that links only QtWidgets. The program is host/Vorlin,
// started signed out with VORLIN_EXIT_AT_FIRST_FRAME=/login: a test-only variable that ends the
// process right after the first frame of the "/login" page. The two alternate run by run; the medians
// of the wall time, the processor time and the peak resident memory are printed with their ratios, and
// with the median and middle half of the pairs' own ratios.
// BENCH_STARTUP_VERBOSE=1 keeps the programs' own messages.
#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Run {
    double wallMs = 0;
    double cpuMs = 0;
    double peakMiB = 0;
};

Run runOnce(const char* program) {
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 20;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Signed out, with its own settings and keychain: every run starts at "/login" the same way.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", home.path().toLocal8Bit());
    qputenv("VORLIN_EXIT_AT_FIRST_FRAME", "/login");
    qputenv("VORLIN_NO_SCHEME_REGISTRATION", "1");
    try {
        // One of each first, so both start from warm file caches.
        runOnce(BARE_PROGRAM);
        runOnce(VORLIN_PROGRAM);
        std::vector<Run> bare, app;
        for (int i = 0; i < runs; ++i) {
            bare.push_back(runOnce(BARE_PROGRAM));
            app.push_back(runOnce(VORLIN_PROGRAM));
        }
        auto print = [&](const char* what, double Run::*field, const char* unit) {
            std::vector<double> b, a;
            for (int i = 0; i < runs; ++i) {
                b.push_back(bare[static_cast<size_t>(i)].*field);
                a.push_back(app[static_cast<size_t>(i)].*field);
            }
            const double bm = median(b), am = median(a);
            // Each pair ran back to back, so its ratio is spared most of the machine's drift.
            std::vector<double> pairs;
            for (int i = 0; i < runs; ++i)
                pairs.push_back(a[static_cast<size_t>(i)] / b[static_cast<size_t>(i)]);
            std::sort(pairs.begin(), pairs.end());
            std::printf("%s, median of %d: bare window %.1f %s, Vorlin /login %.1f %s, ratio %.2f "
                        "(pair by pair: median %.2f, middle half %.2f-%.2f)\n",
                        what, runs, bm, unit, am, unit, am / bm, median(pairs), pairs[pairs.size() / 4],
                        pairs[(pairs.size() * 3) / 4]);
        };
        print("first frame (wall)", &Run::wallMs, "ms");
        print("processor time to it", &Run::cpuMs, "ms");
        print("peak memory", &Run::peakMiB, "MiB");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_startup: %s\n", e.what());
        return 1;
    }
    return 0;
}
