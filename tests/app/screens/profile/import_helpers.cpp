/*
 * Implements ImportFixture and a few readers for the resume import screen. On construction the
 * fixture saves the AI base-URL environment variable, points it at `ai`, and puts that object's
 * key into the fake keychain. The destructor puts the saved value back, or removes the variable.
 * open reaches the import route either directly or pushed above the profile screen. pick loads the
 * fake file picker before pressing the choose button. The free functions read entry rows, their
 * choices and the result rows in on-screen order through visibleNamed.
 */
#include "import_helpers.h"

#include "widget_helpers.h"
#include "widgets/load_failure.h"
#include "widgets/segmented_control.h"
#include "widgets/styled_text.h"

#include <async/async.h>
#include <routing/router.h>
#include <services/secure_settings.h>

#include <QAbstractButton>
#include <QJsonArray>

#include <stdexcept>

using namespace vorlin;

// m_previousUrl is initialised from the environment before the constructor body overwrites the
// variable, so the destructor can restore what was there.
ImportFixture::ImportFixture(const QString& tag, QSize windowSize)
    : app(tag, windowSize)
    , m_previousUrl(qgetenv("VORLIN_AI_BASE_URL")) {
    qputenv("VORLIN_AI_BASE_URL", ai.url().toUtf8());
    app.fakes().keychain->items.insert(SecureSettings::anthropicApiKeyItem, ai.apiKey);
}

ImportFixture::~ImportFixture() {
    // An empty saved value is treated as unset, so a variable that existed but was empty ends up
    // removed rather than set back to empty.
    if (m_previousUrl.isEmpty())
        qunsetenv("VORLIN_AI_BASE_URL");
    else
        qputenv("VORLIN_AI_BASE_URL", m_previousUrl);
}

ResumeImportScreen* ImportFixture::open(bool onProfile) {
    app.start(onProfile ? QStringLiteral("/profile") : QStringLiteral("/profile/import"));
    if (onProfile) {
        openProfile(app);
        // The push runs as a detached coroutine, so this call returns at once; the wait below is
        // what sees the import screen arrive. The string labels the detached task.
        kit::async::runDetached(
            [router = app.router()]() -> QCoro::Task<void> {
                co_await router->push(QStringLiteral("/profile/import"));
            },
            QStringLiteral("test: import pushed"));
    } else {
        app.router()->go(QStringLiteral("/profile/import"));
    }
    // waitFor reports whether its condition held; a false result means the screen never appeared,
    // and it becomes an exception.
    if (!waitFor([&] { return screen() != nullptr; }))
        throw std::runtime_error("the import screen did not open");
    return screen();
}

ResumeImportScreen* ImportFixture::screen() const {
    return qobject_cast<ResumeImportScreen*>(app.currentPage());
}

void ImportFixture::pick(const QString& name, const QByteArray& bytes, qint64 size) {
    kit::platform::PickedFile file;
    file.name = name;
    // A negative size means the bytes' own length. An explicit size can claim a file larger than
    // the bytes supplied.
    file.size = size < 0 ? bytes.size() : size;
    // Bytes are attached only when the claimed size is within the screen's limit. A pick claiming
    // maxFileBytes + 1 therefore arrives with a name and a size but no content.
    if (file.size <= ResumeImportScreen::maxFileBytes)
        file.bytes = bytes;
    // Queued on the fake picker before the click, so the pick is ready when the button asks for a
    // file.
    app.fakes().filePicker->nextPick = {file};
    clickNamed(screen(), QStringLiteral("chooseFile"));
}

void ImportFixture::pickUntilSettled(const QString& name, const QByteArray& bytes) {
    pick(name, bytes);
    // Settled means either the review step, or back at picking a file with an error set. The
    // wait's result is not checked here, so callers assert on the step themselves.
    waitFor([&] {
        const ResumeImportScreen::Step step = screen()->step();
        return step == ResumeImportScreen::Step::review ||
               (step == ResumeImportScreen::Step::pickFile && screen()->error().has_value());
    });
}

QString ImportFixture::errorShown() const {
    // A view that was replaced lingers until its deletion; only the shown card counts.
    for (LoadFailure* card : screen()->findChildren<LoadFailure*>(QStringLiteral("errorCard"))) {
        // Visibility is judged relative to the screen, so a card whose own view is hidden does not
        // count.
        if (card->isVisibleTo(screen()))
            return card->text();
    }
    return QStringLiteral("<none>");
}

QJsonObject resumeInput(const QJsonObject& header, const QJsonObject& lists) {
    // The lists are copied first and the header inserted last, so a "profile" key already in
    // `lists` is overwritten by `header`.
    QJsonObject input = lists;
    input.insert(QStringLiteral("profile"), header);
    return input;
}

QStringList choices(QWidget* root) {
    QStringList out;
    for (QWidget* row : visibleNamed(root, QStringLiteral("entryRow")))
        out << row->findChild<SegmentedControl*>(QStringLiteral("entryChoice"))->selectedLabel();
    return out;
}

void choose(QWidget* root, int index, const QString& label) {
    // value(index) gives null for an index out of range, which is reported by throwing.
    QWidget* row = visibleNamed(root, QStringLiteral("entryRow")).value(index);
    if (!row)
        throw std::runtime_error("no such entry row");
    auto* control = row->findChild<SegmentedControl*>(QStringLiteral("entryChoice"));
    // Segment text must match the label exactly. If no segment matches, the loop ends and the
    // function throws.
    for (int i = 0; i < control->count(); ++i) {
        if (control->segment(i)->text() == label) {
            click(control->segment(i));
            return;
        }
    }
    throw std::runtime_error("no such choice");
}

QList<QPair<QString, QString>> results(QWidget* root) {
    QList<QPair<QString, QString>> out;
    for (QWidget* row : visibleNamed(root, QStringLiteral("resultRow")))
        out.append(
            {shownText(row, QStringLiteral("resultTitle")), shownText(row, QStringLiteral("resultText"))});
    return out;
}
