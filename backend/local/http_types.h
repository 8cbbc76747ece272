#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class QFile;

#include <exception>
#include <memory>
#include <optional>
#include <utility>

namespace local_backend {

using HeaderPair = std::pair<QByteArray, QByteArray>;

struct HttpRequest {
    QByteArray method;
    QByteArray path; // percent-encoded, as received
    QList<std::pair<QString, QString>> query;
    QList<HeaderPair> headers;
    // A large body is mapped from the file it was written to as it arrived; `bodyStore` keeps that
    // file (and so the bytes) alive.
    QByteArray body;
    std::shared_ptr<void> bodyStore;
    bool keepAlive = true;

    // First header of that name (case-insensitive), or empty.
    QByteArray header(QByteArrayView name) const;
    QList<QByteArray> headerValues(QByteArrayView name) const;
    std::optional<QString> queryValue(QStringView name) const;
};

struct HttpReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // When set, the body is this open file from its start instead of `body`; it is sent a chunk at a
    // time as the reader takes it, never read whole.
    std::shared_ptr<QFile> file;
    QList<HeaderPair> headers;
    // how long the reply waits before it is written; its connection reads nothing meanwhile
    int holdMs = 0;

    qint64 bodySize() const;

    static HttpReply json(int status, const QByteArray& body);
    static HttpReply empty(int status);
    static HttpReply redirect(const QByteArray& location);
};

// Thrown by a handler to answer with `reply` (an error in the service's own wire format).
class HttpError : public std::exception {
public:
    explicit HttpError(HttpReply reply)
        : m_reply(std::move(reply)) {}
    const HttpReply& reply() const { return m_reply; }
    const char* what() const noexcept override { return "http error"; }

private:
    HttpReply m_reply;
};

// Decodes a query string the way web servers do: pairs split on '&' and the first '=', '+' read as a
// blank, then percent-decoded as UTF-8.
QList<std::pair<QString, QString>> parseQueryString(const QByteArray& encoded);

// Percent-decodes `encoded` as UTF-8; nullopt when the result is not valid UTF-8.
std::optional<QString> percentDecode(const QByteArray& encoded);

// A token of HTTP's grammar (a header name, a media type's parts): one or more of its token characters.
bool isToken(QByteArrayView text);

// Percent-encodes every byte but the unreserved ones and '/'.
QByteArray encodePath(const QString& path);

} // namespace local_backend
