#pragma once

// Shared by the AI client tests: the client pointed at a stand-in, and a draft stream read to its end.

#include <ai_stand_in.h>
#include <await_task.h>

#include <services/anthropic_client.h>

#include <QCoro/QCoroAsyncGenerator>
#include <QStringList>
#include <QtGlobal>

#include <malloc.h>

#include <chrono>
#include <exception>

// Points every AI client at `url` while it lives.
class AiServiceScope {
public:
    explicit AiServiceScope(const QString& url) { qputenv("VORLIN_AI_BASE_URL", url.toUtf8()); }
    ~AiServiceScope() { qunsetenv("VORLIN_AI_BASE_URL"); }
};

// Requests time out after `limit` of silence while it lives.
class SilenceLimitScope {
public:
    explicit SilenceLimitScope(std::chrono::milliseconds limit) {
        vorlin::AnthropicClient::setSilenceLimitForTesting(limit);
    }
    ~SilenceLimitScope() { vorlin::AnthropicClient::setSilenceLimitForTesting({}); }
};

// Bytes the process has allocated and not freed.
inline qint64 heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<qint64>(info.uordblks + info.hblkhd);
}

struct StreamOutcome {
    QStringList pieces;
    QString error; // what() of the stream's failure, empty when it ended normally
};

// Reads the stream to its end, or stops after `stopAfter` pieces (the generator is then dropped).
inline QCoro::Task<StreamOutcome> consume(QCoro::AsyncGenerator<QString> stream, int stopAfter = 0) {
    StreamOutcome outcome;
    try {
        auto it = co_await stream.begin();
        while (it != stream.end()) {
            outcome.pieces << *it;
            if (stopAfter > 0 && outcome.pieces.size() == stopAfter)
                co_return outcome;
            co_await ++it;
        }
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    co_return outcome;
}
