// Benchmark, not a test: the resume screens in the whole application against the local backend
//   QT_QPA_PLATFORM=offscreen bench_resume_screens   (VORLIN_LOCAL_BACKEND_ENV names the backend's env file,
//   as scripts/local-backend writes it); piece counts as arguments (e.g. 40000) run only those streams
// 1. The list with 1,000 resumes: from the rows' answer sent to the list's first paint, beside a plain
//    QListView in a shown window given the same answer's bytes, read as a JSON document into the rows'
//    texts, to its first paint. 2. Drafts of 2,000 to 40,000 pieces streamed as fast as the AI stand-in (on a
//    thread of its own) sends them, the reader following the end: the delay from the last piece to its
//    text painted, and the loop's processor time over the stream, each beside a QPlainTextEdit given the
//    same pieces, those of one event-loop turn inserted together.

#include "resume_screen_helpers.h"

#include "screens/resume_builder/markdown_view.h"
#include "screens/resume_builder/resume_builder_screen.h"

#include <ai_stand_in.h>
#include <http_client.h>
#include <widget_helpers.h>

#include <async/async.h>

#include "services/anthropic_client.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringListModel>
#include <QTest>
#include <QTextBlock>
#include <QThread>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <vector>

using namespace vorlin;

namespace {

class PaintWatch : public QObject {
public:
    std::function<void()> onPaint;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && onPaint)
            onPaint();
        return false;
    }
};

void report(const QByteArray& what, double ms, const char* floorName, double floorMs, const char* target) {
    std::printf("%-44s %8.2f ms   %-30s %8.2f ms   ratio %6.2f   (target %s)\n", what.constData(), ms,
                floorName, floorMs, ms / std::max(floorMs, 0.001), target);
}

// The list's floor: from the answer's bytes in hand to a plain list view of its rows painted; the
// median of five.
double listFloorMs(const QByteArray& body) {
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        QListView view;
        view.setUniformItemSizes(true);
        view.resize(1180, 800);
        QStringListModel model;
        view.setModel(&model);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view))
            return -1;
        PaintWatch watch;
        QElapsedTimer clock;
        double painted = -1;
        watch.onPaint = [&] {
            if (painted < 0 && model.rowCount() > 0)
                painted = double(clock.nsecsElapsed()) / 1e6;
        };
        view.viewport()->installEventFilter(&watch);
        clock.start();
        QStringList texts;
        for (const QJsonValue& value : QJsonDocument::fromJson(body).array()) {
            const QJsonObject row = value.toObject();
            texts.append(row.value(QLatin1String("title")).toString() + QStringLiteral(" \u00b7 ") +
                         row.value(QLatin1String("target_role")).toString() + QStringLiteral(" \u00b7 ") +
                         row.value(QLatin1String("target_company")).toString());
        }
        model.setStringList(texts);
        waitFor([&] { return painted >= 0; }, 30000);
        times.push_back(painted);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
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
    const QByteArray answer = app.api()
                                  .send("GET",
                                        "/rest/v1/resumes?select=*&user_id=eq." + app.user().id +
                                            "&order=created_at.desc.nullslast",
                                        app.user().accessToken)
                                  .body;
    const double floorMs = listFloorMs(answer);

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
    report("list of 1,000: answer sent to first paint", firstPaint, "plain list view of the bytes", floorMs,
           "< 100 ms");
}

