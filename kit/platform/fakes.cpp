/*
 * In-memory test doubles for the platform services. Each one records its calls in public fields
 * and answers from fields a test sets beforehand, and some throw PlatformException or a subclass
 * when a flag is set. installFakes fills the Platform singleton with one fresh fake of each kind
 * and returns the same shared pointers, so a test scripts and inspects exactly what the code under
 * test reaches.
 */
#include "fakes.h"

#include "keychain_errors.h"
#include "opened_files.h"

#include <utility>

namespace kit::platform {

namespace {
// When both flags are set, failing is checked first, so the store reports no keychain
// (KeychainUnavailableException) rather than a locked one.
void throwIfRefusing(const FakeKeychainStore& store) {
    if (store.failing)
        throw KeychainUnavailableException("The keychain is not available.");
    if (store.denying)
        throw KeychainLockedException("Access to the keychain was denied.");
}
} // namespace

QCoro::Task<std::optional<QString>> FakeKeychainStore::read(QString key) {
    // The counter rises before the refusal check, so a call that throws still counts.
    ++reads;
    throwIfRefusing(*this);
    auto it = items.constFind(key);
    std::optional<QString> stored;
    if (it != items.constEnd())
        stored = *it;
    // alterRead receives the stored value, or an empty optional for a missing key, and its answer
    // replaces it; without alterRead the stored value comes back as is.
    co_return alterRead ? alterRead(std::move(stored)) : stored;
}

QCoro::Task<void> FakeKeychainStore::write(QString key, QString value) {
    ++writes;
    throwIfRefusing(*this);
    items.insert(key, value);
    co_return;
}

QCoro::Task<void> FakeKeychainStore::remove(QString key) {
    ++removes;
    throwIfRefusing(*this);
    items.remove(key);
    co_return;
}

QCoro::Task<std::optional<QVariant>> FakePreferencesStore::value(QString key) {
    auto it = values.constFind(key);
    if (it == values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> FakePreferencesStore::setValue(QString key, QVariant value) {
    values.insert(key, value);
    co_return;
}

QCoro::Task<void> FakePreferencesStore::remove(QString key) {
    values.remove(key);
    co_return;
}

QCoro::Task<bool> FakeLinkOpener::openUrl(QUrl url) {
    opened << url;
    if (throws)
        throw PlatformException("No application can open the link.");
    co_return !refuse;
}

QCoro::Task<bool> FakeLinkOpener::openSignInUrl(QUrl url) {
    signInOpened << url;
    // The link is recorded here and again in opened by openUrl, which also decides the answer and
    // any throw.
    return openUrl(std::move(url));
}

QCoro::Task<bool> FakeLinkOpener::openFile(QString path) {
    filesOpened << path;
    if (throws)
        throw PlatformException("No application can open the file.");
    // True only when refuse is unset and OpenedFiles holds the path; any path outside its folder
    // answers false.
    co_return !refuse && OpenedFiles::holds(path);
}

QCoro::Task<std::vector<PickedFile>> FakeFilePicker::pickFiles(PickOptions options) {
    pickCalls << options;
    // The failure is consumed before nextPick is touched, so a scripted pick survives the failing
    // call and goes to the next one.
    if (!nextFailure.isEmpty())
        throw PlatformException(std::exchange(nextFailure, QString()).toStdString());
    auto files = std::move(nextPick);
    nextPick.clear();
    co_return files;
}

QCoro::Task<std::optional<QString>> FakeFilePicker::saveFile(SaveOptions options) {
    saveCalls << options;
    auto path = nextSavePath;
    // The path is handed out once; later calls answer empty, as a cancelled dialog does.
    nextSavePath.reset();
    co_return path;
}

QCoro::Task<void> FakeLocalNotifications::initialize(std::function<void(std::optional<QString>)> tap) {
    ++initializeCalls;
    if (failInitialize)
        throw PlatformException("Notifications are not available.");
    // A failing call throws before this line, so onTap keeps any earlier callback.
    onTap = std::move(tap);
    co_return;
}

QCoro::Task<bool> FakeLocalNotifications::requestPermission() {
    ++permissionRequests;
    co_return serverAnswers;
}

QCoro::Task<void> FakeUpdater::setFeedUrl(QUrl url) {
    if (failSetFeed)
        throw PlatformException("The update feed was rejected.");
    feedUrls << url;
    co_return;
}

QCoro::Task<void> FakeUpdater::setScheduledCheckInterval(int seconds) {
    intervals << seconds;
    co_return;
}

QCoro::Task<void> FakeUpdater::checkForUpdates() {
    ++checks;
    co_return;
}

Fakes installFakes() {
    Fakes f{std::make_shared<FakeKeychainStore>(),      std::make_shared<FakePreferencesStore>(),
            std::make_shared<FakeLinkOpener>(),         std::make_shared<FakeFilePicker>(),
            std::make_shared<FakeLocalNotifications>(), std::make_shared<FakeUpdater>(),
            std::make_shared<FakeIncomingLinks>(),      std::make_shared<FakeClipboard>()};
    auto& p = Platform::instance();
    // reset also drops print support, the sign-in button and the registration order, which Fakes
    // does not refill.
    p.reset();
    p.setKeychain(f.keychain);
    p.setPreferences(f.preferences);
    p.setLinkOpener(f.linkOpener);
    p.setFilePicker(f.filePicker);
    p.setNotifications(f.notifications);
    p.setUpdater(f.updater);
    p.setIncomingLinks(f.incomingLinks);
    p.setClipboard(f.clipboard);
    return f;
}

} // namespace kit::platform
