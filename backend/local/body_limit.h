#pragma once

#include "http_types.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QTemporaryFile;

namespace local_backend {

// The largest request head (request line and headers) a connection may send.
constexpr qsizetype kMaxRequestHead = 64 * 1024;
// A body larger than this goes to a file as it arrives instead of into memory.
constexpr qint64 kMemoryBody = 64 * 1024;

// The body cap of a request, by its target (path and query as sent).
using BodyLimit = std::function<qint64(QByteArrayView target)>;

// Follows the requests on one connection byte by byte, however the bytes arrive: says when one must be
// refused before its body is read (a head past kMaxRequestHead: 431, a body past its cap: 413, no
// length: 411, a malformed head, a header name that is no token or lengths that are malformed or
// disagree: 400), and collects the requests that arrived whole. A body past `memoryBody` is written to
// a temporary file in `spoolDir` and handed over mapped from it; the file goes with the request.
class RequestFraming {
public:
    struct Refusal {
        int status;
        QByteArray reason;
    };

    explicit RequestFraming(BodyLimit limit, qint64 memoryBody = kMemoryBody, QString spoolDir = {});
    ~RequestFraming();

    // The refusal once one is due; after it, the connection is done. With `used`, reading stops where
    // the first request completed, and `used` tells how many of the bytes were taken.
    std::optional<Refusal> feed(QByteArrayView bytes, qsizetype* used = nullptr);
    // The oldest request that arrived whole and was not taken yet.
    std::optional<HttpRequest> take();
    // Bytes kept in memory for requests not whole yet.
    qsizetype heldBytes() const { return m_head.size() + m_current.body.size(); }
    // Part of a head has arrived, not its end.
    bool inHead() const { return !m_head.isEmpty(); }
    // The body of the request arriving has begun and has not ended; `bodyLength` is its whole length.
    bool inBody() const { return m_bodyLeft > 0; }
    qint64 bodyLength() const { return m_bodyLength; }
    // A request arrived whole and was not taken yet.
    bool hasRequest() const { return !m_done.empty(); }
    // The head just completed asked to be told that its body is welcome; reading it resets it.
    bool takeContinue() { return std::exchange(m_continue, false); }
    // The method, path, query and headers of the last head that completed, once, before its body.
    std::optional<HttpRequest> takeHead() { return std::exchange(m_arrivedHead, std::nullopt); }

private:
    std::optional<Refusal> startRequest(const QByteArray& head);
    bool appendBody(QByteArrayView bytes);
    bool finishRequest();

    BodyLimit m_limit;
    qint64 m_memoryBody;
    QString m_spoolDir;
    QByteArray m_head;
    qint64 m_bodyLeft = 0;
    qint64 m_bodyLength = 0;
    HttpRequest m_current;
    std::shared_ptr<QTemporaryFile> m_spool;
    std::deque<HttpRequest> m_done;
    bool m_continue = false;
    std::optional<Refusal> m_refused;
    std::optional<HttpRequest> m_arrivedHead;
};

} // namespace local_backend
