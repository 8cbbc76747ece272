/*
 * Checks an update feed on a schedule or on request and shows the result in a message box. A
 * single-shot timer fires startScheduledCheck, and checkForUpdates starts a user check; both run
 * check detached. check calls fetchAndCompare to download and parse the feed, then records the
 * check time, rearms the timer and shows the outcome. setScheduledCheckInterval reads the recorded
 * time to decide whether to check now or when the interval runs out.
 */
#include "auto_updater_plugin.h"

#include <async/async.h>

#include <net/failure_words.h>
#include <net/http.h>

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>

#include <limits>

namespace vorlin::host {

using kit::platform::PlatformException;

namespace {
// A download that passes 4 MiB is aborted while it is still in progress.
constexpr qint64 maxFeedBytes = 4 * 1024 * 1024;
constexpr std::chrono::milliseconds transferTimeout{30000};
const QString lastCheckKey = QStringLiteral("lastCheckTime");
} // namespace

// An empty settingsFile selects the per-user INI file under the organisation and application names
// given here.
AutoUpdaterPlugin::AutoUpdaterPlugin(QWidget* dialogParent, const QString& settingsFile)
    : m_dialogParent(dialogParent)
    , m_network(new kit::net::Client(this))
    , m_settings(settingsFile.isEmpty()
                     ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                                   QStringLiteral("Vorlin"), QStringLiteral("Updates"))
                     : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat)) {
    m_timer.setObjectName(QStringLiteral("scheduledUpdateCheck"));
    // Single-shot because check rearms it after each check, so the interval is measured from the
    // moment a check ended.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &AutoUpdaterPlugin::startScheduledCheck);
}

AutoUpdaterPlugin::~AutoUpdaterPlugin() = default;

std::optional<QDateTime> AutoUpdaterPlugin::lastCheckTime() const {
    // A missing or unparsable value gives an invalid QDateTime, and so nullopt.
    const QDateTime time =
        QDateTime::fromString(m_settings->value(lastCheckKey).toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        return std::nullopt;
    return time;
}

void AutoUpdaterPlugin::startScheduledCheck() {
    kit::async::runDetached(
        [this, alive = QPointer<AutoUpdaterPlugin>(this)]() -> QCoro::Task<void> {
            if (alive)
                co_await check(CheckKind::Scheduled);
        },
        QStringLiteral("Scheduled update check"));
}

void AutoUpdaterPlugin::registerWith(kit::platform::Platform& platform) {
    m_platform = &platform;
    platform.setUpdater(shared_from_this());
    platform.recordRegistration(name());
}

QCoro::Task<void> AutoUpdaterPlugin::setFeedUrl(QUrl url) {
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty())
        throw PlatformException("The update feed must be an http or https address.");
    m_feedUrl = url;
    co_return;
}

QCoro::Task<void> AutoUpdaterPlugin::setScheduledCheckInterval(int seconds) {
    // The upper bound keeps seconds * 1000 within int for QTimer::start; INT_MAX / 1000 is 2147483
    // seconds.
    if (seconds <= 0 || seconds > std::numeric_limits<int>::max() / 1000)
        throw PlatformException("The update check interval is out of range.");
    m_intervalSeconds = seconds;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::optional<QDateTime> last = lastCheckTime();
    if (!last) {
        // With no recorded check, the current time is stored, so the first check comes one full
        // interval later.
        m_settings->setValue(lastCheckKey, now.toString(Qt::ISODateWithMs));
        m_settings->sync();
        m_timer.start(seconds * 1000);
        co_return;
    }
    const qint64 sinceLast = last->msecsTo(now);
    // A negative difference means the clock went back past the last check. Otherwise the timer
    // gets the remainder: a 3600 s interval with 1000 s elapsed waits 2,600,000 ms.
    if (sinceLast < 0 || sinceLast >= qint64(seconds) * 1000) {
        m_timer.stop();
        startScheduledCheck();
    } else {
        m_timer.start(int(qint64(seconds) * 1000 - sinceLast));
    }
    co_return;
}

QCoro::Task<void> AutoUpdaterPlugin::checkForUpdates() {
    // Fails at once when no feed is set, instead of showing a failed check later.
    if (m_feedUrl.isEmpty())
        throw PlatformException("No update feed is set.");
    kit::async::runDetached(
        [this, alive = QPointer<AutoUpdaterPlugin>(this)]() -> QCoro::Task<void> {
            if (alive)
                co_await check(CheckKind::User);
        },
        QStringLiteral("Update check"));
    co_return;
}

