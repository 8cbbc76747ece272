/*
 * Splits one connection's byte stream into HTTP/1.x requests. feed() gathers head bytes until the
 * blank line, startRequest() checks the head and sets how many body bytes follow, appendBody()
 * keeps them in memory or in a temporary file, and finishRequest() queues the whole request for
 * take(). State carries across feed() calls, so a head or a body may arrive in any number of
 * pieces. Once a refusal is set, every later feed() returns it and reads nothing.
 */
#include "body_limit.h"

#include <QDir>
#include <QTemporaryFile>
#include <QUrl>

#include <algorithm>

namespace local_backend {

namespace {

// Any method not in this list becomes "OTHER", so later code only meets these seven names or that
// one.
QByteArray methodOf(const QByteArray& token) {
    static const QByteArray known[] = {"GET", "PUT", "DELETE", "POST", "HEAD", "OPTIONS", "PATCH"};
    for (const QByteArray& method : known) {
        if (token == method)
            return method;
    }
    return "OTHER";
}

} // namespace

// An empty spool directory falls back to the system temporary directory.
RequestFraming::RequestFraming(BodyLimit limit, qint64 memoryBody, QString spoolDir)
    : m_limit(std::move(limit))
    , m_memoryBody(memoryBody)
    , m_spoolDir(spoolDir.isEmpty() ? QDir::tempPath() : std::move(spoolDir)) {}

RequestFraming::~RequestFraming() = default;

std::optional<RequestFraming::Refusal> RequestFraming::feed(QByteArrayView fresh, qsizetype* used) {
    // Set to the whole input first; only the early stop at a finished request lowers it.
    if (used)
        *used = fresh.size();
    if (m_refused)
        return m_refused;
    qsizetype pos = 0;
    while (pos < fresh.size()) {
        // With `used`, a finished request halts reading so the caller can answer it before the
        // next one is framed; the bytes from pos on stay unread.
        if (used && !m_done.empty()) {
            *used = pos;
            return std::nullopt;
        }
        if (m_bodyLeft > 0) {
            const qint64 take = std::min<qint64>(m_bodyLeft, fresh.size() - pos);
            if (!appendBody(fresh.sliced(pos, take)))
                return m_refused = Refusal{503, "Service Unavailable"};
            m_bodyLeft -= take;
            pos += take;
            // The request is queued as soon as its last body byte arrives; bytes after it start
            // the next head on the next pass.
            if (m_bodyLeft == 0 && !finishRequest())
                return m_refused = Refusal{503, "Service Unavailable"};
            continue;
        }
        // Only as much as can still belong to an allowed head (and its end) is kept.
        const qsizetype room = kMaxRequestHead + 4 - m_head.size();
        // The + 4 leaves room for the terminator after a head of exactly kMaxRequestHead bytes.
        const qsizetype take = std::min<qsizetype>(fresh.size() - pos, room);
        // The terminator may straddle two feeds, so the search starts at the last three bytes
        // already held: held "...\r\n\r" plus fresh "\n..." is still found.
        const qsizetype searchFrom = std::max<qsizetype>(0, m_head.size() - 3);
        m_head.append(fresh.sliced(pos, take));
        const qsizetype end = m_head.indexOf("\r\n\r\n", searchFrom);
        // With no end found, this feed was taken whole or the cap was reached, so the loop is
        // left.
        if (end < 0) {
            // full, and no head end in it: the end lies past the cap
            if (m_head.size() >= kMaxRequestHead + 4)
                m_refused = Refusal{431, "Request Header Fields Too Large"};
            // This is nullopt unless the head has just hit the cap; a partial head simply waits
            // for more bytes.
            return m_refused;
        }
        // bytes taken beyond this head belong to the body (or to the next request)
        pos += take - (m_head.size() - (end + 4));
        // Worked example: 10 bytes held, 20 fresh taken, terminator at 15 to 18 of m_head. That
        // leaves 11 bytes past it, so pos advances by 9 and those 11 are read again as body or as
        // the next head. The head passed on leaves out the terminator.
        const QByteArray head = m_head.left(end);
        m_head.clear();
        // A refusal here ends the connection; otherwise startRequest has armed the body count or
        // already queued a bodiless request.
        if ((m_refused = startRequest(head)))
            return m_refused;
    }
    return std::nullopt;
}

std::optional<HttpRequest> RequestFraming::take() {
    // Requests come out in arrival order; nullopt when none is waiting.
    if (m_done.empty())
        return std::nullopt;
    HttpRequest request = std::move(m_done.front());
    m_done.pop_front();
    return request;
}

std::optional<RequestFraming::Refusal> RequestFraming::startRequest(const QByteArray& head) {
    const Refusal bad{400, "Bad Request"};
    // blank lines ahead of a request are allowed
    const QList<QByteArray> lines = head.trimmed().split('\n');
    // Only single spaces separate the parts: a double space yields an empty part and a count other
    // than three.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || requestLine.at(0).isEmpty() || !requestLine.at(1).startsWith('/') ||
        !requestLine.at(2).startsWith("HTTP/1."))
        return bad;
    HttpRequest request;
    request.method = methodOf(requestLine.at(0));
    // Path and query stay percent-encoded as sent; the query is parsed on its own.
    const QUrl url = QUrl::fromEncoded(requestLine.at(1));
    request.path = url.path(QUrl::FullyEncoded).toUtf8();
    request.query = parseQueryString(url.query(QUrl::FullyEncoded).toUtf8());
    // Keep-alive is the default except for HTTP/1.0; a Connection header below can change it
    // either way.
    request.keepAlive = requestLine.at(2) != "HTTP/1.0";
    std::optional<qint64> length;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype colon = line.indexOf(':');
        // a blank before the colon (or a folded line) leaves a name that is no token
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon)))
            return bad;
        const QByteArray name = line.left(colon);
        const QByteArray value = line.mid(colon + 1).trimmed();
        const QByteArray lower = name.toLower();
        if (lower == "content-length") {
            // digits only: no sign, no list; a second length must say the same
            const bool digits =
                !value.isEmpty() && value.size() <= 18 &&
                std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || (length && *length != value.toLongLong()))
                return bad;
            length = value.toLongLong();
        } else if (lower == "transfer-encoding" && value.toLower() != "identity") {
            return Refusal{411, "Length Required"};
        } else if (lower == "connection") {
            // Only a single exact token counts; a list such as "keep-alive, Upgrade" leaves
            // keepAlive unchanged.
            const QByteArray option = value.toLower();
            if (option == "close")
                request.keepAlive = false;
            else if (option == "keep-alive")
                request.keepAlive = true;
        } else if (lower == "expect" && value.toLower() == "100-continue") {
            m_continue = true;
        }
        // Every header, length headers included, is kept in arrival order with its name's case as
        // sent.
        request.headers.append({name, value});
    }
    const qint64 bodyLength = length.value_or(0);
    // The cap is looked up by the raw target, query included; a missing Content-Length means an
    // empty body.
    if (bodyLength > m_limit(requestLine.at(1)))
        return Refusal{413, "Payload Too Large"};
    // A copy is kept for takeHead(), so the head can be acted on before its body arrives.
    m_arrivedHead = request;
    m_current = std::move(request);
    m_bodyLeft = bodyLength;
    m_bodyLength = bodyLength;
    // With no body there is nothing to continue and nothing to spool, so the request is queued at
    // once.
    if (bodyLength == 0) {
        m_continue = false;
        finishRequest();
    }
    return std::nullopt;
}

