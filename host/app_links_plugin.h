#pragma once

#include <platform/platform.h>

#include <QByteArray>
#include <QSocketNotifier>

namespace vorlin::host {

// Links of the application's own URL scheme. The desktop entry hands such a link to the program as an
// argument; the first process of the user listens on a local socket, and a later launch hands its link
// over that socket to the running one and ends.
class AppLinksPlugin final : public kit::platform::IncomingLinks,
                             public std::enable_shared_from_this<AppLinksPlugin> {
    Q_OBJECT
public:
    // `serverName` names the local socket; `initialLink` is the link this process was launched with.
    AppLinksPlugin(QString scheme, QString serverName, std::optional<QUrl> initialLink);
    ~AppLinksPlugin() override;

    QString name() const { return QStringLiteral("AppLinksPlugin"); }
    void registerWith(kit::platform::Platform& platform);

    std::optional<QUrl> initialLink() const override { return m_initialLink; }

    enum class Role {
        Primary,       // this process is the one instance and receives links from later launches
        HandedOver,    // another instance runs and has received this launch's link; end this process
        HandOverFailed // another instance runs but did not take the link; end this process
    };
    // Becomes the listening instance, or hands the launch link to the instance already listening. When
    // neither works the process runs on alone (logged).
    QCoro::Task<Role> claimInstance();

    // The first argument after the program's name that is a link of `scheme`.
    static std::optional<QUrl> linkFromArguments(const QStringList& arguments, const QString& scheme);
    // The per-user socket name: $VORLIN_INSTANCE_SERVER when set, else a socket in the user's runtime
    // folder.
    static QString defaultServerName(const QString& scheme);
    // Where the socket of `serverName` lies: the name itself when it is a path, else a file in a folder
    // of this user's own in the temporary folder.
    static QString socketPathFor(const QString& serverName);

Q_SIGNALS:
    // Another launch of the program happened (with or without a link).
    void activationRequested();

private:
    class Connection;

    QString socketPath() const;
    // The socket's folder exists (the private one in the temporary folder is made), is this user's and
    // no one else may enter it (mode 0700); otherwise another user could listen in this program's place
    // or take its links.
    bool socketFolderIsPrivate();
    bool listen();
    void accept();
    void take(const QByteArray& line);
    std::optional<QUrl> ownLink(const QString& text) const;

    QString m_scheme;
    QString m_serverName;
    std::optional<QUrl> m_initialLink;
    int m_listening = -1;
    QSocketNotifier* m_incoming = nullptr;
    QString m_listenError;
};

} // namespace vorlin::host
