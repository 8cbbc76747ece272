/*
 * Stores, reads and removes text secrets in the freedesktop Secret Service over D-Bus, each public
 * method building an attribute map and handing it to a coroutine in the anonymous namespace. Those
 * coroutines send everything through call(), which throws a CallError for any message that is not
 * a reply; reported() turns that into a SecretServiceError whose kind errorOf() picks from the
 * D-Bus error name. Whenever the service answers with a prompt path, runPrompt() shows the prompt
 * and waits for its Completed signal before the work goes on. Reading and writing use a plain
 * session that is closed when its Session object is destroyed.
 */
#include "secret_service.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QObject>

#include <chrono>
#include <utility>

namespace vorlin::host::secret_service {

// The secret as the service hands it over: (oayays).
struct Secret {
    // The session whose algorithm encodes `value`; with the plain session used here, `parameters`
    // is sent empty.
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

// Writes the four fields in (oayays) order; operator>> must read them in the same order, or the
// struct does not match on the bus.
QDBusArgument& operator<<(QDBusArgument& argument, const Secret& secret) {
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, Secret& secret) {
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}

// Ends a prompt's wait with its Completed signal.
class PromptWatch : public QObject {
    Q_OBJECT

public:
    // Starts as dismissed, so a watch that never receives Completed counts as a refusal;
    // completed() overwrites both fields before done() fires.
    bool dismissed = true;
    QVariant result;

public Q_SLOTS:
    // Reached through the bus match that listen() sets up; the variant holds the prompt's result,
    // for an Unlock prompt the paths it unlocked.
    void completed(bool wasDismissed, const QDBusVariant& value) {
        dismissed = wasDismissed;
        result = value.variant();
        Q_EMIT done();
    }

Q_SIGNALS:
    void done();
};

} // namespace vorlin::host::secret_service

// Lets a Secret travel inside a QVariant, which QVariant::fromValue, qdbus_cast and the D-Bus
// metatype registration below rely on.
Q_DECLARE_METATYPE(vorlin::host::secret_service::Secret)

namespace vorlin::host {

using namespace std::chrono_literals;
using secret_service::PromptWatch;
using secret_service::Secret;

namespace {

using Attributes = QMap<QString, QString>;
using Paths = QList<QDBusObjectPath>;
using Kind = SecretServiceError::Kind;

// The bus name that every method call and signal match below is addressed to.
const QString kName = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
// The alias of the user's default collection, where new items are created and which is unlocked or
// created when that fails.
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kSessionInterface = QStringLiteral("org.freedesktop.Secret.Session");
// A prompt path of "/" means the service needs no prompt.
const QString kNoPrompt = QStringLiteral("/");
const QString kPromptUnheard = QStringLiteral("the prompt's answer cannot be received");
const QString kPromptDismissed = QStringLiteral("the prompt was dismissed");

// A failed call, with the D-Bus error's name for the callers that act on it.
struct CallError {
    QString name;
    QString message;
};

// Sorts a failure into Unavailable when no service answered and Failed otherwise; the text keeps
// the error name, so NoReply with message "x" gives an Unavailable error reading
// "org.freedesktop.DBus.Error.NoReply: x".
SecretServiceError errorOf(const CallError& error) {
    // No service answers: none on the bus, none could be started, or it went silent.
    static const QStringList unavailable{
        QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"),
        QStringLiteral("org.freedesktop.DBus.Error.NoReply"),
        QStringLiteral("org.freedesktop.DBus.Error.Timeout"),
        QStringLiteral("org.freedesktop.DBus.Error.TimedOut"),
        QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
        QStringLiteral("org.freedesktop.DBus.Error.NoServer"),
    };
    // Spawn.* errors come from the bus failing to start the service, so they count as no service
    // as well.
    const bool silent = unavailable.contains(error.name) ||
                        error.name.startsWith(QLatin1String("org.freedesktop.DBus.Error.Spawn."));
    return SecretServiceError(silent ? Kind::Unavailable : Kind::Failed,
                              error.name + QStringLiteral(": ") + error.message);
}

// Its arguments are made before the co_await: the compiler cannot take a braced list inside one.
QCoro::Task<QDBusMessage> call(QDBusConnection bus, QString path, QString interface, const char* method,
                               QVariantList arguments = {}) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(kName, path, interface, QString::fromLatin1(method));
    message.setArguments(arguments);
    const QDBusMessage reply = co_await bus.asyncCall(message);
    // Error replies, and any other message that is not a reply, throw CallError, so callers only
    // read the arguments of a real reply.
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw CallError{reply.errorName(), reply.errorMessage()};
    co_return reply;
}

// Connects or disconnects the watch's completed slot to the Completed signal of that one prompt
// object; returns whether the bus accepted the change.
bool listen(QDBusConnection& bus, const QString& prompt, PromptWatch* watch, bool on) {
    const char* slot = SLOT(completed(bool, QDBusVariant));
    const QString signal = QStringLiteral("Completed");
    return on ? bus.connect(kName, prompt, kPromptInterface, signal, watch, slot)
              : bus.disconnect(kName, prompt, kPromptInterface, signal, watch, slot);
}

// Shows the service's prompt (unlocking or creating a keyring) and waits for the user's answer.
QCoro::Task<QVariant> runPrompt(QDBusConnection bus, QDBusObjectPath path) {
    // No prompt needed: the empty variant tells callers such as findItems that there is no extra
    // result.
    if (path.path().isEmpty() || path.path() == kNoPrompt)
        co_return QVariant();
    PromptWatch watch;
    // The match exists before Prompt is called, so a Completed sent right after the call is not
    // lost.
    if (!listen(bus, path.path(), &watch, true))
        throw SecretServiceError(Kind::Failed, kPromptUnheard);
    // Subscribing before the call keeps done from firing before the await starts; -1ms sets no
    // time limit, so the wait lasts as long as the user takes.
    auto done = qCoro(&watch, &PromptWatch::done, -1ms); // connected before the prompt shows
    // The single argument is the parent window id; an empty string names no window.
    const QVariantList noWindow{QString()};
    co_await call(bus, path.path(), kPromptInterface, "Prompt", noWindow);
    co_await std::move(done);
    listen(bus, path.path(), &watch, false);
    // A dismissed prompt becomes a Denied error, kept apart from Unavailable and Failed.
    if (watch.dismissed)
        throw SecretServiceError(Kind::Denied, kPromptDismissed);
    co_return watch.result;
}

// A transfer session, closed when it goes.
class Session {
public:
    Session(QDBusConnection bus, QDBusObjectPath path)
        : m_bus(std::move(bus))
        , m_path(std::move(path)) {}
    // Close is sent without waiting for a reply, as a destructor cannot await; it runs when the
    // coroutine leaves scope, also when a call throws.
    ~Session() {
        m_bus.send(
            QDBusMessage::createMethodCall(kName, m_path.path(), kSessionInterface, QStringLiteral("Close")));
    }
    // Not copyable, so one Session object closes its path once.
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const QDBusObjectPath& path() const { return m_path; }

private:
    QDBusConnection m_bus;
    QDBusObjectPath m_path;
};

// Opens a "plain" session with an empty input; the reply's second argument is the session path,
// the first is the algorithm's output.
QCoro::Task<QDBusObjectPath> openSession(QDBusConnection bus) {
    const QVariantList arguments{QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))};
    const QDBusMessage reply = co_await call(bus, kServicePath, kServiceInterface, "OpenSession", arguments);
    co_return qvariant_cast<QDBusObjectPath>(reply.arguments().value(1));
}

