/*
 * Provides a throwaway D-Bus session bus running a secrets-only keyring daemon in a temporary
 * home, plus a fake system prompter that answers the keyring's prompts without a user.
 * KeyringSession::start launches the bus, points this process and the daemon at it, and waits
 * until the secrets service name appears. SecretPrompter registers on a bus and answers each
 * prompt call through a deferred callback to the caller. For password prompts it returns the
 * password encrypted under a Diffie–Hellman key agreed with the peer's offer.
 */
#include "keyring_session.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

const QString kPrompterName = QStringLiteral("org.gnome.keyring.SystemPrompter");
const QString kPrompterPath = QStringLiteral("/org/gnome/keyring/Prompter");
const QString kCallbackInterface = QStringLiteral("org.gnome.keyring.internal.Prompter.Callback");
const QByteArray kProtocol = "sx-aes-1";

struct BnFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// BN_num_bytes gives the minimal big-endian length, so leading zero bytes are dropped.
QByteArray bytesOf(const BIGNUM* n) {
    QByteArray out(BN_num_bytes(n), '\0');
    BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

// HKDF with SHA-256, no salt and no info, as the exchange derives its key.
QByteArray hkdf(const QByteArray& ikm, int length) {
    // The extract step uses 32 zero bytes as the salt, which is the hash length. The expand step
    // is a single HMAC of just the counter byte 1, so length can be at most 32.
    const QByteArray prk =
        QMessageAuthenticationCode::hash(ikm, QByteArray(32, '\0'), QCryptographicHash::Sha256);
    return QMessageAuthenticationCode::hash(QByteArray(1, '\1'), prk, QCryptographicHash::Sha256)
        .left(length);
}

QByteArray aes128Cbc(const QByteArray& key, const QByteArray& iv, const QByteArray& plain) {
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    // Sized for one extra block because EVP's default padding adds up to 16 bytes. An empty result
    // means a step failed; a success is never empty, since padding always adds at least one byte.
    QByteArray out(plain.size() + 16, '\0');
    int written = 0, last = 0;
    auto* buffer = reinterpret_cast<unsigned char*>(out.data());
    if (!EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr,
                            reinterpret_cast<const unsigned char*>(key.constData()),
                            reinterpret_cast<const unsigned char*>(iv.constData())) ||
        !EVP_EncryptUpdate(context.get(), buffer, &written,
                           reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size())) ||
        !EVP_EncryptFinal_ex(context.get(), buffer + written, &last))
        return {};
    out.resize(written + last);
    return out;
}

// Takes the first line starting with "key=" and returns the rest of it trimmed, as Latin-1. If no
// line matches it returns an empty array.
QByteArray valueOf(const QString& keyFile, const QByteArray& key) {
    for (const QString& line : keyFile.split(u'\n'))
        if (line.startsWith(QString::fromLatin1(key + '=')))
            return line.mid(key.size() + 1).trimmed().toLatin1();
    return {};
}

} // namespace

SecretPrompter::SecretPrompter(QByteArray password)
    : m_password(std::move(password)) {}

// The bus is kept for the callbacks. Because of &&, the service name is only claimed once the
// object has been exported.
bool SecretPrompter::registerOn(QDBusConnection bus) {
    m_bus = bus;
    return bus.registerObject(kPrompterPath, this, QDBusConnection::ExportAllSlots) &&
           bus.registerService(kPrompterName);
}

void SecretPrompter::callBack(const QString& peer, const QDBusObjectPath& callback, const char* method,
                              const QVariantList& arguments) {
    // After this call's own reply has gone out.
    QTimer::singleShot(0, this, [this, peer, callback, method, arguments] {
        QDBusMessage call = QDBusMessage::createMethodCall(peer, callback.path(), kCallbackInterface,
                                                           QString::fromLatin1(method));
        call.setArguments(arguments);
        // The call is fire-and-forget: nothing waits for, or checks, the caller's reply.
        m_bus.asyncCall(call);
    });
}

void SecretPrompter::BeginPrompting(const QDBusObjectPath& callback) {
    callBack(message().service(), callback, "PromptReady", {QString(), QVariantMap(), QString()});
}

void SecretPrompter::PerformPrompt(const QDBusObjectPath& callback, const QString& type, const QVariantMap&,
                                   const QString& exchange) {
    // Each type is recorded before the dismissing check, so dismissed prompts are counted as well.
    promptTypes << type;
    const QString peer = message().service();
    if (dismissing) {
        // A ready reply with an empty answer and no exchange, in place of "yes".
        callBack(peer, callback, "PromptReady", {QString(), QVariantMap(), QString()});
        return;
    }
    if (type == QLatin1String("password")) {
        const QVariantMap strength{{QStringLiteral("password-strength"), 1}};
        callBack(peer, callback, "PromptReady",
                 {QStringLiteral("yes"), strength, passwordExchange(exchange)});
    } else {
        callBack(peer, callback, "PromptReady", {QStringLiteral("yes"), QVariantMap(), QString()});
    }
}

