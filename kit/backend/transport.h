#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <net/http.h>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>

namespace kit::backend {

// Told once that a request has left for the server, or that its exchange ended before: the sender may
// then do other work while the answer is on its way. `co_await left->told(atMost)` resumes the one
// waiter on the event loop's next turn after it is told, or after `atMost` at the latest (a connection
// being made again may keep the request back for long).
class RequestLeft : public std::enable_shared_from_this<RequestLeft> {
public:
    struct Told {
        std::shared_ptr<RequestLeft> left;
        std::chrono::milliseconds atMost;
        bool await_ready() const noexcept { return left->m_told; }
        void await_suspend(std::coroutine_handle<> waiting) const;
        void await_resume() const noexcept {}
    };

    RequestLeft() = default;
    RequestLeft(const RequestLeft&) = delete;
    RequestLeft& operator=(const RequestLeft&) = delete;

    void tell();
    Told told(std::chrono::milliseconds atMost) { return Told{shared_from_this(), atMost}; }

private:
    // Resumes the waiter, if one still waits, from the event loop.
    void resumeLater(std::chrono::milliseconds after);

    bool m_told = false;
    std::coroutine_handle<> m_waiting;
};

struct HttpRequest {
    QByteArray method = "GET";
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Told by the transport when the request has left; BackendClient::sendRestAnswer tells it at the
    // latest when its exchange is over, however it ends.
    std::shared_ptr<RequestLeft> left;
    // Told as the answer's body arrives: the bytes so far, and the length the answer names (-1 when
    // it names none).
    std::function<void(qint64 received, qint64 total)> progress;

    void setHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;

    QByteArray header(const QByteArray& name) const;
    bool ok() const { return status >= 200 && status < 300; }
};

// What one answer may take: a time without any byte, a size, and once it has begun a least pace. Each
// kind of request has an overall deadline too: an auth call a fixed one, a REST read or write and a
// stored object's transfer one that grows with the bytes sent and received.
struct TransportLimits {
    std::chrono::milliseconds silence{30000};
    qint64 maxAnswerBytes = qint64(256) * 1024 * 1024;
    net::MinimumPace minimumPace{4096, std::chrono::seconds(60)};
    // Sign-in, token refresh and every other call under /auth/v1.
    qint64 maxAuthAnswerBytes = 1024 * 1024;
    std::chrono::milliseconds authDeadline{60000};
    // Tables and remote procedures: the base, and a second more per this many bytes.
    std::chrono::milliseconds restDeadline{60000};
    qint64 restBytesPerSecond = 32 * 1024;
    // Stored objects, up or down.
    std::chrono::milliseconds storageDeadline{120000};
    qint64 storageBytesPerSecond = 16 * 1024;
};

// Sends requests to the backend with the key headers every request carries. Does not follow redirects.
class Transport {
public:
    Transport(kit::net::Client* client, QByteArray baseUrl, QString anonKey, TransportLimits limits);

    // `<base url><pathAndQuery>`; `pathAndQuery` must already be percent-encoded.
    QUrl endpoint(const QByteArray& pathAndQuery) const;
    const QByteArray& baseUrl() const { return m_baseUrl; }
    const QString& anonKey() const { return m_anonKey; }

    // Adds `apikey` and `Authorization: Bearer <bearer, or the anon key when empty>`. Any answer comes
    // back, whatever its status; a request that got none, or whose answer was cut short, stalled, came
    // too slowly, grew past the size limit of its kind or missed its deadline, throws
    // BackendException::networkFailure.
    QCoro::Task<HttpResponse> send(HttpRequest request, QString bearer) const;

private:
    QPointer<kit::net::Client> m_client;
    QByteArray m_baseUrl;
    QString m_anonKey;
    TransportLimits m_limits;
};

} // namespace kit::backend
