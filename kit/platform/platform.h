#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace kit::platform {

// A failure of a platform service; `what()` is a message fit for the user and never holds a secret.
class PlatformException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// No keychain service answers at all (none installed or running, no session bus), as opposed to a
// keychain that answered and refused.
class KeychainUnavailableException : public PlatformException {
public:
    using PlatformException::PlatformException;
};

class KeychainStore {
public:
    virtual ~KeychainStore() = default;
    // Empty optional when no item exists under the key.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    // Removing a missing item is not a failure.
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual QCoro::Task<std::optional<QVariant>> value(QString key) = 0;
    virtual QCoro::Task<void> setValue(QString key, QVariant value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // True when the system accepted the link; false or an exception when it did not.
    virtual QCoro::Task<bool> openUrl(QUrl url) = 0;
    // The browser sign-in's address: false also when the browser is found not to start.
    virtual QCoro::Task<bool> openSignInUrl(QUrl url) { return openUrl(std::move(url)); }
    // A file that OpenedFiles::save wrote, with the desktop's default application for its type; any
    // other path is refused (false).
    virtual QCoro::Task<bool> openFile(QString path) = 0;
};

struct PickedFile {
    QString name; // file name without folders
    QString path; // absolute path, empty for files that exist only in memory
    qint64 size = 0;
    std::optional<QByteArray> bytes; // read when asked for and the file is not larger than the cap
};

struct PickOptions {
    QString dialogTitle;
    QStringList allowedExtensions; // without dots; empty means any file
    bool allowMultiple = false;
    bool withData = true;
    qint64 maxDataBytes = 64 * 1024 * 1024; // files above this come back without bytes
};

struct SaveOptions {
    QString dialogTitle;
    QString suggestedName;
    QStringList allowedExtensions;
};

class FilePicker {
public:
    virtual ~FilePicker() = default;
    // Empty when the user cancelled.
    virtual QCoro::Task<std::vector<PickedFile>> pickFiles(PickOptions options) = 0;
    // The chosen path, or empty when the user cancelled. Writing the file is the caller's job.
    virtual QCoro::Task<std::optional<QString>> saveFile(SaveOptions options) = 0;
};

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    // `onTap` receives the payload of a tapped notification (empty optional when it has none).
    virtual QCoro::Task<void> initialize(std::function<void(std::optional<QString>)> onTap) = 0;
    virtual QCoro::Task<bool> requestPermission() = 0;
};

class Updater {
public:
    virtual ~Updater() = default;
    virtual QCoro::Task<void> setFeedUrl(QUrl url) = 0;
    virtual QCoro::Task<void> setScheduledCheckInterval(int seconds) = 0;
    // A check started by the user; the updater shows its outcome itself.
    virtual QCoro::Task<void> checkForUpdates() = 0;
};

// Delivers links of the application's own URL scheme that the system hands to the program.
class IncomingLinks : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The link that launched the program, if any.
    virtual std::optional<QUrl> initialLink() const = 0;
Q_SIGNALS:
    void linkReceived(const QUrl& url);
};

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const QString& text) = 0;
    virtual QString text() const = 0;
};

// Registered by the host for completeness; the application never calls them.
class PrintSupport {
public:
    virtual ~PrintSupport() = default;
};
class AppleSignInButton {
public:
    virtual ~AppleSignInButton() = default;
};

// The process-wide set of platform services. The host fills it before the application starts; tests
// fill it with fakes.
class Platform {
public:
    static Platform& instance();

    KeychainStore& keychain() const;
    PreferencesStore& preferences() const;
    LinkOpener& linkOpener() const;
    FilePicker& filePicker() const;
    LocalNotifications& notifications() const;
    Updater& updater() const;
    IncomingLinks& incomingLinks() const;
    Clipboard& clipboard() const;

    void setKeychain(std::shared_ptr<KeychainStore> s);
    void setPreferences(std::shared_ptr<PreferencesStore> s);
    void setLinkOpener(std::shared_ptr<LinkOpener> s);
    void setFilePicker(std::shared_ptr<FilePicker> s);
    void setNotifications(std::shared_ptr<LocalNotifications> s);
    void setUpdater(std::shared_ptr<Updater> s);
    void setIncomingLinks(std::shared_ptr<IncomingLinks> s);
    void setClipboard(std::shared_ptr<Clipboard> s);
    void setPrintSupport(std::shared_ptr<PrintSupport> s);
    void setAppleSignInButton(std::shared_ptr<AppleSignInButton> s);

    // Names of the plug-ins in the order the host registered them.
    void recordRegistration(const QString& pluginName);
    const QStringList& registrationOrder() const { return m_order; }

    // Drops every service (tests).
    void reset();

private:
    std::shared_ptr<KeychainStore> m_keychain;
    std::shared_ptr<PreferencesStore> m_preferences;
    std::shared_ptr<LinkOpener> m_linkOpener;
    std::shared_ptr<FilePicker> m_filePicker;
    std::shared_ptr<LocalNotifications> m_notifications;
    std::shared_ptr<Updater> m_updater;
    std::shared_ptr<IncomingLinks> m_incomingLinks;
    std::shared_ptr<Clipboard> m_clipboard;
    std::shared_ptr<PrintSupport> m_printSupport;
    std::shared_ptr<AppleSignInButton> m_appleSignIn;
    QStringList m_order;
};

} // namespace kit::platform