void SecretPrompter::StopPrompting(const QDBusObjectPath& callback) {
    callBack(message().service(), callback, "PromptDone", {});
}

// The offer's public value is read from its "public" line; the prime is the 1536-bit RFC 3526
// group with generator 2.
QString SecretPrompter::passwordExchange(const QString& offer) const {
    const QByteArray peerBytes = QByteArray::fromBase64(valueOf(offer, "public"));
    Bn prime(BN_get_rfc3526_prime_1536(nullptr));
    Bn generator(BN_new()), peer(BN_bin2bn(reinterpret_cast<const unsigned char*>(peerBytes.constData()),
                                           int(peerBytes.size()), nullptr));
    BN_set_word(generator.get(), 2);
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> context(BN_CTX_new(), BN_CTX_free);
    Bn own(BN_new()), pub(BN_new()), shared(BN_new());
    // A shared value as long as the prime, so that no side has to pad it.
    do {
        // A fresh 256-bit exponent with its top bit set is drawn on each pass, together with its
        // public value.
        BN_rand(own.get(), 256, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ANY);
        BN_mod_exp(pub.get(), generator.get(), own.get(), prime.get(), context.get());
        BN_mod_exp(shared.get(), peer.get(), own.get(), prime.get(), context.get());
    } while (BN_num_bytes(shared.get()) != BN_num_bytes(prime.get()));
    const QByteArray key = hkdf(bytesOf(shared.get()), 16);
    QByteArray iv(16, '\0');
    RAND_bytes(reinterpret_cast<unsigned char*>(iv.data()), int(iv.size()));
    const QByteArray secret = aes128Cbc(key, iv, m_password);
    // An empty offer, or a failed encryption, gives an empty string rather than a reply.
    if (peerBytes.isEmpty() || secret.isEmpty())
        return {};
    return QString::fromLatin1('[' + kProtocol + "]\npublic=" + bytesOf(pub.get()).toBase64() +
                               "\nsecret=" + secret.toBase64() + "\niv=" + iv.toBase64() + '\n');
}

// The keyring is stopped before the bus it is connected to.
KeyringSession::~KeyringSession() {
    stopKeyring();
    m_bus.kill();
    m_bus.waitForFinished();
}

bool KeyringSession::available() {
    return !QStandardPaths::findExecutable("dbus-daemon").isEmpty() &&
           !QStandardPaths::findExecutable("gnome-keyring-daemon").isEmpty();
}

bool KeyringSession::start(const QByteArray& unlockPassword) {
    // With --print-address=1 the daemon writes its address to standard output, and the first line
    // read is that address.
    m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    if (!m_bus.waitForReadyRead(5000))
        return false;
    const QByteArray address = m_bus.readLine().trimmed();
    m_address = QString::fromUtf8(address);
    // Sets the variable for this process too, so that the session bus used below is the new one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    QDir(m_home.path()).mkpath("runtime");
    // The runtime directory is made owner-only.
    QFile::setPermissions(m_home.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", m_address);
    env.insert("XDG_RUNTIME_DIR", m_home.filePath("runtime"));
    env.insert("XDG_DATA_HOME", m_home.filePath("data"));
    env.insert("HOME", m_home.path());
    m_keyring.setProcessEnvironment(env);
    QStringList arguments{"--foreground", "--components=secrets"};
    if (!unlockPassword.isEmpty())
        arguments << "--unlock";
    m_keyring.start("gnome-keyring-daemon", arguments);
    if (!m_keyring.waitForStarted(5000))
        return false;
    // With --unlock the daemon reads the password from its standard input. Closing the channel
    // ends that input, and an empty password writes nothing.
    m_keyring.write(unlockPassword);
    m_keyring.closeWriteChannel();
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    // Polls every 50 ms, up to 200 times (about 10 seconds), for the daemon to claim the secrets
    // name.
    for (int i = 0; i < 200 && !names->isServiceRegistered("org.freedesktop.secrets"); ++i)
        QTest::qWait(50);
    return names->isServiceRegistered("org.freedesktop.secrets");
}

// Leaves the bus running, so the keyring can be stopped on its own.
void KeyringSession::stopKeyring() {
    m_keyring.kill();
    m_keyring.waitForFinished();
}
