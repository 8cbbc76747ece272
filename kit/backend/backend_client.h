#pragma once

#include "auth_client.h"
#include "backend_config.h"
#include "query_builder.h"
#include "storage_bucket.h"
#include "transport.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>

#include <chrono>

namespace kit::backend {

struct ClientOptions : AuthOptions {
    // An answer that sends no byte for this long fails.
    std::chrono::milliseconds transferTimeout{30000};
    // What one answer may hold, counted as it arrives.
    qint64 maxAnswerBytes = TransportLimits().maxAnswerBytes;
    // Once an answer has begun, less than this in any span of its window fails it.
    net::MinimumPace minimumPace = TransportLimits().minimumPace;
    // The cap of an auth answer and each kind's overall deadline (see TransportLimits).
    qint64 maxAuthAnswerBytes = TransportLimits().maxAuthAnswerBytes;
    std::chrono::milliseconds authDeadline = TransportLimits().authDeadline;
    std::chrono::milliseconds restDeadline = TransportLimits().restDeadline;
    qint64 restBytesPerSecond = TransportLimits().restBytesPerSecond;
    std::chrono::milliseconds storageDeadline = TransportLimits().storageDeadline;
    qint64 storageBytesPerSecond = TransportLimits().storageBytesPerSecond;
};

// The client of the hosted backend: authentication, table queries, remote procedures and storage. Every
// request carries the anonymous key as `apikey` and the session's access token (or the anonymous key
// when signed out) as its bearer.
// The address must be https, or http for a loopback host (else std::invalid_argument).
class BackendClient : public QObject {
    Q_OBJECT
public:
    BackendClient(const QString& url, const QString& anonKey, ClientOptions options = {},
                  QObject* parent = nullptr);
    BackendClient(const BackendConfig& config, ClientOptions options = {}, QObject* parent = nullptr)
        : BackendClient(config.url, config.anonKey, std::move(options), parent) {}
    ~BackendClient() override;

    // See AuthClient::initialize.
    QCoro::Task<void> initialize() { return m_auth->initialize(); }

    AuthClient& auth() const { return *m_auth; }
    std::optional<Session> currentSession() const { return m_auth->currentSession(); }
    std::optional<User> currentUser() const { return m_auth->currentUser(); }

    QueryBuilder from(const QString& table) { return QueryBuilder(this, table); }
    // POST /rest/v1/rpc/<name>; the function's result (null when it returns nothing).
    QCoro::Task<QJsonValue> rpc(const QString& name, const QJsonObject& params = {});
    StorageBucket storage(const QString& bucket) { return StorageBucket(this, bucket); }

    const Transport& transport() const { return m_transport; }

    // Send with the session's (refreshed) bearer; the answer's body, or a BackendException for a
    // failing status. An answer that refuses the token as expired or invalid is refreshed once and the
    // request sent again.
    QCoro::Task<QByteArray> sendRest(HttpRequest request);
    // The same, with the answer's status and headers.
    QCoro::Task<HttpResponse> sendRestAnswer(HttpRequest request);
    QCoro::Task<QByteArray> sendStorage(HttpRequest request) { return sendRest(std::move(request)); }

private:
    net::Client* m_network; // a child, so replies go after the client's guards are cleared
    Transport m_transport;
    AuthClient* m_auth;
};

} // namespace kit::backend
