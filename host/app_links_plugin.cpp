/*
 * Keeps one running instance per user and passes later launches' links to it over a Unix stream
 * socket. claimInstance first checks that the socket's folder is private, then tries to bind and
 * listen. If the name is taken, it connects and sends its launch link as one newline-ended line.
 * If nobody answers, it removes the leftover socket file and listens itself. The listening side
 * wraps each accepted connection in a Connection, which reads up to the first newline and hands
 * that line to take, which emits the signals.
 */
#include "app_links_plugin.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace vorlin::host {

using namespace std::chrono_literals;

namespace {
constexpr qint64 maxMessageBytes = 16 * 1024;
constexpr auto handOverTimeout = 3s;

// The path must be non-empty and shorter than sun_path, so that the zeroed struct keeps a
// terminating NUL. With Linux's 108-byte sun_path, a 107-byte path fits and a 108-byte one yields
// nullopt.
std::optional<sockaddr_un> addressOf(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    sockaddr_un address{};
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// Named with the effective user id, e.g. /tmp/vorlin-1000 for uid 1000.
QString privateTempFolder() {
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/vorlin-%1").arg(::geteuid());
}

// Non-blocking, so connect, recv, send and accept return EAGAIN instead of stalling the event
// loop; close-on-exec keeps the descriptor out of child programs.
int localSocket() {
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
}

// Closes the descriptor on every exit from the scope, including each co_return of claimInstance; a
// negative fd means there is nothing to close.
struct FileDescriptor {
    int fd;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

// One later launch's connection, read until its line has come.
class AppLinksPlugin::Connection : public QObject {
public:
    // Parented to the plugin, so a connection still open is deleted with it; the connection owns
    // fd and closes it in its destructor.
    Connection(int fd, AppLinksPlugin* plugin)
        : QObject(plugin)
        , m_fd(fd)
        , m_readable(fd, QSocketNotifier::Read, this) {
        connect(&m_readable, &QSocketNotifier::activated, this, [this, plugin] { read(plugin); });
    }
    ~Connection() override { ::close(m_fd); }

private:
    void read(AppLinksPlugin* plugin) {
        char chunk[4096];
        for (;;) {
            // Loops until the socket would block, since one notification may cover data spread
            // over several chunks.
            const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                break; // closed without a whole line
            m_received.append(chunk, n);
            if (const qsizetype end = m_received.indexOf('\n'); end >= 0) {
                // The line keeps its newline but is cut to at most maxMessageBytes - 1 bytes;
                // anything after the first newline is dropped.
                const QByteArray line = m_received.left(std::min<qsizetype>(end + 1, maxMessageBytes - 1));
                // Disabled before the deferred deletion so that no further activation calls read
                // on a connection that is already finished.
                m_readable.setEnabled(false);
                deleteLater();
                plugin->take(line);
                return;
            }
            // A sender that never sends a newline is cut off once more than 16 KiB has arrived,
            // which bounds m_received.
            if (m_received.size() > maxMessageBytes)
                break;
        }
        // Reached on end of stream, a read error or an oversized message; the connection ends
        // without calling take.
        m_readable.setEnabled(false);
        deleteLater();
    }

    int m_fd;
    QSocketNotifier m_readable;
    QByteArray m_received;
};

AppLinksPlugin::AppLinksPlugin(QString scheme, QString serverName, std::optional<QUrl> initialLink)
    : m_scheme(std::move(scheme))
    , m_serverName(std::move(serverName))
    , m_initialLink(std::move(initialLink)) {}

// A negative m_listening means listen never succeeded, so there is no notifier, descriptor or
// socket file to clean up. The notifier is deleted before its descriptor is closed.
AppLinksPlugin::~AppLinksPlugin() {
    if (m_listening < 0)
        return;
    delete m_incoming;
    ::close(m_listening);
    // Removing the file lets the next launch bind the same path instead of finding a leftover one.
    QFile::remove(socketPath());
}

void AppLinksPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setIncomingLinks(shared_from_this());
    platform.recordRegistration(name());
}

std::optional<QUrl> AppLinksPlugin::linkFromArguments(const QStringList& arguments, const QString& scheme) {
    // Starts at 1 to skip the program's name; StrictMode rejects malformed text rather than
    // repairing it.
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
    // A bare name, which socketPathFor then places in the private temporary folder.
    return QStringLiteral("vorlin-%1.socket").arg(scheme);
}

std::optional<QUrl> AppLinksPlugin::ownLink(const QString& text) const {
    // Puts the text at index 1 because linkFromArguments skips index 0.
    return linkFromArguments({QString(), text}, m_scheme);
}

QString AppLinksPlugin::socketPathFor(const QString& serverName) {
    if (serverName.startsWith(QLatin1Char('/')))
        return serverName;
    return privateTempFolder() + QLatin1Char('/') + serverName;
}

QString AppLinksPlugin::socketPath() const {
    return socketPathFor(m_serverName);
}

bool AppLinksPlugin::socketFolderIsPrivate() {
    const QString folder = QFileInfo(socketPath()).path();
    const QByteArray encoded = QFile::encodeName(folder);
    // Only the private temporary folder is created here; any other folder must already exist.
    // EEXIST is accepted, and the checks below decide whether an existing folder is fit.
    if (folder == privateTempFolder() && ::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST) {
        m_listenError =
            QStringLiteral("%1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    struct stat info {};
    // lstat rather than stat, so a symbolic link in the folder's place fails the directory test
    // instead of being followed.
    if (::lstat(encoded.constData(), &info) != 0) {
        m_listenError = QStringLiteral("%1: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) {
        m_listenError = QStringLiteral("%1 is not a folder of this user's own").arg(folder);
        return false;
    }
    // Any group or other permission bit fails; for example, a folder with mode 0750 is rejected
    // with "mode 750".
    if ((info.st_mode & 077) != 0) {
        m_listenError = QStringLiteral("other users may enter %1 (mode %2, not 0700)")
                            .arg(folder, QString::number(info.st_mode & 0777, 8));
        return false;
    }
    return true;
}

bool AppLinksPlugin::listen() {
    const auto address = addressOf(socketPath());
    if (!address) {
        m_listenError = QStringLiteral("the socket name is too long");
        return false;
    }
    const int fd = localSocket();
    // bind fails while another instance, or a leftover file, holds the path; claimInstance then
    // tries to connect. 50 is the backlog of pending connections.
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
        ::listen(fd, 50) != 0) {
        m_listenError = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    m_listening = fd;
    // accept runs whenever the listening socket has pending connections.
    m_incoming = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_incoming, &QSocketNotifier::activated, this, &AppLinksPlugin::accept);
    return true;
}

QCoro::Task<AppLinksPlugin::Role> AppLinksPlugin::claimInstance() {
    if (!socketFolderIsPrivate()) {
        qWarning().noquote() << "Running without handing links between launches:" << m_listenError;
        // Primary without listening: the process runs alone and receives no links.
        co_return Role::Primary;
    }
    if (listen())
        co_return Role::Primary;

    const auto address = addressOf(socketPath());
    // Without a usable address no socket is made, and the code falls through to the
    // leftover-socket path.
    const FileDescriptor socket{address ? localSocket() : -1};
    bool connected = false;
    if (socket.fd >= 0) {
        // A full queue of waiting connections clears as the running instance takes them.
        const auto deadline = std::chrono::steady_clock::now() + handOverTimeout;
        for (;;) {
            if (::connect(socket.fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
                connected = true;
                break;
            }
            if (errno == EINTR)
                continue;
            // EAGAIN is retried every 20 ms until the 3 s deadline; any other error, such as a
            // refused connection, ends the attempt with connected still false.
            if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline)
                break;
            co_await QCoro::sleepFor(20ms);
        }
    }
    if (connected) {
        // A launch without a link still sends a bare newline, which the running instance takes as
        // an activation only.
        const QByteArray message = (m_initialLink ? m_initialLink->toEncoded() : QByteArray()) + '\n';
        qsizetype sent = 0;
        QSocketNotifier writable(socket.fd, QSocketNotifier::Write);
        while (sent < message.size()) {
            const ssize_t n =
                ::send(socket.fd, message.constData() + sent, size_t(message.size() - sent), MSG_NOSIGNAL);
            if (n > 0) {
                sent += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            // Waits up to 3 s for the socket to become writable; a timeout gives an empty result
            // and ends the loop with the message unsent.
            if (n < 0 && errno == EAGAIN &&
                co_await qCoro(&writable, &QSocketNotifier::activated, handOverTimeout))
                continue;
            break;
        }
        if (sent == message.size())
            co_return Role::HandedOver;
        qWarning().noquote() << "The running instance did not take the launch link.";
        co_return Role::HandOverFailed;
    }

    // Nobody answers: a socket left behind by an instance that ended abnormally.
    QFile::remove(socketPath());
    // The leftover file had to be removed first, because bind fails while the path exists.
    if (!listen())
        qWarning().noquote() << "Links from later launches cannot be received:" << m_listenError;
    co_return Role::Primary;
}

void AppLinksPlugin::accept() {
    for (;;) {
        // Drains every pending connection until accept reports EAGAIN, retrying only after an
        // interrupt.
        const int fd = ::accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Parented to the plugin, and deletes itself once its line arrives or reading fails.
        new Connection(fd, this);
    }
}

void AppLinksPlugin::take(const QByteArray& line) {
    Q_EMIT activationRequested();
    // Activation is signalled for every line; the link signal follows only when the trimmed text
    // parses as a link of this plugin's scheme.
    if (const auto link = ownLink(QString::fromUtf8(line).trimmed()))
        Q_EMIT linkReceived(*link);
}

} // namespace vorlin::host
