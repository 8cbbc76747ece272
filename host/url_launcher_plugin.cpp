/*
 * Checks links and files before handing them to the desktop's opener: http and https links need a
 * host, mailto and tel links need a path, and files must be held by OpenedFiles. All three entry
 * points then go through runOpener. runOpener prefers xdg-open and falls back to QDesktopServices
 * when that program is absent, waiting up to m_openerWait for xdg-open's verdict.
 */
#include "url_launcher_plugin.h"

#include <platform/opened_files.h>

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDebug>
#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <memory>

namespace vorlin::host {

// shared_from_this needs the plug-in to be owned by a std::shared_ptr when this runs; otherwise it
// throws std::bad_weak_ptr.
void UrlLauncherPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setLinkOpener(shared_from_this());
    platform.recordRegistration(name());
}

bool UrlLauncherPlugin::isOpenable(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme();
    // A web link without a host, such as "https:page", is refused here.
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    // "mailto:" with nothing after it is refused because its path is empty; every other scheme,
    // file: included, returns false.
    return (scheme == u"mailto" || scheme == u"tel") && !url.path().isEmpty();
}

QCoro::Task<bool> UrlLauncherPlugin::openUrl(QUrl url) {
    if (!isOpenable(url)) {
        qWarning().noquote() << "Refused to open a link with the scheme" << url.scheme();
        co_return false;
    }
    // The fully encoded text goes to xdg-open as a single argument, so spaces and non-ASCII
    // characters reach it percent-encoded; the QUrl is kept for the QDesktopServices fallback.
    co_return co_await runOpener(url.toString(QUrl::FullyEncoded), url, QStringLiteral("the link"));
}

QCoro::Task<bool> UrlLauncherPlugin::openFile(QString path) {
    // Only paths registered with OpenedFiles are opened; the refusal is logged without naming the
    // path.
    if (!kit::platform::OpenedFiles::holds(path)) {
        qWarning().noquote() << "Refused to open a file the program did not download";
        co_return false;
    }
    // xdg-open receives the plain path; the file: URL is built only for the fallback, which does
    // not pass through isOpenable.
    co_return co_await runOpener(path, QUrl::fromLocalFile(path), QStringLiteral("the file"));
}

QCoro::Task<bool> UrlLauncherPlugin::openSignInUrl(QUrl url) {
    if (!isOpenable(url)) {
        qWarning().noquote() << "Refused to open a link with the scheme" << url.scheme();
        co_return false;
    }
    // Same checks and route as openUrl; only the wording in the log differs.
    co_return co_await runOpener(url.toString(QUrl::FullyEncoded), url,
                                 QStringLiteral("the browser for sign-in"));
}

QCoro::Task<bool> UrlLauncherPlugin::runOpener(QString target, QUrl url, QString what) {
    // findExecutable searches PATH. An empty result means xdg-open is not there, and
    // QDesktopServices::openUrl's own bool becomes the answer.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        co_return QDesktopServices::openUrl(url);
    // Held in a unique_ptr so that each early return destroys the process object; it is released
    // only when the opener outlives the wait.
    auto process = std::make_unique<QProcess>();
    process->setProgram(opener);
    process->setArguments({target});
    // Standard input comes from the null device, so the child never waits on terminal input; its
    // output is forwarded to this process's channels.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(QIODevice::ReadOnly);
    // A binary that cannot be executed fails here, and the unique_ptr then destroys the QProcess.
    if (!co_await qCoro(process.get()).waitForStarted()) {
        qWarning().noquote() << "xdg-open could not be started for" << what << "-" << process->errorString();
        co_return false;
    }
    // When xdg-open ends within the wait, only a normal exit with code 0 counts as opened; exit
    // code 2 or a crash returns false.
    if (co_await qCoro(process.get()).waitForFinished(m_openerWait)) {
        const bool opened = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
        if (!opened)
            qWarning().noquote() << "xdg-open could not open" << what << "- exit code" << process->exitCode();
        co_return opened;
    }
    // Left to run on, as long as the application does.
    QProcess* running = process.release();
    // Parented to the application object, so it is deleted when the application goes at the
    // latest; the finished connection frees it as soon as it ends.
    running->setParent(QCoreApplication::instance());
    QObject::connect(running, &QProcess::finished, running, &QObject::deleteLater);
    // It may have ended between the timed-out wait and the connect, after finished was already
    // emitted, so it is freed here instead.
    if (running->state() == QProcess::NotRunning)
        running->deleteLater();
    co_return true;
}

} // namespace vorlin::host