// The items that have all of `attributes`, unlocked first: the locked ones are unlocked, with a prompt
// where the service asks for one.
QCoro::Task<Paths> findItems(QDBusConnection bus, Attributes attributes) {
    // SearchItems answers with two path lists: unlocked matches first, locked ones second.
    const QVariantList search{QVariant::fromValue(attributes)};
    const QDBusMessage reply = co_await call(bus, kServicePath, kServiceInterface, "SearchItems", search);
    Paths items = qdbus_cast<Paths>(reply.arguments().value(0));
    const Paths locked = qdbus_cast<Paths>(reply.arguments().value(1));
    if (locked.isEmpty())
        co_return items;
    const QVariantList unlockLocked{QVariant::fromValue(locked)};
    // Unlock returns the paths it unlocked at once plus a prompt path for the rest; both sets end
    // up in `items`.
    const QDBusMessage unlock = co_await call(bus, kServicePath, kServiceInterface, "Unlock", unlockLocked);
    items += qdbus_cast<Paths>(unlock.arguments().value(0));
    const QVariant prompted =
        co_await runPrompt(bus, qvariant_cast<QDBusObjectPath>(unlock.arguments().value(1)));
    // A valid result is the list of paths the prompt unlocked.
    if (prompted.isValid())
        items += qdbus_cast<Paths>(prompted);
    co_return items;
}

