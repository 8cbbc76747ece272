/*
 * Drives the interviews screen in tests through its named child widgets. openInterviews routes to
 * the page and polls until the stacked body shows something other than loading. The readers then
 * use shownPage to decide whether rows are on screen before they read the list models. The input
 * helpers find chips, the search toggle and the view toggle by label or object name, and the
 * storage helpers write rows through the fixture with instants in UTC.
 */
#include "interviews_helpers.h"

#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_list_view.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

using vorlin::InterviewListModel;
using vorlin::InterviewsListScreen;

InterviewsListScreen* openInterviews(AppFixture& app) {
    // A fixture that has not started has no container, so the application starts at the route;
    // otherwise the running router navigates there.
    if (!app.container())
        app.start(QStringLiteral("/interviews"));
    else
        app.router()->go(QStringLiteral("/interviews"));
    InterviewsListScreen* screen = nullptr;
    // screen is reassigned on every poll and the wait's result is not checked, so only a page that
    // never became an InterviewsListScreen throws.
    waitFor([&] {
        screen = qobject_cast<InterviewsListScreen*>(app.currentPage());
        return screen && !shownPage(screen).isEmpty() &&
               shownPage(screen) != QLatin1String("interviewsLoading");
    });
    if (!screen)
        throw std::runtime_error("the interviews list did not open");
    return screen;
}

QString shownPage(const InterviewsListScreen* screen) {
    auto* body = findNamed<QStackedWidget>(screen, "interviewsBody");
    // A missing body or current page yields an empty name, which openInterviews keeps polling
    // past.
    if (!body || !body->currentWidget())
        return {};
    return body->currentWidget()->objectName();
}

namespace {

QStringList roundsOf(const InterviewListModel* model) {
    QStringList rounds;
    for (int row = 0; row < model->rowCount(); ++row)
        rounds << model->row(row).round.value_or(QStringLiteral("-"));
    return rounds;
}

} // namespace

QStringList shownRounds(InterviewsListScreen* screen) {
    // Any page other than the rows page yields an empty list rather than whatever the model holds.
    if (shownPage(screen) != QLatin1String("interviewsRows"))
        return {};
    return roundsOf(screen->list()->interviews());
}

QStringList dayRounds(InterviewsListScreen* screen) {
    if (!screen->calendarView()->dayList()->isVisible())
        return {};
    return roundsOf(screen->calendarView()->dayList()->interviews());
}

QString countText(const InterviewsListScreen* screen) {
    return findNamed<vorlin::StyledText>(screen, "interviewsCount")->text();
}

void clickOutcomeChip(InterviewsListScreen* screen, const QString& label) {
    // The first chip whose label matches exactly is clicked; no match throws with the label.
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == label) {
            click(chip);
            return;
        }
    throw std::runtime_error("no chip " + label.toStdString());
}

void typeInterviewSearch(InterviewsListScreen* screen, const QString& text) {
    auto* field = findNamed<QLineEdit>(screen, "appBarSearch");
    // QTest::keyClicks types at the cursor, so text already in the field stays and the new text is
    // added to it.
    if (!field->isVisible())
        click(findNamed<QWidget>(screen, "appBarSearchToggle"));
    QTest::keyClicks(field, text);
}

void toggleView(InterviewsListScreen* screen) {
    click(findNamed<QWidget>(screen, "interviewsViewToggle"));
}

QString insertInterview(AppFixture& app, const QString& companyId, QJsonObject values) {
    values.insert("company_id", companyId);
    return app.insertRow("interviews", values)["id"].toString();
}

QString utcText(const QDateTime& moment) {
    // Example: a local time of 10:30 at UTC+2 ends in "T08:30:00.000Z", and the milliseconds
    // always take three digits.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}
