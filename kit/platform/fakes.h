#pragma once

// In-memory stand-ins for the platform services, for tests.

#include "platform.h"

#include <QHash>

namespace kit::platform {

class FakeKeychainStore : public KeychainStore {
public:
    QHash<QString, QString> items;
    bool failing = false; // every call throws KeychainUnavailableException: no keychain answers
    bool denying = false; // every call throws PlatformException: the keychain answers and refuses
    // When set, a read answers what this makes of the stored value (a store that keeps something else).
    std::function<std::optional<QString>(std::optional<QString> stored)> alterRead;
    int reads = 0, writes = 0, removes = 0;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
};

class FakePreferencesStore : public PreferencesStore {
public:
    QHash<QString, QVariant> values;
    QCoro::Task<std::optional<QVariant>> value(QString key) override;
    QCoro::Task<void> setValue(QString key, QVariant value) override;
    QCoro::Task<void> remove(QString key) override;
};

class FakeLinkOpener : public LinkOpener {
public:
    QList<QUrl> opened;       // every link, the sign-in address too
    QList<QUrl> signInOpened; // the sign-in address only
    QStringList filesOpened;  // every path handed to openFile
    bool refuse = false;      // answer false
    bool throws = false;      // throw PlatformException
    QCoro::Task<bool> openUrl(QUrl url) override;
    QCoro::Task<bool> openSignInUrl(QUrl url) override;
    // Records the path; false for a path that OpenedFiles did not write, as the host refuses it.
    QCoro::Task<bool> openFile(QString path) override;
};

class FakeFilePicker : public FilePicker {
public:
    std::vector<PickedFile> nextPick; // handed out by the next pickFiles, then cleared
    QString nextFailure;              // when set, the next pickFiles throws it, then it is cleared
    std::optional<QString> nextSavePath;
    QList<PickOptions> pickCalls;
    QList<SaveOptions> saveCalls;
    QCoro::Task<std::vector<PickedFile>> pickFiles(PickOptions options) override;
    QCoro::Task<std::optional<QString>> saveFile(SaveOptions options) override;
};

class FakeLocalNotifications : public LocalNotifications {
public:
    int initializeCalls = 0;
    int permissionRequests = 0;
    bool failInitialize = false;
    // What requestPermission() answers: whether a notification server answered.
    bool serverAnswers = true;
    std::function<void(std::optional<QString>)> onTap;
    QCoro::Task<void> initialize(std::function<void(std::optional<QString>)> onTap) override;
    QCoro::Task<bool> requestPermission() override;
};

class FakeUpdater : public Updater {
public:
    QList<QUrl> feedUrls;
    QList<int> intervals;
    int checks = 0;
    bool failSetFeed = false;
    QCoro::Task<void> setFeedUrl(QUrl url) override;
    QCoro::Task<void> setScheduledCheckInterval(int seconds) override;
    QCoro::Task<void> checkForUpdates() override;
};

class FakeIncomingLinks : public IncomingLinks {
public:
    std::optional<QUrl> launchLink;
    std::optional<QUrl> initialLink() const override { return launchLink; }
    void inject(const QUrl& url) { Q_EMIT linkReceived(url); }
};

class FakeClipboard : public Clipboard {
public:
    QString content;
    void setText(const QString& text) override { content = text; }
    QString text() const override { return content; }
};

struct Fakes {
    std::shared_ptr<FakeKeychainStore> keychain;
    std::shared_ptr<FakePreferencesStore> preferences;
    std::shared_ptr<FakeLinkOpener> linkOpener;
    std::shared_ptr<FakeFilePicker> filePicker;
    std::shared_ptr<FakeLocalNotifications> notifications;
    std::shared_ptr<FakeUpdater> updater;
    std::shared_ptr<FakeIncomingLinks> incomingLinks;
    std::shared_ptr<FakeClipboard> clipboard;
};

// Resets Platform::instance() and fills it with fresh fakes.
Fakes installFakes();

} // namespace kit::platform
