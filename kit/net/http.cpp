#include "http.h"

#include "engine.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QTimer>

#include <dlfcn.h>
#include <link.h>

namespace kit::net {

namespace {

QString& modulePathForTesting() {
    static QString path;
    return path;
}

// The binary that holds this code: the program itself, or the library it is linked into.
QString ownBinary() {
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

struct Module {
    engine::CreateClient create = nullptr;
    QString error;
};

// Opened once per path and never closed: replies and their signals may outlive any one client.
const Module& openModule(const QString& path) {
    static QHash<QString, Module> opened;
    const auto found = opened.constFind(path);
    if (found != opened.constEnd())
        return *found;
    Module module;
    void* handle = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle)
        module.create = reinterpret_cast<engine::CreateClient>(::dlsym(handle, engine::createClientSymbol));
    if (!module.create) {
        const char* reason = ::dlerror();
        module.error =
            QStringLiteral("the network module %1 could not be loaded (%2)")
                .arg(path, reason ? QString::fromLocal8Bit(reason) : QStringLiteral("no reason given"));
    }
    return *opened.insert(path, module);
}

} // namespace

class Reply::Events final : public engine::Events {
public:
    explicit Events(Reply* reply)
        : m_reply(reply) {}
    void readyRead() override { Q_EMIT m_reply->readyRead(); }
    void downloadProgress(qint64 received) override { Q_EMIT m_reply->downloadProgress(received); }
    void finished() override { Q_EMIT m_reply->finished(); }

private:
    Reply* m_reply;
};

Reply::Reply(Client* client)
    : QObject(client)
    , m_events(std::make_unique<Events>(this)) {}

Reply::~Reply() {
    m_engine.reset();
}

void Reply::failWithoutModule(const QString& message) {
    m_moduleError = message;
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(); });
}

int Reply::status() const {
    return m_engine ? m_engine->status() : 0;
}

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
    return m_engine ? m_engine->failure() : Failure::ModuleMissing;
}

int Reply::failureCode() const {
    return m_engine ? m_engine->failureCode() : 0;
}

QString Reply::errorString() const {
    return m_engine ? m_engine->errorString() : m_moduleError;
}

qint64 Reply::bytesAvailable() const {
    return m_engine ? m_engine->bytesAvailable() : 0;
}

QByteArray Reply::read(qint64 maxSize) {
    return m_engine ? m_engine->read(maxSize) : QByteArray();
}

QByteArray Reply::readAll() {
    return m_engine ? m_engine->readAll() : QByteArray();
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
    auto* reply = new Reply(this);
    if (!m_engine) {
        const Module& module = openModule(modulePath());
        if (!module.create) {
            reply->failWithoutModule(module.error);
            return reply;
        }
        m_engine.reset(module.create());
    }
    reply->m_engine = m_engine->send(request, reply->m_events.get());
    return reply;
}

bool ReplyWait::await_ready() const {
    return !m_reply || m_reply->isFinished() || (m_until == DataOrEnd && m_reply->bytesAvailable() > 0);
}

void ReplyWait::await_suspend(std::coroutine_handle<> waiting) {
    const std::weak_ptr<Connections> weak = m_connections;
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
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // The URL parser writes every IPv4 form as four decimal parts and IPv6 in its shortest form.
    QUrl url;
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
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return false;
    }
    return parts[0] == u"127";
}

} // namespace kit::net
