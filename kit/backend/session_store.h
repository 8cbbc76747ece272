#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace kit::backend {

// Where the client keeps its session and code verifiers: the platform's keychain whenever it answers.
// While no keychain service answers at all, the items go to a file of the client's own in
// `fallbackFolder` (the file 0600, the folder 0700, written whole each time); once the keychain answers
// again they move there and the file is deleted. An empty folder means no file: the keychain's failure
// passes to the caller. A keychain that answers and refuses is never worked around.
class SessionStore {
public:
    explicit SessionStore(QString fallbackFolder);

    QCoro::Task<std::optional<QString>> read(QString key);
    QCoro::Task<void> write(QString key, QString value);
    QCoro::Task<void> remove(QString key);
    // Deletes the file (sign-out).
    void discardFallback();

    // `$XDG_DATA_HOME/vorlin` ($HOME/.local/share/vorlin when unset or not absolute).
    static QString userDataFolder();
    QString fallbackFilePath() const;

private:
    // Writes the file's items but `except` (just written there) to the keychain, then deletes the file.
    QCoro::Task<void> moveFileToKeychain(QString except);
    QJsonObject readFile() const;
    // Writes the items, or deletes the file when there are none; throws when no private folder can be
    // had or the write fails.
    void writeFile(const QJsonObject& items) const;
    void ensurePrivateFolder() const;
    void noteFallback();

    QString m_folder;
};

} // namespace kit::backend
