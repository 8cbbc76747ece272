#pragma once

// A session bus of the test's own with gnome-keyring on it, and a stand-in for the desktop's system
// prompter (the one gnome-keyring asks to show its dialogs), for tests of the keychain against a real
// Secret Service.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

// Answers gnome-keyring's prompts through gcr's prompter protocol: a password prompt with `password`
// (sent through the protocol's secret exchange), a confirmation with yes; or, when dismissing, every
// prompt as the user's cancel.
class SecretPrompter : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.keyring.internal.Prompter")

public:
    explicit SecretPrompter(QByteArray password);

    // Takes the system prompter's name on `bus`.
    bool registerOn(QDBusConnection bus);

    bool dismissing = false;
    QStringList promptTypes; // "password" or "confirm", one for each prompt shown

public Q_SLOTS:
    void BeginPrompting(const QDBusObjectPath& callback);
    void PerformPrompt(const QDBusObjectPath& callback, const QString& type, const QVariantMap& properties,
                       const QString& exchange);
    void StopPrompting(const QDBusObjectPath& callback);

private:
    void callBack(const QString& peer, const QDBusObjectPath& callback, const char* method,
                  const QVariantList& arguments);
    // The answer to a password prompt whose exchange is `offer`, or empty when it cannot be read.
    QString passwordExchange(const QString& offer) const;

    QByteArray m_password;
    QDBusConnection m_bus{QString()};
};

// dbus-daemon and gnome-keyring-daemon in a home folder of their own; with `unlockPassword`, the
// keyring starts with a login keyring of that password, unlocked, and without, with none at all. The
// bus becomes this process's session bus: make it before anything opens one.
class KeyringSession {
public:
    ~KeyringSession();

    // Whether dbus-daemon and gnome-keyring-daemon are installed.
    static bool available();
    // True once the keyring holds its name on the bus.
    bool start(const QByteArray& unlockPassword);
    void stopKeyring();

    QString busAddress() const { return m_address; }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};