QCoro::Task<AutoUpdaterPlugin::Outcome> AutoUpdaterPlugin::check(CheckKind kind) {
    kit::async::Mounted<AutoUpdaterPlugin> mounted(this);
    Outcome outcome = co_await fetchAndCompare();
    // The plugin may have been destroyed during the await; in that case no member is touched.
    if (!mounted)
        co_return outcome;
    // The time is recorded and the timer rearmed even after a failed check, so a failing feed is
    // tried again only after a full interval.
    m_settings->setValue(lastCheckKey, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    m_settings->sync();
    if (m_intervalSeconds > 0)
        m_timer.start(m_intervalSeconds * 1000);
    if (outcome.kind == Outcome::Failed)
        qWarning().noquote() << "Update check failed:" << outcome.problem;
    if (kind == CheckKind::User || outcome.kind == Outcome::UpdateAvailable)
        show(outcome);
    co_return outcome;
}

QCoro::Task<AutoUpdaterPlugin::Outcome> AutoUpdaterPlugin::fetchAndCompare() {
    if (m_feedUrl.isEmpty())
        co_return Outcome{Outcome::Failed, std::nullopt, QStringLiteral("No update feed is set.")};
    const QString current = QCoreApplication::applicationVersion();

    kit::net::Request request;
    request.url = m_feedUrl;
    request.transferTimeout = transferTimeout;
    request.redirects = kit::net::Request::Redirects::FollowNoLessSafe;
    QPointer<kit::net::Reply> reply = m_network->send(request);
    // Schedules the reply's deletion on every exit from the coroutine, if the reply still exists.
    const auto cleanup = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });
    // Shared by the progress handler and this coroutine, so the coroutine can tell an abort for
    // size from any other failure.
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &kit::net::Reply::downloadProgress, reply, [r = reply.data(), tooLarge](qint64 received) {
        if (received > maxFeedBytes && !*tooLarge) {
            *tooLarge = true;
            r->abort();
        }
    });
    co_await kit::net::ReplyWait(reply, kit::net::ReplyWait::End);
    // The QPointer is null if the reply was destroyed during the wait.
    if (!reply)
        co_return Outcome{Outcome::Failed, std::nullopt, QStringLiteral("The update check was cancelled.")};
    if (*tooLarge)
        co_return Outcome{Outcome::Failed, std::nullopt, QStringLiteral("The update feed is too large.")};

    const int status = reply->status();
    if (reply->failure() != kit::net::Failure::None || status < 200 || status >= 300) {
        // A nonzero status names the HTTP code. Status 0 means no HTTP answer, so the transport
        // failure is put into words, using the reply's own error text for a missing module.
        const QString reason = status ? QStringLiteral("the server answered with HTTP status %1").arg(status)
                               : reply->failure() == kit::net::Failure::ModuleMissing
                                   ? reply->errorString()
                                   : kit::net::failureInWords(reply->failure());
        co_return Outcome{Outcome::Failed, std::nullopt,
                          QStringLiteral("The update feed could not be read: %1.").arg(reason)};
    }
    const QByteArray body = reply->readAll();

    std::vector<AppcastItem> items;
    try {
        items = parseAppcast(body);
    } catch (const PlatformException& e) {
        co_return Outcome{Outcome::Failed, std::nullopt, QString::fromUtf8(e.what())};
    }
    // A running version that does not parse would make every item look no newer and report up to
    // date, so it is reported as a failure instead.
    if (!compareVersions(current, current))
        co_return Outcome{Outcome::Failed, std::nullopt,
                          QStringLiteral("The running version \"%1\" cannot be compared.").arg(current)};
    if (auto update = newestUpdate(items, current))
        co_return Outcome{Outcome::UpdateAvailable, std::move(update), {}};
    co_return Outcome{Outcome::UpToDate, std::nullopt, {}};
}

void AutoUpdaterPlugin::show(const Outcome& outcome) {
    // Only one outcome box is open at a time; the QPointer is null once a closed box has deleted
    // itself.
    if (m_outcomeBox)
        m_outcomeBox->close();
    auto* box = new QMessageBox(m_dialogParent);
    m_outcomeBox = box;
    box->setObjectName(QStringLiteral("updateOutcome"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QStringLiteral("Software Update"));
    box->setTextFormat(Qt::PlainText);
    switch (outcome.kind) {
    case Outcome::UpToDate:
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("You're up to date."));
        box->addButton(QMessageBox::Ok);
        break;
    case Outcome::UpdateAvailable: {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("Version %1 is available.").arg(outcome.update->displayVersion));
        const QUrl page = outcome.update->page;
        if (!page.isEmpty()) {
            auto* open = box->addButton(QStringLiteral("Open Download Page"), QMessageBox::AcceptRole);
            open->setObjectName(QStringLiteral("openDownloadPage"));
            // m_platform is captured by value; it is null when registerWith was never called, and
            // then the failure is only logged.
            connect(open, &QPushButton::clicked, this, [this, page] {
                kit::async::runDetached(
                    [platform = m_platform, page]() -> QCoro::Task<void> {
                        if (!platform || !co_await platform->linkOpener().openUrl(page))
                            qWarning().noquote() << "The download page could not be opened.";
                    },
                    QStringLiteral("Opening the download page"));
            });
        }
        box->addButton(QStringLiteral("Later"), QMessageBox::RejectRole);
        break;
    }
    case Outcome::Failed:
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("The update check failed."));
        box->setInformativeText(outcome.problem);
        box->addButton(QMessageBox::Ok);
        break;
    }
    box->show();
}

} // namespace vorlin::host