// The AI stand-in on a thread of its own, so the loop measured only reads and draws.
class StandInThread {
public:
    explicit StandInThread(const QStringList& pieces) {
        m_thread.start();
        m_anchor = new QObject;
        m_anchor->moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            m_anchor,
            [this, pieces] {
                m_ai = new AiStandIn;
                m_ai->stream = {AiStandIn::draft(pieces), 0, 0};
            },
            Qt::BlockingQueuedConnection);
    }
    ~StandInThread() {
        QMetaObject::invokeMethod(
            m_anchor,
            [this] {
                delete m_ai;
                delete m_anchor;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString url() const { return m_ai->url(); }

private:
    QThread m_thread;
    QObject* m_anchor = nullptr;
    AiStandIn* m_ai = nullptr;
};

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// About five words a piece: 40,000 pieces are some 200,000 words, 0.93 MB, within the draft's 1 MB cap.
QStringList draftPieces(int count) {
    QStringList pieces;
    for (int i = 0; i < count - 1; ++i)
        pieces << (i % 25 == 0 ? QStringLiteral("\n## Section %1\n\n").arg(i)
                               : QStringLiteral("- piece %1 of a draft\n").arg(i));
    pieces << QStringLiteral("The last piece.");
    qsizetype bytes = 0;
    for (const QString& piece : std::as_const(pieces))
        bytes += piece.toUtf8().size();
    if (bytes > ResumeBuilderScreen::maxDraftBytes)
        throw std::runtime_error("the draft is larger than the builder keeps");
    return pieces;
}

struct StreamFigures {
    double lastPieceToPaint = -1; // ms
    double processor = 0;         // ms of the loop's thread over the stream
};

// Times one stream: from the press to the last piece painted, the reader following the end (each probe
// scrolls to it). `lastPieceIn` says whether the last piece has been read, `shown` whether the painted
// viewport shows it. The processor time runs to that paint (or to the end when it never comes).
StreamFigures timeStream(QAbstractScrollArea* area, const std::function<void()>& start,
                         const std::function<bool()>& lastPieceIn, const std::function<bool()>& shown,
                         const std::function<bool()>& ended) {
    StreamFigures figures;
    QElapsedTimer clock;
    const auto msNow = [&] { return double(clock.nsecsElapsed()) / 1e6; };
    const double cpu = threadCpuMs();
    double lastPieceAt = -1;
    double lastProbeWithout = 0; // the last probe that found the last piece not read yet
    bool done = false;
    const auto noteLastPiece = [&] {
        if (lastPieceAt >= 0)
            return;
        if (lastPieceIn())
            lastPieceAt = lastProbeWithout;
        else
            lastProbeWithout = msNow();
    };
    PaintWatch watch;
    watch.onPaint = [&] {
        // a paint may come before the probe: the piece then came after the probe before it
        noteLastPiece();
        if (!done && lastPieceAt >= 0 && shown()) {
            figures.lastPieceToPaint = msNow() - lastPieceAt;
            figures.processor = threadCpuMs() - cpu;
            done = true;
        }
    };
    area->viewport()->installEventFilter(&watch);
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QScrollBar* bar = area->verticalScrollBar();
        bar->setValue(bar->maximum());
        noteLastPiece();
    });
    clock.start();
    probe.start();
    start();
    // The end often comes in the same read as the last piece, before its paint: that paint is waited for
    // a while after the end, and is not measured when it does not come.
    double endedAt = -1;
    double endedWithoutLastAt = -1;
    waitFor(
        [&] {
            if (endedAt < 0 && ended() && lastPieceAt >= 0) {
                endedAt = msNow();
                figures.processor = threadCpuMs() - cpu;
            }
            // an end without the last piece (a failure on the screen) is not waited out
            if (endedWithoutLastAt < 0 && ended() && !lastPieceIn())
                endedWithoutLastAt = msNow();
            return done || (endedAt >= 0 && msNow() - endedAt > 1000) ||
                   (endedWithoutLastAt >= 0 && !lastPieceIn() && msNow() - endedWithoutLastAt > 1000);
        },
        300000);
    if (lastPieceAt < 0)
        throw std::runtime_error("the draft did not stream to its end");
    probe.stop();
    area->viewport()->removeEventFilter(&watch);
    return figures;
}

