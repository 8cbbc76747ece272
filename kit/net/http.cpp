/*
 * Sends HTTP requests through an engine that lives in a module loaded at run time, and wraps each
 * engine transfer in a Reply that enforces its own size, pace and deadline limits. Client::send
 * opens the module once with dlopen and dlsym, creates the ClientEngine on first use, and hands
 * each engine transfer the reply's Events. Engine callbacks pass through Reply::Events and
 * Reply::Limits before becoming the reply's signals. A broken limit records the failure on the
 * reply and aborts the engine transfer, whose end reaches the owner as the reply's finished.
 * ReplyWait suspends coroutines on those signals, and isLoopbackHost normalises a host through
 * QUrl.
 */
#include "http.h"

#include "engine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <climits>
#include <deque>

#include <dlfcn.h>
#include <link.h>

namespace kit::net {

namespace {

// The test override lives in a function-local static, so it is created on first use; an empty
// value means the path beside the binary is used.
QString& modulePathForTesting() {
    static QString path;
    return path;
}

// The binary that holds this code: the program itself, or the library it is linked into.
QString ownBinary() {
    // dladdr1 with RTLD_DL_LINKMAP finds the loader's link_map entry for the object that contains
    // ownBinary's own address. When it fails or gives no map, the result is an empty string.
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&ownBinary), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        !map)
        return {};
    if (map->l_name && map->l_name[0] != '\0')
        return QFile::decodeName(map->l_name);
    // The main program has no name of its own in the loader's list.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// A null create marks a module that could not be used, and error then holds the message for the
// reply.
struct Module {
    engine::CreateClient create = nullptr;
    QString error;
};

// Opened once per path and never closed: replies and their signals may outlive any one client.
const Module& openModule(const QString& path) {
    // Failed loads are cached as well as successful ones. Later sends for the same path get the
    // same message without calling dlopen again.
    static QHash<QString, Module> opened;
    const auto found = opened.constFind(path);
    if (found != opened.constEnd())
        return *found;
    Module module;
    // RTLD_NOW resolves every symbol at load, so an unresolved one fails here rather than in the
    // middle of a request. RTLD_LOCAL keeps the module's symbols out of the global lookup.
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        module.create = reinterpret_cast<engine::CreateClient>(::dlsym(handle, engine::createClientSymbol));
    // Covers both a dlopen failure and a missing entry symbol; dlerror reports whichever of the
    // two happened last.
    if (!module.create) {
        const char* reason = ::dlerror();
        module.error =
            QStringLiteral("the network module %1 could not be loaded (%2)")
                .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("no reason given"));
    }
    return *opened.insert(path, module);
}

} // namespace

// The caps of Request::maxBodyBytes and Request::minimumPace, checked as the answer arrives.
class Reply::Limits {
public:
    // Both timers use the reply as their connection context, so their callbacks stop once the
    // reply is gone. The deadline is armed here, when the reply is created, so the clock also
    // covers connecting and sending.
    Limits(Reply* reply, const Request& request)
        : m_reply(reply)
        , m_maxBytes(request.maxBodyBytes)
        , m_pace(request.minimumPace)
        , m_deadline(request.deadline.count())
        , m_deadlineRate(request.deadlineBytesPerSecond)
        , m_sentBytes(request.body.size()) {
        m_clock.start();
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, reply, [this] { checkPace(); });
        m_deadlineTimer.setSingleShot(true);
        QObject::connect(&m_deadlineTimer, &QTimer::timeout, reply, [this] { checkDeadline(); });
        if (m_deadline > 0)
            scheduleDeadline();
    }

    // False when the answer is over a limit; the reply has then failed.
    bool headersReceived() {
        // With a cap of 1000 and a Content-Length of 5000, the reply fails before any body byte is
        // read. A header that is missing or does not parse is ignored, and the running count in
        // received decides instead.
        if (m_maxBytes > 0) {
            bool ok = false;
            const qint64 length = m_reply->header("content-length").trimmed().toLongLong(&ok);
            if (ok && length > m_maxBytes)
                return tooLarge();
        }
        // The pace is measured from the first answer event, headers or body, whichever comes
        // first. m_startedAt is set only once.
        if (pacing() && m_startedAt < 0) {
            m_startedAt = m_clock.elapsed();
            schedule();
        }
        return true;
    }

    // Takes a running total, not a delta. A total that is not above the last one is ignored, so
    // readyRead and downloadProgress reporting the same bytes count them once.
    bool received(qint64 total) {
        if (total <= m_received)
            return true;
        if (m_maxBytes > 0 && total > m_maxBytes)
            return tooLarge();
        const qint64 bytes = total - m_received;
        m_received = total;
        if (!pacing())
            return true;
        const qint64 now = m_clock.elapsed();
        if (m_startedAt < 0)
            m_startedAt = now;
        m_recent.push_back({now, bytes});
        m_inWindow += bytes;
        // Only the newest arrivals that make up the minimum decide when the pace fails.
        while (m_recent.size() > 1 && m_inWindow - m_recent.front().bytes >= m_pace.bytes) {
            m_inWindow -= m_recent.front().bytes;
            m_recent.pop_front();
        }
        schedule();
        return true;
    }

    void finished() {
        m_timer.stop();
        m_deadlineTimer.stop();
    }

