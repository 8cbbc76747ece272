#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <memory>

namespace kit::net {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// The least of an answer that must arrive in any span of `window` once the answer has begun.
struct MinimumPace {
    qint64 bytes = 0;
    std::chrono::milliseconds window{0}; // zero: no check
};

struct Request {
    enum class Redirects {
        Manual,          // a redirect comes back as the answer
        FollowNoLessSafe // followed, but never from https to http
    };

    QByteArray method = "GET";
    QUrl url;
    Headers headers;
    QByteArray body;
    // A transfer that gets no byte for this long ends with Failure::Timeout; zero waits for ever.
    std::chrono::milliseconds transferTimeout{0};
    Redirects redirects = Redirects::Manual;
    // Over HTTP/1.1 on a connection of its own, taking off the network no more than the reply's read
    // buffer size ahead of the reader, so a server that writes faster than the reader reads is held
    // back (Qt's own transfers read on regardless).
    bool pacedByReader = false;
    // The most the answer's body may hold, counted as it arrives: past it, or at a Content-Length above
    // it, the reply ends with Failure::TooLarge. Zero: no cap.
    qint64 maxBodyBytes = 0;
    // An answer that drips slower than this ends with Failure::TooSlow. Meant for readers that take the
    // body as it comes: a paced reply held back by its reader counts as slow too.
    MinimumPace minimumPace;
    // The whole exchange ends with Failure::Deadline unless it is over this long after it was sent; each
    // byte of the request's body and of the answer adds 1/deadlineBytesPerSecond s when that is set, so
    // the limit grows with the size from a least rate. Zero: no limit.
    std::chrono::milliseconds deadline{0};
    qint64 deadlineBytesPerSecond = 0;

    void setHeader(const QByteArray& name, const QByteArray& value) { headers.append({name, value}); }
};

// Why a reply ended without a whole answer. `Status` is an error status that came with its answer;
// `ModuleMissing` means the network module could not be opened.
enum class Failure {
    None,
    Timeout,
    Aborted,
    ConnectionRefused,
    RemoteHostClosed,
    HostNotFound,
    SecureConnection,
    NetworkUnavailable,
    Proxy,
    Protocol,
    Status,
    TooLarge,
    TooSlow,
    Deadline,
    ModuleMissing,
    Other
};

namespace engine {
class ReplyEngine;
class ClientEngine;
} // namespace engine

class Client;

// One request in flight and its answer. Belongs to the client that sent it; deleting it aborts the
// request when it is still running.
class Reply : public QObject {
    Q_OBJECT
public:
    ~Reply() override;

    // The answer's status; 0 before the status line came, or when none came.
    int status() const;
    QByteArray header(const QByteArray& name) const;
    Headers headers() const;

    bool isFinished() const;
    // The whole request has left for the server.
    bool isRequestSent() const { return m_requestSent; }
    Failure failure() const;
    // The network layer's own number for the failure (0 for none), for logs.
    int failureCode() const;
    QString errorString() const;

    qint64 bytesAvailable() const;
    QByteArray read(qint64 maxSize);
    QByteArray readAll();
    // Bytes kept unread before the transfer waits for the reader; 0 keeps everything.
    void setReadBufferSize(qint64 size);
    void abort();

Q_SIGNALS:
    // Once, when the whole request has left for the server.
    void requestSent();
    void readyRead();
    void downloadProgress(qint64 received);
    void finished();

private:
    friend class Client;
    class Events;
    class Limits;
    Reply(Client* client, const Request& request);
    void failWithoutModule(const QString& message);
    // Ends the transfer with a failure of the reply's own limits.
    void failOverLimit(Failure failure, const QString& message);

    std::unique_ptr<Events> m_events;
    std::unique_ptr<Limits> m_limits;
    bool m_requestSent = false;
    std::unique_ptr<engine::ReplyEngine> m_engine;
    QString m_moduleError;
    Failure m_limitFailure = Failure::None;
    QString m_limitError;
    const qint64 m_maxBodyBytes;
    qint64 m_consumed = 0; // bytes the owner has read
};

// Sends HTTP requests. The network module is opened on the first request and stays open; when it cannot
// be opened, every reply fails with Failure::ModuleMissing and a message that names it.
class Client : public QObject {
    Q_OBJECT
public:
    explicit Client(QObject* parent = nullptr);
    ~Client() override;

    // Never null; the caller deletes the reply (deleteLater) when done with it. Deleting the client
    // deletes its replies first.
    Reply* send(const Request& request);

    // Where the network module is looked for: beside the binary that holds this code, at the place the
    // install gives it.
    static QString modulePath();
    // Tests only: look for the module at `path` instead (empty: the usual place).
    static void setModulePathForTesting(const QString& path);

private:
    std::unique_ptr<engine::ClientEngine> m_engine;
};

// `co_await ReplyWait(reply, ...)` resumes when the reply has bytes to read (unless only its end is
// awaited), has finished, or is destroyed. The connections go with the last copy of the awaiter, so a
// coroutine destroyed while it waits is never resumed.
class ReplyWait {
public:
    enum Until { DataOrEnd, End };

    ReplyWait(Reply* reply, Until until)
        : m_reply(reply)
        , m_until(until) {}

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> waiting);
    void await_resume() const {}

private:
    struct Connections {
        QMetaObject::Connection handles[3];
        ~Connections() { disconnect(); }
        void disconnect();
    };

    QPointer<Reply> m_reply;
    Until m_until;
    std::shared_ptr<Connections> m_connections = std::make_shared<Connections>();
};

// Whether a URL's host names this machine: "localhost", 127.0.0.0/8 or ::1 (also as a mapped IPv4
// address).
bool isLoopbackHost(const QString& host);

} // namespace kit::net
