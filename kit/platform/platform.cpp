/*
 * Holds the process-wide services as shared pointers: setters replace one, and getters hand out a
 * reference or throw PlatformException naming the missing service. Print support and the sign-in
 * button are only stored and have no getter.
 */
#include "platform.h"

namespace kit::platform {

namespace {
template <typename T> T& require(const std::shared_ptr<T>& p, const char* what) {
    // A setter given a null pointer leaves the service unset, so its getter throws here.
    if (!p)
        throw PlatformException(std::string("The platform service is not available: ") + what);
    return *p;
}
} // namespace

Platform& Platform::instance() {
    // Constructed on the first call; the language runs that construction once, even across
    // threads.
    static Platform platform;
    return platform;
}

KeychainStore& Platform::keychain() const {
    return require(m_keychain, "keychain");
}
PreferencesStore& Platform::preferences() const {
    return require(m_preferences, "preferences");
}
LinkOpener& Platform::linkOpener() const {
    return require(m_linkOpener, "link opener");
}
FilePicker& Platform::filePicker() const {
    return require(m_filePicker, "file picker");
}
LocalNotifications& Platform::notifications() const {
    return require(m_notifications, "notifications");
}
Updater& Platform::updater() const {
    return require(m_updater, "updater");
}
IncomingLinks& Platform::incomingLinks() const {
    return require(m_incomingLinks, "incoming links");
}
Clipboard& Platform::clipboard() const {
    return require(m_clipboard, "clipboard");
}

void Platform::setKeychain(std::shared_ptr<KeychainStore> s) {
    m_keychain = std::move(s);
}
void Platform::setPreferences(std::shared_ptr<PreferencesStore> s) {
    m_preferences = std::move(s);
}
void Platform::setLinkOpener(std::shared_ptr<LinkOpener> s) {
    m_linkOpener = std::move(s);
}
void Platform::setFilePicker(std::shared_ptr<FilePicker> s) {
    m_filePicker = std::move(s);
}
void Platform::setNotifications(std::shared_ptr<LocalNotifications> s) {
    m_notifications = std::move(s);
}
void Platform::setUpdater(std::shared_ptr<Updater> s) {
    m_updater = std::move(s);
}
void Platform::setIncomingLinks(std::shared_ptr<IncomingLinks> s) {
    m_incomingLinks = std::move(s);
}
void Platform::setClipboard(std::shared_ptr<Clipboard> s) {
    m_clipboard = std::move(s);
}
void Platform::setPrintSupport(std::shared_ptr<PrintSupport> s) {
    m_printSupport = std::move(s);
}
void Platform::setAppleSignInButton(std::shared_ptr<AppleSignInButton> s) {
    m_appleSignIn = std::move(s);
}

void Platform::recordRegistration(const QString& pluginName) {
    // Appended on every call, so a name registered twice appears twice.
    m_order << pluginName;
}

// Assigning a fresh Platform drops every service and the registration order. A reference taken
// from a getter earlier stays valid only while another owner keeps that service alive.
void Platform::reset() {
    *this = Platform();
}

} // namespace kit::platform