private:
    struct Arrival {
        qint64 at;
        qint64 bytes;
    };

    bool pacing() const { return m_pace.window.count() > 0 && m_pace.bytes > 0; }

    // The first moment at which, with nothing more arriving, less than the minimum came in the last window.
    qint64 deadline() const {
        const qint64 window = m_pace.window.count();
        qint64 at = m_startedAt + window;
        if (m_inWindow >= m_pace.bytes)
            at = qMax(at, m_recent.front().at + window);
        return at;
    }

    void schedule() {
        // QTimer takes int milliseconds, so the wait is clamped to that range. A moment already
        // past becomes 0 and fires on the next event loop pass.
        m_timer.start(int(qBound(qint64(0), deadline() - m_clock.elapsed(), qint64(INT_MAX))));
    }

    // Recomputes the deadline instead of trusting the timer; if it still lies ahead, the timer is
    // simply re-armed.
    void checkPace() {
        if (m_reply->isFinished())
            return;
        if (deadline() > m_clock.elapsed()) {
            schedule();
            return;
        }
        m_reply->failOverLimit(Failure::TooSlow,
                               QStringLiteral("Less than %1 bytes of the answer came in %2 ms.")
                                   .arg(m_pace.bytes)
                                   .arg(m_pace.window.count()));
    }

    // A deadline of 5000, a rate of 1000 B/s, a 2000-byte request body and 3000 bytes received
    // give 5000 + 5000·1000/1000 = 10000 ms after the reply was created. The division truncates.
    qint64 deadlineAt() const {
        qint64 at = m_deadline;
        if (m_deadlineRate > 0)
            at += (m_sentBytes + m_received) * 1000 / m_deadlineRate;
        return at;
    }

    void scheduleDeadline() {
        m_deadlineTimer.start(int(qBound(qint64(0), deadlineAt() - m_clock.elapsed(), qint64(INT_MAX))));
    }

    // Bytes that came since it was set have put the deadline off: it is set again for the new moment.
    void checkDeadline() {
        if (m_reply->isFinished())
            return;
        if (deadlineAt() > m_clock.elapsed()) {
            scheduleDeadline();
            return;
        }
        m_reply->failOverLimit(
            Failure::Deadline,
            QStringLiteral("The answer did not come whole within %1 ms.").arg(deadlineAt()));
    }

    // Always returns false, so callers can return its result as "over a limit".
    bool tooLarge() {
        m_reply->failOverLimit(Failure::TooLarge,
                               QStringLiteral("The answer is larger than %1 bytes.").arg(m_maxBytes));
        return false;
    }

    Reply* m_reply;
    const qint64 m_maxBytes;
    const MinimumPace m_pace;
    const qint64 m_deadline;
    const qint64 m_deadlineRate;
    const qint64 m_sentBytes;
    QElapsedTimer m_clock;
    QTimer m_timer;
    QTimer m_deadlineTimer;
    // The highest running total seen so far.
    qint64 m_received = 0;
    // -1 until the pace clock starts.
    qint64 m_startedAt = -1;
    std::deque<Arrival> m_recent;
    // Sum of the bytes in m_recent.
    qint64 m_inWindow = 0;
};

