// Benchmark, not a test: the resume screens in the whole application against the local backend
//   QT_QPA_PLATFORM=offscreen bench_resume_screens   (VORLIN_LOCAL_BACKEND_ENV names the backend's env file,
//   as scripts/local-backend writes it)
// 1. The list with 1,000 resumes: from the rows' arrival to the list's first paint, beside the bare fetch
//    of the same rows. 2. A draft of 2,000 pieces streamed as fast as the AI stand-in sends them: the
//    longest event-loop stall while it is drawn, beside the longest stall of an idle loop; and the delay
//    from the last piece to its text on screen, beside one event-loop turn.

#include "resume_screen_helpers.h"

#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resume_builder_screen.h"

#include <ai_stand_in.h>
#include <http_client.h>
#include <widget_helpers.h>

#include <async/async.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace vorlin;

namespace {

// Runs the loop for `ms` and gives the longest gap between the ticks of a 1 ms timer.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    StallMeter() {
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start() {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double stop() {
        timer.stop();
        return double(longest) / 1e6;
    }
};

class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPaint)
            onPaint();
        return false;
    }
};

void report(const char* what, double ms, const char* floorName, double floorMs, const char* target) {
    std::printf("%-44s %8.2f ms   %-30s %8.2f ms   ratio %6.2f   (target %s)\n", what, ms, floorName, floorMs,
                ms / std::max(floorMs, 0.001), target);
}

void listOfAThousand() {
    AppFixture app(QStringLiteral("bench-resumes"));
    QJsonArray rows;
    for (int i = 0; i < 1000; ++i)
        rows.append(QJsonObject{{"user_id", app.user().id},
                                {"title", QStringLiteral("Resume %1").arg(i)},
                                {"target_role", "Engineer"},
                                {"target_company", QStringLiteral("Company %1").arg(i)},
                                {"content", QStringLiteral("# Resume %1\n\n- a line\n").arg(i)}});
    app.api().sendJson("POST", "/rest/v1/resumes", app.user().accessToken, rows);
    QElapsedTimer bare;
    bare.start();
    app.api().send(
        "GET", "/rest/v1/resumes?select=*&user_id=eq." + app.user().id + "&order=created_at.desc.nullslast",
        app.user().accessToken);
    const double fetchMs = double(bare.nsecsElapsed()) / 1e6;

    app.start();
    app.proxy().hold = [](const ProxiedRequest& r) { return r.is("GET", "/rest/v1/resumes"); };
    app.router()->go(QStringLiteral("/resumes"));
    waitFor([&] { return app.proxy().heldCount() == 1; });
    auto* list = app.currentPage()->findChild<QListView*>(QStringLiteral("resumesList"));
    PaintWatch watch;
    QElapsedTimer clock;
    double firstPaint = -1;
    watch.onPaint = [&] {
        if (firstPaint < 0 && list->model()->rowCount() == 1000)
            firstPaint = double(clock.nsecsElapsed()) / 1e6;
    };
    list->viewport()->installEventFilter(&watch);
    app.proxy().hold = nullptr;
    clock.start();
    app.proxy().release();
    waitFor([&] { return firstPaint >= 0; }, 30000);
    report("list of 1,000: answer sent to first paint", firstPaint, "the bare fetch", fetchMs, "< 100 ms");
}

void twoThousandPieces() {
    AiStandIn ai;
    qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
    QStringList pieces;
    for (int i = 0; i < 1999; ++i)
        pieces << (i % 25 == 0 ? QStringLiteral("\n## Section %1\n\n").arg(i)
                               : QStringLiteral("- piece %1 of the draft\n").arg(i));
    pieces << QStringLiteral("The last piece.");
    ai.stream = {AiStandIn::draft(pieces), 0, 0};

    AppFixture app(QStringLiteral("bench-stream"));
    app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), AiStandIn::defaultKey);
    app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
    app.start();
    StallMeter idle;
    idle.start();
    QElapsedTimer wait;
    wait.start();
    waitFor([&] { return wait.elapsed() > 500; });
    const double idleStall = idle.stop();
    QElapsedTimer turn;
    turn.start();
    bool turned = false;
    QTimer::singleShot(0, [&] { turned = true; });
    waitFor([&] { return turned; });
    const double turnMs = double(turn.nsecsElapsed()) / 1e6;

    openResumes(app);
    pushLocation(app, QStringLiteral("/resumes/new"));
    waitFor([&] { return qobject_cast<ResumeBuilderScreen*>(app.currentPage()) != nullptr; });
    auto* builder = qobject_cast<ResumeBuilderScreen*>(app.currentPage());
    builder->findChild<QPlainTextEdit*>(QStringLiteral("resumePasteField"))
        ->setPlainText(QStringLiteral("A job"));
    auto* view = builder->findChild<MarkdownView*>(QStringLiteral("resumeStreamView"));
    // The last piece is in the text; then the first paint that shows it.
    QElapsedTimer clock;
    double lastPieceAt = -1, shownAt = -1;
    PaintWatch watch;
    watch.onPaint = [&] {
        if (lastPieceAt >= 0 && shownAt < 0 &&
            view->document()->toPlainText().endsWith(QStringLiteral("The last piece.")))
            shownAt = double(clock.nsecsElapsed()) / 1e6;
    };
    view->viewport()->installEventFilter(&watch);
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (lastPieceAt < 0 && builder->generatedText().endsWith(QStringLiteral("The last piece.")))
            lastPieceAt = double(clock.nsecsElapsed()) / 1e6;
    });
    StallMeter streaming;
    clock.start();
    probe.start();
    streaming.start();
    click(builder->findChild<QPushButton*>(QStringLiteral("resumeGenerateButton")));
    waitFor(
        [&] {
            return shownAt >= 0 ||
                   (builder->phase() != ResumeBuilderScreen::Phase::streaming && lastPieceAt >= 0);
        },
        60000);
    const double stall = streaming.stop();
    probe.stop();
    report("2,000 pieces: longest stall while drawing", stall, "an idle loop's longest stall", idleStall,
           "< 50 ms");
    report("2,000 pieces: last piece to its text shown", shownAt - lastPieceAt, "one event-loop turn", turnMs,
           "< 100 ms");
    qunsetenv("VORLIN_AI_BASE_URL");
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    try {
        listOfAThousand();
        twoThousandPieces();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