// Unlocks only the default alias; writeItem calls it when CreateItem reports the collection
// locked.
QCoro::Task<void> unlockDefaultCollection(QDBusConnection bus) {
    const QVariantList collection{QVariant::fromValue(Paths{QDBusObjectPath(kDefaultCollection)})};
    const QDBusMessage reply = co_await call(bus, kServicePath, kServiceInterface, "Unlock", collection);
    co_await runPrompt(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().value(1)));
}

// Creates a collection labelled "Login" under the alias "default", the second CreateCollection
// argument; the service may prompt first.
QCoro::Task<void> createDefaultCollection(QDBusConnection bus) {
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Collection.Label"), QStringLiteral("Login")}};
    const QVariantList arguments{properties, QStringLiteral("default")};
    const QDBusMessage reply =
        co_await call(bus, kServicePath, kServiceInterface, "CreateCollection", arguments);
    co_await runPrompt(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().value(1)));
}

// Returns nullopt when nothing matches; with several matches only the first path's secret is read.
QCoro::Task<std::optional<QString>> readItem(QDBusConnection bus, Attributes attributes) {
    const Paths items = co_await findItems(bus, attributes);
    if (items.isEmpty())
        co_return std::nullopt;
    // The session is opened only once an item is found, and closed when this coroutine returns.
    const Session session(bus, co_await openSession(bus));
    const QVariantList arguments{QVariant::fromValue(session.path())};
    const QDBusMessage reply =
        co_await call(bus, items.first().path(), kItemInterface, "GetSecret", arguments);
    // The secret bytes are read as UTF-8, the form write() stores them in.
    co_return QString::fromUtf8(qdbus_cast<Secret>(reply.arguments().value(0)).value);
}

// The final true argument of CreateItem replaces an item with the same attributes instead of
// adding a second one.
QCoro::Task<void> writeItem(QDBusConnection bus, QVariantMap properties, QByteArray value) {
    const Session session(bus, co_await openSession(bus));
    const Secret secret{session.path(), {}, value, QStringLiteral("text/plain")};
    const QVariantList arguments{properties, QVariant::fromValue(secret), true};
    // A locked keyring is unlocked, and a missing one made, once; then the item is stored again.
    for (int attempt = 0;; ++attempt) {
        // The error is copied out because co_await cannot appear in a catch handler; the unlock or
        // create awaits run after the handler ends.
        std::optional<CallError> failed;
        try {
            const QDBusMessage reply =
                co_await call(bus, kDefaultCollection, kCollectionInterface, "CreateItem", arguments);
            co_await runPrompt(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().value(1)));
            co_return;
        } catch (const CallError& error) {
            failed = error;
        }
        // A second failure, whatever its name, is thrown, so each write does at most one unlock or
        // create.
        if (attempt > 0)
            throw *failed;
        // GNOME Keyring answers UnknownMethod when the alias names no keyring (none made yet).
        if (failed->name == QLatin1String("org.freedesktop.Secret.Error.IsLocked"))
            co_await unlockDefaultCollection(bus);
        else if (failed->name == QLatin1String("org.freedesktop.Secret.Error.NoSuchObject") ||
                 failed->name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                 failed->name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod"))
            co_await createDefaultCollection(bus);
        else
            throw *failed;
    }
}