// What the engine tells, passed on unless the reply has failed over a limit. Every call may end with
// the reply deleted by whoever its signals reach.
class Reply::Events final : public engine::Events {
public:
    explicit Events(Reply* reply)
        : m_reply(reply) {}
    void headersReceived() override {
        // The Limits result is ignored here: once over a limit, failOverLimit has already recorded
        // the failure and aborted.
        if (!overLimit())
            m_reply->m_limits->headersReceived();
    }
    void requestSent() override {
        // The engine may report a sent request more than once; the flag lets the signal fire only
        // once.
        if (m_reply->m_requestSent)
            return;
        m_reply->m_requestSent = true;
        Q_EMIT m_reply->requestSent();
    }
    void readyRead() override {
        if (overLimit() ||
            !m_reply->m_limits->received(m_reply->m_consumed + m_reply->m_engine->bytesAvailable()))
            return;
        Q_EMIT m_reply->readyRead();
    }
    void downloadProgress(qint64 received) override {
        if (overLimit() || !m_reply->m_limits->received(received))
            return;
        Q_EMIT m_reply->downloadProgress(received);
    }
    void finished() override {
        // Emitted even after a limit failure, because the aborted engine's end is how that failure
        // reaches the owner.
        m_reply->m_limits->finished();
        Q_EMIT m_reply->finished();
    }

private:
    bool overLimit() const { return m_reply->m_limitFailure != Failure::None; }

    Reply* m_reply;
};

// The reply is parented to the client so that Client's destructor can find and delete it. Limits
// starts its deadline timer here, before any engine exists.
Reply::Reply(Client* client, const Request& request)
    : QObject(client)
    , m_events(std::make_unique<Events>(this))
    , m_limits(std::make_unique<Limits>(this, request))
    , m_maxBodyBytes(request.maxBodyBytes) {}

Reply::~Reply() {
    // The engine is released in the destructor body, while m_events and m_limits and the rest of
    // the Reply still exist, because the engine may call into them as it tears down.
    m_engine.reset();
}

void Reply::failWithoutModule(const QString& message) {
    m_moduleError = message;
    // Without an engine, isFinished is already true and failure is ModuleMissing. finished is
    // posted to the event loop so the caller of send can connect to it first.
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(); });
}

void Reply::failOverLimit(Failure failure, const QString& message) {
    // The first limit failure wins. isFinished is true whenever there is no engine, so m_engine is
    // non-null past this check.
    if (isFinished() || m_limitFailure != Failure::None)
        return;
    m_limitFailure = failure;
    m_limitError = message;
    m_limits->finished();
    // Ends the transfer; its end reaches the owner as the end of this reply.
    m_engine->abort();
}

int Reply::status() const {
    return m_engine ? m_engine->status() : 0;
}

// Linear, case-insensitive, first match. An absent header and an empty value both give an empty
// array.
QByteArray Reply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers()) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

Headers Reply::headers() const {
    return m_engine ? m_engine->headers() : Headers();
}

bool Reply::isFinished() const {
    return !m_engine || m_engine->isFinished();
}

Failure Reply::failure() const {
    // The limit failure comes first, because the engine would otherwise report the abort that
    // failOverLimit caused as Aborted.
    if (m_limitFailure != Failure::None)
        return m_limitFailure;
    return m_engine ? m_engine->failure() : Failure::ModuleMissing;
}

int Reply::failureCode() const {
    return m_engine ? m_engine->failureCode() : 0;
}

QString Reply::errorString() const {
    if (m_limitFailure != Failure::None)
        return m_limitError;
    return m_engine ? m_engine->errorString() : m_moduleError;
}

qint64 Reply::bytesAvailable() const {
    const qint64 held = m_engine ? m_engine->bytesAvailable() : 0;
    // What came past the cap is never handed out.
    return m_maxBodyBytes > 0 ? qBound(qint64(0), m_maxBodyBytes - m_consumed, held) : held;
}

