#include "app_links_plugin.h"

#include <QCoro/QCoroLocalSocket>
#include <QDebug>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace vorlin::host {

using namespace std::chrono_literals;

namespace {
constexpr qint64 maxMessageBytes = 16 * 1024;
constexpr auto handOverTimeout = 3s;
} // namespace

AppLinksPlugin::AppLinksPlugin(QString scheme, QString serverName, std::optional<QUrl> initialLink)
    : m_scheme(std::move(scheme))
    , m_serverName(std::move(serverName))
    , m_initialLink(std::move(initialLink)) {
    connect(&m_server, &QLocalServer::newConnection, this, &AppLinksPlugin::accept);
}

void AppLinksPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setIncomingLinks(shared_from_this());
    platform.recordRegistration(name());
}

std::optional<QUrl> AppLinksPlugin::linkFromArguments(const QStringList& arguments, const QString& scheme) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QUrl url(arguments[i], QUrl::StrictMode);
        if (url.isValid() && url.scheme() == scheme)
            return url;
    }
    return std::nullopt;
}

QString AppLinksPlugin::defaultServerName(const QString& scheme) {
    if (const QString name = qEnvironmentVariable("VORLIN_INSTANCE_SERVER"); !name.isEmpty())
        return name;
    // The runtime folder belongs to the user alone (mode 0700): no one else can listen in the program's
    // place or send it links.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/vorlin-%1.socket").arg(scheme);
    return QStringLiteral("vorlin-%1-%2").arg(scheme).arg(::getuid());
}

std::optional<QUrl> AppLinksPlugin::ownLink(const QString& text) const {
    return linkFromArguments({QString(), text}, m_scheme);
}

bool AppLinksPlugin::listen() {
    return m_server.listen(m_serverName);
}

QCoro::Task<AppLinksPlugin::Role> AppLinksPlugin::claimInstance() {
    if (listen())
        co_return Role::Primary;

    QLocalSocket socket;
    socket.connectToServer(m_serverName); // a refused connection fails right here
    if (socket.state() == QLocalSocket::ConnectingState)
        co_await qCoro(socket).waitForConnected(handOverTimeout);
    if (socket.state() == QLocalSocket::ConnectedState) {
        const QByteArray message = (m_initialLink ? m_initialLink->toEncoded() : QByteArray()) + '\n';
        socket.write(message);
        socket.disconnectFromServer();
        if (socket.state() == QLocalSocket::UnconnectedState ||
            co_await qCoro(socket).waitForDisconnected(handOverTimeout))
            co_return Role::HandedOver;
        qWarning().noquote() << "The running instance did not take the launch link.";
        co_return Role::HandOverFailed;
    }

    // Nobody answers: a socket left behind by an instance that ended abnormally.
    QLocalServer::removeServer(m_serverName);
    if (!listen())
        qWarning().noquote() << "Links from later launches cannot be received:" << m_server.errorString();
    co_return Role::Primary;
}

void AppLinksPlugin::accept() {
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > maxMessageBytes)
                    socket->abort();
                return;
            }
            const QString line = QString::fromUtf8(socket->readLine(maxMessageBytes)).trimmed();
            socket->disconnectFromServer();
            Q_EMIT activationRequested();
            if (const auto link = ownLink(line))
                Q_EMIT linkReceived(*link);
        });
    }
}

} // namespace vorlin::host
