// The HTTP layer over Qt's network access; the only code that links Qt Network. Opened by http.cpp on
// the first request.

#include "engine.h"
#include "paced_reply.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kit::net::engine {

namespace {

Failure failureOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::NoError:
        return Failure::None;
    case QNetworkReply::TimeoutError:
        return Failure::Timeout;
    case QNetworkReply::OperationCanceledError:
        return Failure::Aborted;
    case QNetworkReply::ConnectionRefusedError:
        return Failure::ConnectionRefused;
    case QNetworkReply::RemoteHostClosedError:
        return Failure::RemoteHostClosed;
    case QNetworkReply::HostNotFoundError:
        return Failure::HostNotFound;
    case QNetworkReply::SslHandshakeFailedError:
        return Failure::SecureConnection;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Failure::NetworkUnavailable;
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Failure::Proxy;
    // Derived from a status that came with its answer.
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
    case QNetworkReply::ContentNotFoundError:
    case QNetworkReply::AuthenticationRequiredError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ContentConflictError:
    case QNetworkReply::ContentGoneError:
    case QNetworkReply::UnknownContentError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::InternalServerError:
    case QNetworkReply::OperationNotImplementedError:
    case QNetworkReply::ServiceUnavailableError:
    case QNetworkReply::UnknownServerError:
        return Failure::Status;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return Failure::Protocol;
    default:
        return Failure::Other;
    }
}

class QtReply final : public ReplyEngine {
public:
    QtReply(QNetworkReply* reply, Events* events)
        : m_reply(reply) {
        m_connections[0] =
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [events] { events->readyRead(); });
        m_connections[1] =
            QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                             [events](qint64 received, qint64) { events->downloadProgress(received); });
        m_connections[2] =
            QObject::connect(reply, &QNetworkReply::finished, reply, [events] { events->finished(); });
        m_connections[3] = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [events, reply] {
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 200)
                events->headersReceived();
        });
        m_connections[4] =
            QObject::connect(reply, &QNetworkReply::requestSent, reply, [events] { events->requestSent(); });
    }
    ~QtReply() override {
        if (!m_reply)
            return;
        // Nothing reaches the owner that is going away, not even the end that aborting causes. Only our own
        // connections go: Qt's own ones to the reply must stay while it winds down.
        for (const QMetaObject::Connection& connection : m_connections)
            QObject::disconnect(connection);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }

    int status() const override {
        return m_reply ? m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
    }
    Headers headers() const override { return m_reply ? m_reply->rawHeaderPairs() : Headers(); }
    bool isFinished() const override { return !m_reply || m_reply->isFinished(); }
    Failure failure() const override {
        if (!m_reply)
            return Failure::Aborted;
        // Qt ends a stalled transfer as cancelled; only the owner cancels otherwise.
        if (m_reply->error() == QNetworkReply::OperationCanceledError && !m_abortedByOwner)
            return Failure::Timeout;
        return failureOf(m_reply->error());
    }
    int failureCode() const override { return m_reply ? int(m_reply->error()) : 0; }
    QString errorString() const override { return m_reply ? m_reply->errorString() : QString(); }
    // An aborted reply is closed, and holds nothing more.
    bool readable() const { return m_reply && m_reply->isOpen(); }
    qint64 bytesAvailable() const override { return readable() ? m_reply->bytesAvailable() : 0; }
    QByteArray read(qint64 maxSize) override { return readable() ? m_reply->read(maxSize) : QByteArray(); }
    QByteArray readAll() override { return readable() ? m_reply->readAll() : QByteArray(); }
    void setReadBufferSize(qint64 size) override {
        if (m_reply)
            m_reply->setReadBufferSize(size);
    }
    void abort() override {
        m_abortedByOwner = true;
        if (m_reply)
            m_reply->abort();
    }

private:
    QPointer<QNetworkReply> m_reply;
    QMetaObject::Connection m_connections[5];
    bool m_abortedByOwner = false;
};

class QtClient final : public ClientEngine {
public:
    // The manager deletes its transfers with it, and one of them may be in the middle of telling that bytes
    // came: it goes once that is over.
    ~QtClient() override { m_manager->deleteLater(); }

    std::unique_ptr<ReplyEngine> send(const Request& request, Events* events) override {
        if (request.pacedByReader)
            return sendPaced(request, events);
        QNetworkRequest r(request.url);
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       request.redirects == Request::Redirects::Manual
                           ? QNetworkRequest::ManualRedirectPolicy
                           : QNetworkRequest::NoLessSafeRedirectPolicy);
        r.setTransferTimeout(static_cast<int>(request.transferTimeout.count()));
        for (const auto& [name, value] : request.headers)
            r.setRawHeader(name, value);
        // A HEAD sent as a custom verb waits for the body its Content-Length names.
        QNetworkReply* reply = request.method == "GET"    ? m_manager->get(r)
                               : request.method == "HEAD" ? m_manager->head(r)
                               : request.method == "POST"
                                   ? m_manager->post(r, request.body)
                                   : m_manager->sendCustomRequest(r, request.method, request.body);
        return std::make_unique<QtReply>(reply, events);
    }

private:
    QNetworkAccessManager* m_manager = new QNetworkAccessManager;
};

} // namespace

} // namespace kit::net::engine

extern "C" __attribute__((visibility("default"))) kit::net::engine::ClientEngine* vorlin_net_create_client() {
    return new kit::net::engine::QtClient;
}