// The floor: the same pieces from the same stand-in through the same client, appended to a plain-text
// editor; the pieces read in one event-loop turn go in together, so the text is laid out once per turn.
StreamFigures plainTextFloor(const QStringList& pieces) {
    StandInThread ai(pieces);
    qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
    QPlainTextEdit edit;
    edit.resize(900, 700);
    edit.setReadOnly(true);
    edit.show();
    QString text;
    QString waiting;
    QTimer turn;
    turn.setSingleShot(true);
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        QTextCursor cursor(edit.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(waiting);
        waiting.clear();
    });
    bool ended = false;
    AnthropicClient client(AiStandIn::defaultKey);
    std::optional<QCoro::Task<>> run;
    const StreamFigures figures = timeStream(
        &edit,
        [&] {
            run.emplace([](AnthropicClient& client, QString& text, QString& waiting, QTimer& turn,
                           bool& ended) -> QCoro::Task<> {
                QCoro::AsyncGenerator<QString> stream = client.generateResumeStream(
                    QStringLiteral("### Header"), QStringLiteral("A job"), std::nullopt, std::nullopt);
                for (auto it = co_await stream.begin(); it != stream.end(); co_await ++it) {
                    text += *it;
                    waiting += *it;
                    if (!turn.isActive())
                        turn.start();
                }
                ended = true;
            }(client, text, waiting, turn, ended));
        },
        [&] { return text.endsWith(QStringLiteral("The last piece.")); },
        [&] { return edit.document()->lastBlock().text().endsWith(QStringLiteral("The last piece.")); },
        [&] { return ended; });
    waitFor([&] { return ended; }, 300000);
    client.close();
    qunsetenv("VORLIN_AI_BASE_URL");
    return figures;
}

StreamFigures builderStream(const QStringList& pieces) {
    StandInThread ai(pieces);
    qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
    AppFixture app(QStringLiteral("bench-stream"));
    app.fakes().keychain->items.insert(QStringLiteral("anthropic_api_key"), AiStandIn::defaultKey);
    app.insertRow(QStringLiteral("skills"), {{"name", "C++"}});
    app.start();
    openResumes(app);
    pushLocation(app, QStringLiteral("/resumes/new"));
    waitFor([&] { return qobject_cast<ResumeBuilderScreen*>(app.currentPage()) != nullptr; });
    auto* builder = qobject_cast<ResumeBuilderScreen*>(app.currentPage());
    builder->findChild<QPlainTextEdit*>(QStringLiteral("resumePasteField"))
        ->setPlainText(QStringLiteral("A job"));
    // Holds the finished draft back from storing, so the screen stays while it is timed.
    app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/resumes"); };
    auto* view = builder->findChild<MarkdownView*>(QStringLiteral("resumeStreamView"));
    const StreamFigures figures = timeStream(
        view, [&] { click(builder->findChild<QPushButton*>(QStringLiteral("resumeGenerateButton"))); },
        [&] { return builder->generatedText().endsWith(QStringLiteral("The last piece.")); },
        [&] { return view->document()->lastBlock().text().endsWith(QStringLiteral("The last piece.")); },
        [&, streamed = false]() mutable {
            // the press reads the profile and the key before the stream begins
            streamed = streamed || builder->phase() == ResumeBuilderScreen::Phase::streaming;
            return app.proxy().heldCount() > 0 ||
                   (streamed && builder->phase() != ResumeBuilderScreen::Phase::streaming);
        });
    app.proxy().hold = nullptr;
    app.proxy().release();
    qunsetenv("VORLIN_AI_BASE_URL");
    return figures;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A draft streamed as fast as the stand-in sends it, at growing lengths; the builder's view beside a
// plain-text editor fed the same pieces, interleaved.
void streamedDrafts(const QList<int>& counts) {
    for (const int count : counts) {
        const QStringList pieces = draftPieces(count);
        std::vector<double> paint, floorPaint, cpu, floorCpu;
        const int rounds = count >= 20000 ? 3 : 5;
        for (int round = 0; round < rounds; ++round) {
            const StreamFigures floor = plainTextFloor(pieces);
            const StreamFigures vorlin = builderStream(pieces);
            paint.push_back(vorlin.lastPieceToPaint);
            floorPaint.push_back(floor.lastPieceToPaint);
            cpu.push_back(vorlin.processor);
            floorCpu.push_back(floor.processor);
        }
        const QByteArray what = QByteArray::number(count);
        report(what + " pieces: last piece painted", median(paint),
               "QPlainTextEdit, each loop turn's pieces together", median(floorPaint), "ratio <= 1.5");
        report(what + " pieces: processor over the stream", median(cpu),
               "QPlainTextEdit, each loop turn's pieces together", median(floorCpu), "ratio <= 1.5");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Piece counts given as arguments stream only those drafts, without the list.
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(QByteArray(argv[i]).toInt());
    try {
        if (counts.isEmpty()) {
            listOfAThousand();
            counts = {2000, 10000, 20000, 40000};
        }
        streamedDrafts(counts);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "failed: %s\n", e.what());
        return 1;
    }
    return 0;
}
