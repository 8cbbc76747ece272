// vorlin-local-backend: the local stand-in for the hosted backend (auth, REST tables, storage) over
// PostgreSQL. Started by scripts/local-backend.
#include "catalog.h"
#include "context.h"
#include "database.h"
#include "jwt.h"
#include "mailer.h"
#include "server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QSaveFile>
#include <QSqlDriver>
#include <QTextStream>
#include <QtDebug>

#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>

using namespace local_backend;

namespace {

// Fixed claim times rather than the clock, so the anon and service keys carry no claim that
// changes from one start to the next for the same secret, and clients can keep them across
// restarts.
constexpr qint64 kKeyIssuedAt = 1735689600;                // 2025-01-01
constexpr qint64 kKeyExpiresAt = kKeyIssuedAt + 315360000; // ten years later

// Builds a long-lived API key: a token signed with the JWT secret whose role claim is the given
// role; main asks for "anon" and "service_role".
QByteArray apiKey(const QByteArray& secret, const char* role) {
    return jwt::sign(QJsonObject{{"iss", "supabase"},
                                 {"ref", "vorlin-local"},
                                 {"role", role},
                                 {"iat", kKeyIssuedAt},
                                 {"exp", kKeyExpiresAt}},
                     secret);
}

// Opaque, and the same for as long as the secret is.
QByteArray publishableKey(const QByteArray& secret) {
    // An HMAC-SHA256 of the fixed word "publishable", keyed by the secret, gives 32 bytes, which
    // base64url without padding turns into 43 characters.
    QByteArray body = QMessageAuthenticationCode::hash("publishable", secret, QCryptographicHash::Sha256)
                          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // Base64url can yield '-' and '_'; dropping every non-alphanumeric character leaves only
    // letters and digits, at most 43 of them.
    body.removeIf([](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    // At most 30 of the kept characters follow the prefix; if many were dropped the key is
    // shorter, but it still depends only on the secret.
    return "sb_publishable_" + body.left(30);
}

// Writes the URL, the three keys, the JWT secret and the mail folder as KEY=value lines; returns
// false when the file cannot be opened or committed, and main then exits.
bool writeEnvFile(const QString& path, const Context& context) {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a reader
    // never sees half an env file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Owner-only read and write, since the file holds the JWT secret and the service key.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QTextStream out(&file);
    out << "VORLIN_BACKEND_URL=" << context.baseUrl << '\n'
        << "VORLIN_BACKEND_ANON_KEY=" << context.anonKey << '\n'
        << "VORLIN_BACKEND_SERVICE_KEY=" << context.serviceKey << '\n'
        << "VORLIN_BACKEND_PUBLISHABLE_KEY=" << context.publishableKey << '\n'
        << "VORLIN_BACKEND_JWT_SECRET=" << context.settings.jwtSecret << '\n'
        << "VORLIN_BACKEND_MAIL_DIR=" << context.settings.mailDir << '\n';
    // The stream buffers its text; flushing before commit puts every line into the file that
    // commit installs.
    out.flush();
    return file.commit();
}

// Each connection may hold its socket twice (one to read, one to send), a file of its body and a file it
// sends; the soft limit goes up to what that needs (at most the hard limit), so the cap on connections
// is reached before the descriptors run out.
void raiseDescriptorLimit(int maxConnections) {
    // Reads both the soft and the hard limit; if that fails the limit is left as it is.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    // Example: 128 connections want 128 * 4 + 64 = 576 descriptors; a soft limit already at 576 or
    // more is left unchanged.
    const rlim_t wanted = rlim_t(maxConnections) * 4 + 64;
    if (limit.rlim_cur >= wanted)
        return;
    // The soft limit may not exceed the hard one: with a hard limit of 512 it becomes 512 and the
    // warning below is logged, as it is when setrlimit fails.
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < wanted)
        qWarning() << "the descriptor limit is below what" << maxConnections << "connections need";
}

// Prints the message to stderr under the program name and returns exit status 1, so main can end
// with return fail(...).
int fail(const QString& message) {
    std::fprintf(stderr, "vorlin-local-backend: %s\n", qPrintable(message));
    return 1;
}

} // namespace

// Parses and checks most options, derives the keys from the secret, connects and loads the schema,
// checks the connection limits, starts listening and only then publishes the URL; any invalid
// option or failed step ends the process with status 1 through fail.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vorlin-local-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local stand-in for the hosted backend"));
    parser.addHelpOption();
    // Port 0 lets the system choose; the port actually bound is what start returns, and that is
    // the one the URL and the env file carry.
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("Port on 127.0.0.1 (0: any free one)."), QStringLiteral("n"),
                                  QStringLiteral("0"));
    const QCommandLineOption dbHost(QStringLiteral("db-host"),
                                    QStringLiteral("PostgreSQL host or socket folder."),
                                    QStringLiteral("host"));
    const QCommandLineOption dbPort(QStringLiteral("db-port"), QStringLiteral("PostgreSQL port."),
                                    QStringLiteral("n"), QStringLiteral("5432"));
    const QCommandLineOption dbName(QStringLiteral("db-name"), QStringLiteral("Database name."),
                                    QStringLiteral("name"), QStringLiteral("postgres"));
    const QCommandLineOption dbUser(QStringLiteral("db-user"), QStringLiteral("Login role."),
                                    QStringLiteral("role"), QStringLiteral("authenticator"));
    // No default: this option, --data-dir and --mail-dir are checked as required below.
    const QCommandLineOption secretFile(
        QStringLiteral("jwt-secret-file"),
        QStringLiteral("File holding the JWT signing secret (at least 32 bytes)."), QStringLiteral("path"));
    const QCommandLineOption expiry(QStringLiteral("jwt-expiry"),
                                    QStringLiteral("Access token lifetime in seconds."),
                                    QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
                                     QStringLiteral("Folder of the stored objects."), QStringLiteral("path"));
    const QCommandLineOption mailDir(QStringLiteral("mail-dir"), QStringLiteral("Folder for outgoing mail."),
                                     QStringLiteral("path"));
    const QCommandLineOption envFile(
        QStringLiteral("env-file"),
        QStringLiteral("File to write URL, keys and folders into once listening."), QStringLiteral("path"));
    const QCommandLineOption autoconfirm(
        QStringLiteral("mailer-autoconfirm"),
        QStringLiteral("Sign-ups need no e-mail confirmation (true or false)."), QStringLiteral("bool"),
        QStringLiteral("true"));
    // Repeatable: parser.values collects each occurrence, and when none is given the single
    // default below applies.
    const QCommandLineOption allowedRedirect(QStringLiteral("allowed-redirect"),
                                             QStringLiteral("A redirect URL that auth may send browsers to "
                                                            "(repeatable; default vorlin://login-callback)."),
                                             QStringLiteral("url"));
    // Its default depends on the port actually bound, so siteUrl is set only after the server
    // starts.
    const QCommandLineOption siteUrl(QStringLiteral("site-url"),
                                     QStringLiteral("Where browsers go when a redirect URL is not allowed "
                                                    "(default: this server)."),
                                     QStringLiteral("url"));
    const QCommandLineOption idleTimeout(
        QStringLiteral("idle-timeout"),
        QStringLiteral("Seconds without a byte after which a connection is closed."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption maxConnections(
        QStringLiteral("max-connections"), QStringLiteral("Connections open at once; more are answered 503."),
        QStringLiteral("n"), QStringLiteral("128"));
    const QCommandLineOption passwordFailures(
        QStringLiteral("password-failure-limit"),
        QStringLiteral("Failed password sign-ins of one address within the window, past which each "
                       "further sign-in of it waits, one at a time."),
        QStringLiteral("n"), QStringLiteral("30"));
    const QCommandLineOption passwordWindow(
        QStringLiteral("password-failure-window"),
        QStringLiteral("Seconds for which a failed password sign-in counts."), QStringLiteral("seconds"),
        QStringLiteral("300"));
    const QCommandLineOption passwordDelay(
        QStringLiteral("password-failure-delay"),
        QStringLiteral("Seconds the first sign-in past the limit waits; each failure more doubles it."),
        QStringLiteral("seconds"), QStringLiteral("1"));
    const QCommandLineOption passwordMaxDelay(
        QStringLiteral("password-failure-max-delay"),
        QStringLiteral("The longest wait of a sign-in past the limit, in seconds."),
        QStringLiteral("seconds"), QStringLiteral("30"));
    const QCommandLineOption flowExpiry(
        QStringLiteral("flow-state-expiry"),
        QStringLiteral("Seconds a PKCE flow (sign-up, recovery, browser sign-in) lasts from its start."),
        QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption linkLifetime(QStringLiteral("mail-link-lifetime"),
                                          QStringLiteral("Seconds a mailed link holds."),
                                          QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption mailInterval(
        QStringLiteral("mail-interval"),
        QStringLiteral("Seconds before another confirmation or reset mail may go to the same address."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption smsInterval(
        QStringLiteral("sms-interval"),
        QStringLiteral("Seconds before another code by SMS may go to the same account."),
        QStringLiteral("seconds"), QStringLiteral("60"));
    const QCommandLineOption mailsPerHour(QStringLiteral("mail-hourly-limit"),
                                          QStringLiteral("Mails per hour for everyone together (0: no cap)."),
                                          QStringLiteral("n"), QStringLiteral("0"));
    parser.addOptions({port,           dbHost,        dbPort,           dbName,
                       dbUser,         secretFile,    expiry,           dataDir,
                       mailDir,        envFile,       autoconfirm,      allowedRedirect,
                       siteUrl,        idleTimeout,   maxConnections,   passwordFailures,
                       passwordWindow, passwordDelay, passwordMaxDelay, flowExpiry,
                       linkLifetime,   mailInterval,  mailsPerHour});
    const QCommandLineOption maxRows(QStringLiteral("max-rows"),
                                     QStringLiteral("The most rows one read answers."), QStringLiteral("n"),
                                     QStringLiteral("1000"));
    const QCommandLineOption fileSizeLimit(
        QStringLiteral("file-size-limit"),
        QStringLiteral("Largest object an upload may store, in bytes (a bucket's own limit may be lower)."),
        QStringLiteral("bytes"), QStringLiteral("52428800"));
    const QCommandLineOption statementTimeout(
        QStringLiteral("statement-timeout"),
        QStringLiteral("Milliseconds a REST statement of a signed-in user may run."), QStringLiteral("ms"),
        QStringLiteral("8000"));
    const QCommandLineOption anonStatementTimeout(
        QStringLiteral("anon-statement-timeout"),
        QStringLiteral("Milliseconds an anonymous REST statement may run."), QStringLiteral("ms"),
        QStringLiteral("3000"));
    parser.addOptions({fileSizeLimit, statementTimeout, anonStatementTimeout, maxRows, smsInterval});
    // process prints help and exits for --help, and exits with an error on an unknown option or a
    // missing value, before any check below runs.
    parser.process(app);

    Context context;
    Settings& s = context.settings;
    bool ok = false;
    // toUShort fails for anything that is not a number from 0 to 65535, so 70000 is rejected.
    s.port = parser.value(port).toUShort(&ok);
    if (!ok)
        return fail(QStringLiteral("--port must be a port number"));
    s.db = {parser.value(dbHost), parser.value(dbPort).toInt(), parser.value(dbName), parser.value(dbUser)};
    // Access tokens must live at least one whole second.
    s.jwtExpiry = parser.value(expiry).toLongLong(&ok);
    if (!ok || s.jwtExpiry < 1)
        return fail(QStringLiteral("--jwt-expiry must be a positive number of seconds"));
    // Checked before the secret file is opened, so a missing option is reported ahead of any file
    // error.
    if (!parser.isSet(secretFile) || !parser.isSet(dataDir) || !parser.isSet(mailDir))
        return fail(QStringLiteral("--jwt-secret-file, --data-dir and --mail-dir are required"));
    QFile secret(parser.value(secretFile));
    if (!secret.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the JWT secret file"));
    // At most 4096 bytes are read and then trimmed, so a trailing newline in the file is not part
    // of the secret; the 32-byte minimum applies after trimming.
    s.jwtSecret = secret.read(4096).trimmed();
    if (s.jwtSecret.size() < 32)
        return fail(QStringLiteral("the JWT secret must hold at least 32 bytes"));
    // Made absolute first because canonicalFilePath only works once the folder exists; after
    // mkpath the data folder is made canonical, resolving symbolic links and dot segments.
    s.dataDir = QFileInfo(parser.value(dataDir)).absoluteFilePath();
    s.mailDir = QFileInfo(parser.value(mailDir)).absoluteFilePath();
    // mkpath creates missing parents and also succeeds when the folder already exists.
    if (!QDir().mkpath(s.dataDir) || !QDir().mkpath(s.mailDir))
        return fail(QStringLiteral("cannot create the data or mail folder"));
    s.dataDir = QFileInfo(s.dataDir).canonicalFilePath();
    s.envFile = parser.value(envFile);
    // Compared in lower case, so TRUE and False are accepted; any other word is an error rather
    // than a fallback to the default.
    const QString confirm = parser.value(autoconfirm).toLower();
    if (confirm != u"true" && confirm != u"false")
        return fail(QStringLiteral("--mailer-autoconfirm must be true or false"));
    s.mailerAutoconfirm = confirm == u"true";
    // The choice is kept both in the settings and on the context itself.
    context.mailerAutoconfirm = s.mailerAutoconfirm;
    s.allowedRedirects = parser.values(allowedRedirect);
    if (s.allowedRedirects.isEmpty())
        s.allowedRedirects = {QStringLiteral("vorlin://login-callback")};
    s.passwordFailureLimit = parser.value(passwordFailures).toInt(&ok);
    if (!ok || s.passwordFailureLimit < 1)
        return fail(QStringLiteral("--password-failure-limit must be a positive number"));
    // Fractional seconds are allowed; !(x > 0) also rejects NaN, which fails every comparison.
    // Example: 2.5 becomes 2500 ms.
    const double windowSeconds = parser.value(passwordWindow).toDouble(&ok);
    if (!ok || !(windowSeconds > 0) || windowSeconds > 86400)
        return fail(QStringLiteral("--password-failure-window must be a number of seconds up to 86400"));
    s.passwordFailureWindowMs = qint64(windowSeconds * 1000);
    // a number of seconds from 0 up to `most`, or nullopt
    const auto seconds = [&](const QCommandLineOption& option, double most) -> std::optional<double> {
        bool valid = false;
        const double value = parser.value(option).toDouble(&valid);
        // Unlike the window, zero is allowed here; !(value >= 0) turns away NaN as well as
        // negatives.
        if (!valid || !(value >= 0) || value > most)
            return std::nullopt;
        return value;
    };
    const std::optional<double> delay = seconds(passwordDelay, 30);
    const std::optional<double> maxDelay = seconds(passwordMaxDelay, 300);
    // Example: a delay of 5 with the default maximum of 30 passes; 40 fails its own cap of 30, and
    // 20 with a maximum of 10 fails the ordering.
    if (!delay || !maxDelay || *delay > *maxDelay)
        return fail(QStringLiteral("--password-failure-delay and --password-failure-max-delay must be "
                                   "seconds, the first at most 30 and at most the second"));
    s.passwordFailureDelayMs = qint64(*delay * 1000);
    s.passwordFailureMaxDelayMs = qint64(*maxDelay * 1000);
    const std::optional<double> flowSeconds = seconds(flowExpiry, 86400);
    const std::optional<double> linkSeconds = seconds(linkLifetime, 30 * 86400);
    const std::optional<double> intervalSeconds = seconds(mailInterval, 86400);
    if (!flowSeconds || !linkSeconds || !intervalSeconds)
        return fail(QStringLiteral("--flow-state-expiry, --mail-link-lifetime and --mail-interval must be "
                                   "numbers of seconds (up to a day, 30 days and a day)"));
    // The casts drop any fraction, so a flow expiry of 1.9 seconds becomes 1.
    s.flowStateExpirySeconds = qint64(*flowSeconds);
    s.mailLinkLifetimeSeconds = qint64(*linkSeconds);
    // The mail interval goes onto the context rather than into the settings, as the SMS interval
    // does below.
    context.confirmationResendSeconds = qint64(*intervalSeconds);
    const std::optional<double> smsSeconds = seconds(smsInterval, 86400);
    if (!smsSeconds)
        return fail(QStringLiteral("--sms-interval must be a number of seconds up to a day"));
    context.smsIntervalSeconds = qint64(*smsSeconds);
    // Zero is valid and means no hourly cap; only negatives and non-numbers fail.
    s.mailsPerHour = parser.value(mailsPerHour).toInt(&ok);
    if (!ok || s.mailsPerHour < 0)
        return fail(QStringLiteral("--mail-hourly-limit must be a number, 0 for no cap"));
    s.fileSizeLimit = parser.value(fileSizeLimit).toLongLong(&ok);
    // The cap is 5 * 1024 * 1024 * 1024 = 5368709120 bytes, computed in long long so it does not
    // overflow int.
    if (!ok || s.fileSizeLimit < 1 || s.fileSizeLimit > 5LL * 1024 * 1024 * 1024)
        return fail(QStringLiteral("--file-size-limit must be a number of bytes up to 5 GB"));
    s.statementTimeoutMs = parser.value(statementTimeout).toInt(&ok);
    if (!ok || s.statementTimeoutMs < 1)
        return fail(QStringLiteral("--statement-timeout must be a positive number of milliseconds"));
    s.anonStatementTimeoutMs = parser.value(anonStatementTimeout).toInt(&ok);
    if (!ok || s.anonStatementTimeoutMs < 1)
        return fail(QStringLiteral("--anon-statement-timeout must be a positive number of milliseconds"));
    s.maxRows = parser.value(maxRows).toLongLong(&ok);
    if (!ok || s.maxRows < 1)
        return fail(QStringLiteral("--max-rows must be a positive number"));
    // The keys are derived only after every setting above has passed, and before connecting, so
    // they never depend on the database.
    context.anonKey = apiKey(s.jwtSecret, "anon");
    context.serviceKey = apiKey(s.jwtSecret, "service_role");
    context.publishableKey = publishableKey(s.jwtSecret);

    // db lives on main's stack until exec returns; the context keeps a raw pointer to it, and the
    // notification handler below captures it by reference.
    Database db(s.db);
    QString error;
    if (!db.open(&error))
        return fail(QStringLiteral("cannot connect to PostgreSQL: ") + error);
    context.db = &db;
    try {
        // The schema must load once before the server starts; a database error here ends the
        // process.
        context.catalog.load(db);
    } catch (const DbException& e) {
        return fail(QStringLiteral("cannot read the schema: ") + e.error().message);
    }
    // migrations announce schema changes the way the hosted REST service expects
    db.connection().driver()->subscribeToNotification(QStringLiteral("pgrst"));
    // Every notification the driver emits reaches this handler, so names other than pgrst are
    // ignored; a failed reload is only logged and the server keeps running.
    QObject::connect(db.connection().driver(), &QSqlDriver::notification, &app, [&](const QString& name) {
        if (name != u"pgrst")
            return;
        try {
            context.catalog.load(db);
            qInfo() << "schema reloaded";
        } catch (const DbException& e) {
            qWarning().noquote() << "schema reload failed:" << e.error().message;
        }
    });

    ConnectionLimits limits;
    const double idleSeconds = parser.value(idleTimeout).toDouble(&ok);
    // Capping at 3600 seconds keeps the product of 3600 and 1000 well inside int; !(x > 0) also
    // rejects NaN.
    if (!ok || !(idleSeconds > 0) || idleSeconds > 3600)
        return fail(QStringLiteral("--idle-timeout must be a number of seconds up to 3600"));
    limits.idleTimeoutMs = int(idleSeconds * 1000);
    limits.maxConnections = parser.value(maxConnections).toInt(&ok);
    if (!ok || limits.maxConnections < 1)
        return fail(QStringLiteral("--max-connections must be a positive number"));
    // Incoming bodies are spooled in a subfolder of the canonical data folder, created here if
    // missing.
    limits.spoolDir = s.dataDir + QStringLiteral("/incoming");
    if (!QDir().mkpath(limits.spoolDir))
        return fail(QStringLiteral("cannot create the folder for incoming bodies"));
    // Raised before the server starts so the limit is in place for the first connection; a
    // shortfall only warns.
    raiseDescriptorLimit(limits.maxConnections);

    Mailer mailer(s.mailDir);
    Server server(context, mailer);
    // start returns the bound port, or 0 when listening failed; with --port 0 it is the port the
    // system chose.
    const quint16 listening = server.start(s.port, limits);
    if (listening == 0)
        return fail(QStringLiteral("cannot listen"));
    // The URL always names the loopback address and the port actually bound, never the requested
    // 0.
    context.baseUrl = QStringLiteral("http://127.0.0.1:%1").arg(listening);
    // Requests are handled only once exec runs the event loop, so setting siteUrl after start is
    // still in time.
    s.siteUrl = parser.isSet(siteUrl) ? parser.value(siteUrl) : context.baseUrl;

    // Written only once listening, so whoever waits for the file finds a live URL; without
    // --env-file nothing is written.
    if (!s.envFile.isEmpty() && !writeEnvFile(s.envFile, context))
        return fail(QStringLiteral("cannot write the env file"));
    // Stdout carries the URL and the two public keys only; the service key and the JWT secret go
    // only to the env file.
    std::printf("VORLIN_BACKEND_URL=%s\nVORLIN_BACKEND_ANON_KEY=%s\nVORLIN_BACKEND_PUBLISHABLE_KEY=%s\n",
                qPrintable(context.baseUrl), context.anonKey.constData(), context.publishableKey.constData());
    // Flushed because stdout is block-buffered when piped, and a reading process needs these lines
    // before the event loop takes over.
    std::fflush(stdout);
    // Runs until the application quits; its return value becomes the exit status.
    return QCoreApplication::exec();
}
