/*
 * Helpers that drive the resume screens through the application fixture. They store resume rows,
 * send the router to the list or the editor, and block until that screen's stacked widget shows a
 * page other than its loading one. They also read the texts the list's model holds, push routes
 * without awaiting them, and grab the window to a PNG. The navigation helpers throw
 * std::runtime_error when the screen never leaves loading.
 */
#include "resume_screen_helpers.h"

#include "screens/resume_builder/resume_edit_screen.h"
#include "screens/resume_builder/resumes_list_screen.h"

#include <widget_helpers.h>

#include <async/async.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QStackedWidget>

#include <stdexcept>

using vorlin::ResumeEditScreen;
using vorlin::ResumesListScreen;

QJsonObject insertResume(AppFixture& app, QJsonObject values) {
    // Defaults fill only what the caller left out: {"title": "CV"} is stored with content "#
    // Resume".
    if (!values.contains(QStringLiteral("title")))
        values.insert(QStringLiteral("title"), QStringLiteral("Resume"));
    if (!values.contains(QStringLiteral("content")))
        values.insert(QStringLiteral("content"), QStringLiteral("# Resume"));
    return app.insertRow(QStringLiteral("resumes"), values);
}

QString shownPage(const QWidget* screen, const QString& stackName) {
    const auto* stack = screen ? screen->findChild<QStackedWidget*>(stackName) : nullptr;
    // A null screen, a missing stack or an empty stack all give an empty name, which waitForPage
    // counts as not yet loaded.
    return stack && stack->currentWidget() ? stack->currentWidget()->objectName() : QString();
}

namespace {

template <class T> T* waitForPage(AppFixture& app, const QString& body, const QString& loading) {
    T* screen = nullptr;
    if (!waitFor([&] {
            // The current page is fetched again on each poll, because navigation may replace it
            // between polls.
            screen = qobject_cast<T*>(app.currentPage());
            const QString page = shownPage(screen, body);
            return !page.isEmpty() && page != loading;
        }))
        throw std::runtime_error("the screen did not load");
    return screen;
}

QStringList column(const ResumesListScreen* screen, int role) {
    QStringList out;
    const auto* list = screen->findChild<QListView*>(QStringLiteral("resumesList"));
    // A missing list, or one not visible in its window, gives no rows, so a list behind another
    // page of the stack is not read.
    if (!list || !list->isVisibleTo(screen->window()))
        return out;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        out << list->model()->index(row, 0).data(role).toString();
    return out;
}

} // namespace

ResumesListScreen* openResumes(AppFixture& app) {
    app.router()->go(QStringLiteral("/resumes"));
    return waitForPage<ResumesListScreen>(app, QStringLiteral("resumesBody"),
                                          QStringLiteral("resumesLoading"));
}

QStringList shownTitles(const ResumesListScreen* screen) {
    return column(screen, Qt::DisplayRole);
}

QStringList shownSubtitles(const ResumesListScreen* screen) {
    return column(screen, Qt::UserRole + 2);
}

ResumeEditScreen* openEditor(AppFixture& app, const QString& id) {
    app.router()->go(QStringLiteral("/resumes/") + id);
    return waitForPage<ResumeEditScreen>(app, QStringLiteral("resumeEditBody"),
                                         QStringLiteral("resumeEditLoading"));
}

void pushLocation(AppFixture& app, const QString& location) {
    // The push runs detached, so this returns before it completes and callers must wait for the
    // new page themselves.
    kit::async::runDetached(
        [router = app.router(), location]() -> QCoro::Task<void> { co_await router->push(location); },
        QStringLiteral("Pushing ") + location);
}

bool saveShot(QWidget* window, const QString& name) {
    // Pending events are handled first so the grab shows the latest state.
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    if (shot.isNull())
        return false;
    const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
    // With no directory set, a successful grab counts as success and nothing is written.
    if (dir.isEmpty())
        return true;
    QDir().mkpath(dir);
    return shot.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}
