/*
 * Keeps sign-in items in the platform keychain and, while the keychain throws
 * KeychainUnavailableException, in one JSON object file under m_folder instead. Each public call
 * tries the keychain first. On that exception it falls back to readFile and writeFile, which read
 * or rewrite the whole object. When the keychain succeeds and the file still exists,
 * moveFileToKeychain drains the file into the keychain. writeFile first has ensurePrivateFolder
 * create the folder and check its owner and mode. Any other keychain exception passes to the
 * caller unchanged.
 */
#include "session_store.h"

#include <platform/platform.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace kit::backend {

namespace {
Q_LOGGING_CATEGORY(lcStore, "vorlin.backend.store")

const QString kFileName = QStringLiteral("sign-in.json");
// readFile returns an empty object for a file larger than this (1048576 bytes) rather than reading
// it.
constexpr qint64 kMaxFileBytes = 1024 * 1024;

platform::KeychainStore& keychain() {
    return platform::Platform::instance().keychain();
}

// An entry of the user's own: not a link, not another user's.
bool ownedEntry(const QString& path, bool folder, struct stat& info) {
    // lstat does not follow a symbolic link, so a link fails both S_ISDIR and S_ISREG. It also
    // fills `info`, whose st_size and st_mode the callers use.
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)) && info.st_uid == ::geteuid();
}
} // namespace

SessionStore::SessionStore(QString fallbackFolder)
    : m_folder(std::move(fallbackFolder)) {}

QString SessionStore::userDataFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    // cleanPath collapses doubled or trailing slashes, e.g. a base of "/x/" would otherwise give
    // "/x//…".
    return QDir::cleanPath(base + QStringLiteral("/vorlin"));
}

QString SessionStore::fallbackFilePath() const {
    return m_folder.isEmpty() ? QString() : m_folder + u'/' + kFileName;
}

void SessionStore::noteFallback() {
    // Static, so it is shared by every SessionStore in the process: the warning appears at most
    // once, even if several stores fall back.
    static bool noted = false;
    if (noted)
        return;
    noted = true;
    qCWarning(lcStore).noquote() << "No system keychain answers; the sign-in is kept in" << fallbackFilePath()
                                 << "(readable by this user only) until one does.";
}

QJsonObject SessionStore::readFile() const {
    const QString path = fallbackFilePath();
    struct stat info {};
    // A missing path, a link, a non-regular entry or one owned by another user all read as an
    // empty object.
    if (path.isEmpty() || !ownedEntry(path, false, info))
        return {};
    QFile file(path);
    if (info.st_size > kMaxFileBytes || !file.open(QIODevice::ReadOnly))
        return {};
    // A body that is not valid JSON, or is a top-level array, also gives an empty object.
    return QJsonDocument::fromJson(file.readAll()).object();
}

void SessionStore::ensurePrivateFolder() const {
    // mkpath makes only the parent. The folder itself is made by mkdir with mode 0700, so it never
    // exists with wider rights.
    QDir().mkpath(QFileInfo(m_folder).path());
    const QByteArray folder = QFile::encodeName(m_folder);
    // EEXIST is accepted, so an existing entry goes on to the ownership check below.
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
        throw platform::PlatformException("The sign-in could not be kept on this device.");
    struct stat info {};
    // A folder with any group or other bit set, e.g. 0755 (0755 & 077 = 055), is narrowed to 0700.
    // If that chmod fails, this throws.
    if (!ownedEntry(m_folder, true, info) ||
        ((info.st_mode & 077) != 0 && ::chmod(folder.constData(), 0700) != 0)) {
        qCWarning(lcStore).noquote() << "Not keeping the sign-in in" << m_folder
                                     << ": it is not a folder of this user's own.";
        throw platform::PlatformException("The sign-in could not be kept on this device.");
    }
}

void SessionStore::writeFile(const QJsonObject& items) const {
    const QString path = fallbackFilePath();
    // The file exists only while it holds items; read and write decide whether to drain it by
    // QFileInfo::exists.
    if (items.isEmpty()) {
        QFile::remove(path);
        return;
    }
    ensurePrivateFolder();
    // QSaveFile writes to a temporary file and renames it on commit, so a failed write leaves the
    // earlier file whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(QJsonDocument(items).toJson(QJsonDocument::Compact)) < 0 || !file.commit()) {
        qCWarning(lcStore).noquote() << "Could not write" << path << ":" << file.errorString();
        throw platform::PlatformException("The sign-in could not be kept on this device.");
    }
}

QCoro::Task<void> SessionStore::moveFileToKeychain(QString except) {
    QJsonObject items = readFile();
    // `except` already holds its fresh value in the keychain, so the file's older copy must not
    // overwrite it.
    items.remove(except);
    for (auto it = items.constBegin(); it != items.constEnd(); ++it) {
        if (it.value().isString())
            co_await keychain().write(it.key(), it.value().toString());
    }
    // Reached only after every keychain write succeeded; if one throws, the file stays for a later
    // attempt.
    QFile::remove(fallbackFilePath());
    qCInfo(lcStore) << "The sign-in kept on this device moved to the system keychain.";
}

QCoro::Task<std::optional<QString>> SessionStore::read(QString key) {
    std::optional<QString> value;
    try {
        value = co_await keychain().read(key);
    } catch (const platform::KeychainUnavailableException&) {
        if (m_folder.isEmpty())
            throw;
        noteFallback();
        const QJsonValue kept = readFile().value(key);
        // A missing or non-string value gives nullopt.
        co_return kept.isString() ? std::optional<QString>(kept.toString()) : std::nullopt;
    }
    if (m_folder.isEmpty() || !QFileInfo::exists(fallbackFilePath()))
        co_return value;
    // The keychain answers again: what the file holds was written after it stopped, so it wins.
    const QJsonValue kept = readFile().value(key);
    // When the file holds no string for the key, the keychain's value stands.
    if (kept.isString())
        value = kept.toString();
    // A failed move is only logged, so the read still returns its value.
    try {
        const QString none;
        co_await moveFileToKeychain(none);
    } catch (const std::exception& e) {
        qCWarning(lcStore).noquote() << "The sign-in stays in its file for now:" << e.what();
    }
    co_return value;
}

QCoro::Task<void> SessionStore::write(QString key, QString value) {
    try {
        co_await keychain().write(key, value);
    } catch (const platform::KeychainUnavailableException&) {
        if (m_folder.isEmpty())
            throw;
        noteFallback();
        // Read-modify-write of the whole object; other keys already in the file are kept.
        QJsonObject items = readFile();
        items.insert(key, value);
        writeFile(items);
        co_return;
    }
    if (m_folder.isEmpty() || !QFileInfo::exists(fallbackFilePath()))
        co_return;
    try {
        co_await moveFileToKeychain(key);
    } catch (const std::exception& e) {
        qCWarning(lcStore).noquote() << "The sign-in stays in its file for now:" << e.what();
    }
}

// The item may live in the keychain, the file or both, so both are cleared. An unavailable
// keychain is ignored when a folder exists.
QCoro::Task<void> SessionStore::remove(QString key) {
    try {
        co_await keychain().remove(key);
    } catch (const platform::KeychainUnavailableException&) {
        if (m_folder.isEmpty())
            throw;
    }
    if (m_folder.isEmpty())
        co_return;
    QJsonObject items = readFile();
    if (items.contains(key)) {
        items.remove(key);
        // Removing the last item deletes the file, through writeFile.
        writeFile(items);
    }
}

void SessionStore::discardFallback() {
    if (!m_folder.isEmpty())
        QFile::remove(fallbackFilePath());
}

} // namespace kit::backend