// Deletes every matching item one at a time; Delete returns only a prompt path, hence argument 0.
QCoro::Task<void> removeItems(QDBusConnection bus, Attributes attributes) {
    for (const QDBusObjectPath& item : co_await findItems(bus, attributes)) {
        const QDBusMessage reply = co_await call(bus, item.path(), kItemInterface, "Delete");
        co_await runPrompt(bus, qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)));
    }
}

// The static initializer runs the registration once, however many SecretService objects are made.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        qDBusRegisterMetaType<Paths>();
        return true;
    }();
    Q_UNUSED(registered);
}

// Runs `work`, giving any failed call as a SecretServiceError.
template <typename T> QCoro::Task<T> reported(QCoro::Task<T> work) {
    // Only CallError is converted; a SecretServiceError from runPrompt and any other exception
    // pass through unchanged.
    std::optional<CallError> failed;
    try {
        co_return co_await std::move(work);
    } catch (const CallError& error) {
        failed = error;
    }
    throw errorOf(*failed);
}

} // namespace

// Registering here makes the marshalling ready before any method sends a Secret, map or path list.
SecretService::SecretService(QDBusConnection bus, QString service)
    : m_bus(std::move(bus))
    , m_service(std::move(service)) {
    registerTypes();
}

// Asks the bus itself, not the service, so the check starts nothing and shows no prompt; failed
// replies count as false.
QCoro::Task<bool> SecretService::isAvailable() const {
    QDBusMessage owned = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owned.setArguments({kName});
    QDBusMessage activatable = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusMessage hasOwner = co_await m_bus.asyncCall(owned);
    if (hasOwner.type() == QDBusMessage::ReplyMessage && hasOwner.arguments().value(0).toBool())
        co_return true;
    // The activatable names are fetched only when no one owns the name.
    const QDBusMessage names = co_await m_bus.asyncCall(activatable);
    const bool startable = names.type() == QDBusMessage::ReplyMessage &&
                           names.arguments().value(0).toStringList().contains(kName);
    co_return startable;
}

QCoro::Task<std::optional<QString>> SecretService::read(QString key) const {
    // Same attributes as write() minus xdg:schema, so the search also finds matching items stored
    // without it.
    const Attributes attributes{{QStringLiteral("server"), m_service},
                                {QStringLiteral("user"), key},
                                {QStringLiteral("type"), QStringLiteral("plaintext")}};
    co_return co_await reported(readItem(m_bus, attributes));
}

QCoro::Task<void> SecretService::write(QString key, QString value) const {
    const Attributes attributes{{QStringLiteral("server"), m_service},
                                {QStringLiteral("user"), key},
                                {QStringLiteral("type"), QStringLiteral("plaintext")},
                                {QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")}};
    // The item's label is the service name; its attributes go in as a nested map property.
    const QVariantMap properties{
        {QStringLiteral("org.freedesktop.Secret.Item.Label"), m_service},
        {QStringLiteral("org.freedesktop.Secret.Item.Attributes"), QVariant::fromValue(attributes)}};
    co_await reported(writeItem(m_bus, properties, value.toUtf8()));
}

QCoro::Task<void> SecretService::remove(QString key) const {
    // Without "type", this matches every item of this service and key, whatever its type.
    const Attributes attributes{{QStringLiteral("server"), m_service}, {QStringLiteral("user"), key}};
    co_await reported(removeItems(m_bus, attributes));
}

} // namespace vorlin::host

#include "secret_service.moc"