bool RequestFraming::appendBody(QByteArrayView bytes) {
    // Bytes stay in memory while the total stays within m_memoryBody. With 64 KiB and 40 KiB
    // chunks, the first chunk stays; the second would make 80 KiB, so the file is opened, the 40
    // KiB held are written to it and memory is cleared.
    if (!m_spool && m_current.body.size() + bytes.size() <= m_memoryBody) {
        m_current.body.append(bytes);
        return true;
    }
    if (!m_spool) {
        m_spool = std::make_shared<QTemporaryFile>(m_spoolDir + QStringLiteral("/body-XXXXXX"));
        if (!m_spool->open() || m_spool->write(m_current.body) != m_current.body.size())
            return false;
        m_current.body.clear();
    }
    // Any short write counts as failure, which feed() turns into a 503.
    return m_spool->write(bytes.data(), bytes.size()) == bytes.size();
}

bool RequestFraming::finishRequest() {
    if (m_spool) {
        // handed over mapped: the bytes stay in the file, which lives as long as the request
        const qint64 size = m_spool->size();
        // Buffered bytes must reach the file before mapping, or the mapping would miss the tail.
        if (!m_spool->flush())
            return false;
        uchar* mapped = m_spool->map(0, size);
        if (!mapped)
            return false;
        // fromRawData does not copy, so the body stays valid only while the mapping, held through
        // bodyStore, lives.
        m_current.body = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), size);
        m_current.bodyStore = std::move(m_spool);
        m_spool.reset();
    }
    m_done.push_back(std::move(m_current));
    // A fresh request object, so the next head starts with no leftover headers or body.
    m_current = HttpRequest();
    return true;
}

} // namespace local_backend