QByteArray Reply::read(qint64 maxSize) {
    // Reading through bytesAvailable keeps bytes past the cap from ever being handed out.
    QByteArray bytes = m_engine ? m_engine->read(qMin(maxSize, bytesAvailable())) : QByteArray();
    m_consumed += bytes.size();
    return bytes;
}

QByteArray Reply::readAll() {
    // With a cap, readAll must go through read so the cap's clamp applies.
    if (m_maxBodyBytes > 0)
        return read(bytesAvailable());
    QByteArray bytes = m_engine ? m_engine->readAll() : QByteArray();
    m_consumed += bytes.size();
    return bytes;
}

void Reply::setReadBufferSize(qint64 size) {
    if (m_engine)
        m_engine->setReadBufferSize(size);
}

void Reply::abort() {
    if (m_engine)
        m_engine->abort();
}

Client::Client(QObject* parent)
    : QObject(parent) {}

Client::~Client() {
    // The replies first: each lets go of its transfer while the engine that made it still exists.
    qDeleteAll(findChildren<Reply*>(Qt::FindDirectChildrenOnly));
    m_engine.reset();
}

// The test override wins. Otherwise the path is the build-time relative path
// VORLIN_NET_MODULE_FROM_BINARY, joined to the directory of the binary that holds this code and
// cleaned.
QString Client::modulePath() {
    if (!modulePathForTesting().isEmpty())
        return modulePathForTesting();
    return QDir::cleanPath(QFileInfo(ownBinary()).absolutePath() +
                           QStringLiteral("/" VORLIN_NET_MODULE_FROM_BINARY));
}

void Client::setModulePathForTesting(const QString& path) {
    modulePathForTesting() = path;
}

Reply* Client::send(const Request& request) {
    // The reply exists before the module is touched, so a load failure can still be returned as a
    // reply.
    auto* reply = new Reply(this, request);
    if (!m_engine) {
        // Runs on every send until an engine exists. After a failure, openModule's cache returns
        // the same message without retrying the load.
        const Module& module = openModule(modulePath());
        if (!module.create) {
            reply->failWithoutModule(module.error);
            return reply;
        }
        m_engine.reset(module.create());
    }
    // The reply keeps both the engine transfer and the Events it reports through.
    reply->m_engine = m_engine->send(request, reply->m_events.get());
    return reply;
}

bool ReplyWait::await_ready() const {
    // A reply that is already destroyed (QPointer null) or finished never suspends. DataOrEnd also
    // proceeds at once when bytes are waiting.
    return !m_reply || m_reply->isFinished() || (m_until == DataOrEnd && m_reply->bytesAvailable() > 0);
}

void ReplyWait::await_suspend(std::coroutine_handle<> waiting) {
    const std::weak_ptr<Connections> weak = m_connections;
    // The weak pointer expires when the last awaiter copy is gone, so a destroyed coroutine is
    // never resumed. Disconnecting before resuming stops a second signal from resuming the
    // coroutine twice.
    const auto resume = [weak, waiting] {
        const std::shared_ptr<Connections> connections = weak.lock();
        if (!connections)
            return;
        connections->disconnect();
        waiting.resume();
    };
    if (m_until == DataOrEnd)
        m_connections->handles[0] = QObject::connect(m_reply, &Reply::readyRead, resume);
    m_connections->handles[1] = QObject::connect(m_reply, &Reply::finished, resume);
    m_connections->handles[2] = QObject::connect(m_reply, &QObject::destroyed, resume);
}

void ReplyWait::Connections::disconnect() {
    for (QMetaObject::Connection& c : handles)
        QObject::disconnect(c);
}

bool isLoopbackHost(const QString& host) {
    // "localhost" matches in any letter case.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // The URL parser writes every IPv4 form as four decimal parts and IPv6 in its shortest form.
    QUrl url;
    // A host that StrictMode rejects comes back empty and counts as not loopback.
    url.setHost(host, QUrl::StrictMode);
    QString normal = url.host();
    if (normal.isEmpty())
        return false;
    if (normal == u"::1")
        return true;
    if (normal.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive))
        normal = normal.mid(7);
    const QStringList parts = normal.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    // Every one of the four parts must be a number from 0 to 255, so a name such as 127.a.b.c is
    // refused.
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return parts[0] == u"127";
}

} // namespace kit::net
