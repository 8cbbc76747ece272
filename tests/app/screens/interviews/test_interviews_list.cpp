// The interviews list and its calendar through the widgets in the whole application against the local
// backend. CTest runs it in a zone west of UTC and its calendar test again in one east of UTC.
#include "interviews_helpers.h"

#include "providers/filter_providers.h"
#include "screens/interviews/interview_calendar_view.h"
#include "screens/interviews/interview_list_view.h"
#include "widgets/empty_state.h"
#include "widgets/load_failure.h"
#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <ui/centered_message.h>

#include <QCalendarWidget>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using vorlin::InterviewListModel;
using vorlin::InterviewsListScreen;

namespace {

// A fixed US English locale, so the expected "When" text (weekday, month, 12-hour time) does not
// depend on the machine's locale.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// The backend ids of the three seeded companies, as strings.
struct Companies {
    QString acme;
    QString globex;
    QString initech;
};

// Inserts Acme, Globex and Initech in that order and keeps each returned row's "id"; braced
// initialisers run left to right, so the insert order is fixed.
Companies seedCompanies(AppFixture& app) {
    return {app.insertCompany({{"name", "Acme"}})["id"].toString(),
            app.insertCompany({{"name", "Globex"}})["id"].toString(),
            app.insertCompany({{"name", "Initech"}})["id"].toString()};
}

// Five interviews, fetched in this order: Technical, Phone Screen, Onsite, Final, Hiring Manager.
void seedFive(AppFixture& app) {
    const Companies c = seedCompanies(app);
    // Times are offsets from now, so Technical and Phone Screen are upcoming, and Onsite and Final
    // are past.
    const QDateTime now = QDateTime::currentDateTime();
    // Technical has no outcome, which the "Pending" chip still keeps, as the data rows show.
    insertInterview(app, c.acme,
                    {{"round", "Technical"}, {"format", "video"}, {"scheduled_at", utcText(now.addDays(2))}});
    insertInterview(app, c.acme,
                    {{"round", "Phone Screen"},
                     {"format", "phone"},
                     {"outcome", "pending"},
                     {"scheduled_at", utcText(now.addDays(1))}});
    insertInterview(app, c.globex,
                    {{"round", "Onsite"},
                     {"format", "onsite"},
                     {"outcome", "rejected"},
                     {"scheduled_at", utcText(now.addDays(-1))}});
    // The notes text is what the "notes are not searched" row types, to show that notes never
    // match.
    insertInterview(app, c.globex,
                    {{"round", "Final"},
                     {"format", "async"},
                     {"outcome", "advanced"},
                     {"notes", "secret handshake"},
                     {"scheduled_at", utcText(now.addDays(-2))}});
    // Hiring Manager has no scheduled_at at all.
    insertInterview(app, c.initech,
                    {{"round", "Hiring Manager"}, {"format", "video"}, {"outcome", "completed"}});
}

// Returns the selection of the first chip with that exact label; a label with no chip reads as
// unselected.
bool chipSelected(InterviewsListScreen* screen, const QString& label) {
    for (auto* chip : screen->findChildren<vorlin::VorlinChip*>())
        if (chip->label() == label)
            return chip->isSelected();
    return false;
}

// The day at `offset` days from today at 23:30 local time.
QDateTime lateEvening(int offset) {
    // In a zone at least seven hours west of UTC, 23:30 local already falls on the next UTC day,
    // which is what the calendar tests rely on.
    return QDateTime(QDate::currentDate().addDays(offset), QTime(23, 30));
}

} // namespace

class TestInterviewsList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void chipsAndSearch_data() {
        QTest::addColumn<QStringList>("chips"); // clicked in order
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rounds"); // empty: "No matches"
        QTest::addColumn<QString>("count");
        const QStringList all{"Technical", "Phone Screen", "Onsite", "Final", "Hiring Manager"};
        // With nothing chosen, all five show in fetch order, and the count has no "of" part.
        QTest::newRow("nothing chosen") << QStringList{} << "" << all << "5 interviews";
        QTest::newRow("Pending keeps a missing outcome")
            << QStringList{"Pending"} << "" << QStringList{"Technical", "Phone Screen"}
            << "2 of 5 interviews";
        // Chips combine as either-or: pending or rejected gives Technical, Phone Screen and
        // Onsite.
        QTest::newRow("Pending and Rejected")
            << QStringList{"Pending", "Rejected"} << "" << QStringList{"Technical", "Phone Screen", "Onsite"}
            << "3 of 5 interviews";
        // Clicking the same chip twice drops it again, leaving no filter.
        QTest::newRow("chosen and dropped")
            << QStringList{"Pending", "Pending"} << "" << all << "5 interviews";
        // "All" clears every chip chosen before it.
        QTest::newRow("All clears") << QStringList{"Rejected", "Offer", "All"} << "" << all << "5 interviews";
        // No seeded interview has an offer, so the no-matches page shows and the count is not
        // checked.
        QTest::newRow("a chip without rows") << QStringList{"Offer"} << "" << QStringList{} << "";
        // The search matches the raw format value "video", found on Technical and Hiring Manager.
        QTest::newRow("video finds the format")
            << QStringList{} << "video" << QStringList{"Technical", "Hiring Manager"} << "2 of 5 interviews";
        QTest::newRow("case ignored")
            << QStringList{} << "VIDEO" << QStringList{"Technical", "Hiring Manager"} << "2 of 5 interviews";
        // "On-site" is only the shown label; the stored value "onsite" has no hyphen, so nothing
        // matches.
        QTest::newRow("labels are not searched") << QStringList{} << "On-site" << QStringList{} << "";
        QTest::newRow("company name")
            << QStringList{} << "glob" << QStringList{"Onsite", "Final"} << "2 of 5 interviews";
        // Lower case "screen" finds "Phone Screen", so round names are matched ignoring case.
        QTest::newRow("round") << QStringList{} << "screen" << QStringList{"Phone Screen"}
                               << "1 of 5 interviews";
        QTest::newRow("notes are not searched") << QStringList{} << "secret" << QStringList{} << "";
        // The leading space is kept, and no company, round or format contains " final".
        QTest::newRow("not trimmed") << QStringList{} << " final" << QStringList{} << "";
        // Chips and search apply together: rejected or advanced gives Onsite and Final, then
        // "final" leaves Final.
        QTest::newRow("chips and search")
            << QStringList{"Rejected", "Advanced"} << "final" << QStringList{"Final"} << "1 of 5 interviews";
    }
    void chipsAndSearch() {
        QFETCH(QStringList, chips);
        QFETCH(QString, search);
        QFETCH(QStringList, rounds);
        QFETCH(QString, count);
        AppFixture app(QStringLiteral("interviews-filters"));
        seedFive(app);
        InterviewsListScreen* screen = openInterviews(app);
        // Waits for all five rows before clicking, so chips and search act on a loaded list.
        QTRY_COMPARE(shownRounds(screen).size(), 5);
        for (const QString& chip : chips)
            clickOutcomeChip(screen, chip);
        if (!search.isEmpty())
            typeInterviewSearch(screen, search);
        if (rounds.isEmpty()) {
            QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsNoMatches"));
            auto* empty = findNamed<vorlin::EmptyState>(screen, "interviewsNoMatches");
            QCOMPARE(empty->title(), QStringLiteral("No matches"));
            QCOMPARE(empty->message(), QStringLiteral("Try a different filter."));
            QCOMPARE(empty->iconName(), QStringLiteral("videocam"));
        } else {
            QTRY_COMPARE(shownRounds(screen), rounds);
            QCOMPARE(countText(screen), count);
        }
        // The stored query is the typed text lowered, and empty when nothing was typed.
        QCOMPARE(app.container()->read(vorlin::interviewSearchQueryProvider), search.toLower());
        // "All" is selected exactly when the outcome filter set is empty, as in the "chosen and
        // dropped" and "All clears" rows.
        QCOMPARE(chipSelected(screen, "All"),
                 app.container()->read(vorlin::interviewOutcomeFiltersProvider).isEmpty());
        // The whole list was fetched once.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 1);
    }

    void statesOfTheBody_data() {
        QTest::addColumn<QString>("seeded"); // "none", "one" or "failing"
        QTest::newRow("no interviews") << "none";
        QTest::newRow("one interview") << "one";
        QTest::newRow("failed fetch") << "failing";
    }
    void statesOfTheBody() {
        QFETCH(QString, seeded);
        AppFixture app(QStringLiteral("interviews-states"));
        // A single interview with no scheduled time, under Acme.
        if (seeded == "one")
            insertInterview(app, seedCompanies(app).acme, {{"round", "Final"}});
        // Only the interviews GET gets a 500 with a JSON message; returning nullopt lets every
        // other request through to the backend.
        if (seeded == "failing")
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("GET", "/rest/v1/interviews"))
                    return CannedReply{500, R"({"message":"boom"})"};
                return std::nullopt;
            };
        InterviewsListScreen* screen = openInterviews(app);
        if (seeded == "none") {
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsEmpty"));
            auto* empty = findNamed<vorlin::EmptyState>(screen, "interviewsEmpty");
            QCOMPARE(empty->title(), QStringLiteral("No interviews yet"));
            QCOMPARE(empty->message(), QStringLiteral("Log interviews from company detail pages."));
            // A chip over no rows at all still reads as no interviews.
            clickOutcomeChip(screen, "Rejected");
            // A short wait gives the chip time to change the page before checking that it did not;
            // a retrying compare could not show that nothing changed.
            QTest::qWait(20);
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsEmpty"));
        } else if (seeded == "one") {
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsRows"));
            QCOMPARE(countText(screen), QStringLiteral("1 interview"));
        } else {
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsFailure"));
            // The failure text is the reply's "message" with "Error: " in front.
            QCOMPARE(findNamed<vorlin::LoadFailure>(screen, "interviewsFailure")->text(),
                     QStringLiteral("Error: boom"));
            // The same text in the calendar, with the bar still usable.
            toggleView(screen);
            QTRY_VERIFY(screen->isCalendarShown());
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsFailure"));
        }
        // The add button stays visible in the empty, row and failure states alike.
        QVERIFY(findNamed<QWidget>(screen, "addInterviewFab")->isVisible());
    }

    void tiles() {
        AppFixture app(QStringLiteral("interviews-tiles"));
        const Companies c = seedCompanies(app);
        // 14:30 and 9:05 check the 12-hour clock and the padded minutes in the "When" text.
        const QDateTime future(QDate::currentDate().addDays(3), QTime(14, 30));
        const QDateTime past(QDate::currentDate().addDays(-3), QTime(9, 5));
        insertInterview(app, c.acme,
                        {{"round", "Technical"},
                         {"format", "onsite"},
                         {"notes", "  Bring the portfolio.  "},
                         {"scheduled_at", utcText(future)}});
        // Without a round, the detail is the format's label alone.
        insertInterview(app, c.globex, {{"format", "async"}, {"scheduled_at", utcText(past)}});
        // Notes of only spaces come out empty, so this tile has no notes line.
        insertInterview(app, c.initech, {{"round", "Final"}, {"notes", "   "}});
        // An unknown format such as "hackathon" is shown as stored.
        insertInterview(app, c.initech, {{"format", "hackathon"}, {"outcome", "offer"}});
        InterviewsListScreen* screen = openInterviews(app);
        InterviewListModel* model = screen->list()->interviews();
        QTRY_COMPARE(model->rowCount(), 4);
        auto at = [model](int row, int role) { return model->index(row).data(role); };
        // The timed rows come first, the future one before the past one; the two untimed rows
        // follow in no order checked here.
        QCOMPARE(at(0, Qt::DisplayRole).toString(), QStringLiteral("Acme"));
        QCOMPARE(at(0, InterviewListModel::DetailRole).toString(),
                 QStringLiteral("Technical \u2022 On-site"));
        QCOMPARE(at(0, InterviewListModel::WhenRole).toString(),
                 kUs.toString(future.date(), "ddd, MMM d") + QStringLiteral(" \u2022 2:30 PM"));
        QCOMPARE(at(0, InterviewListModel::NotesRole).toString(), QStringLiteral("Bring the portfolio."));
        // A missing outcome reads as "pending".
        QCOMPARE(at(0, InterviewListModel::OutcomeRole).toString(), QStringLiteral("pending"));
        QVERIFY(!at(0, InterviewListModel::PastRole).toBool());
        QCOMPARE(at(1, InterviewListModel::DetailRole).toString(), QStringLiteral("Async / Take-home"));
        QCOMPARE(at(1, InterviewListModel::WhenRole).toString(),
                 kUs.toString(past.date(), "ddd, MMM d") + QStringLiteral(" \u2022 9:05 AM"));
        QVERIFY(at(1, InterviewListModel::PastRole).toBool());
        // Without a time: no time line, drawn as upcoming.
        QSet<QString> untimed;
        for (int row : {2, 3}) {
            QCOMPARE(at(row, InterviewListModel::WhenRole).toString(), QString());
            QVERIFY(!at(row, InterviewListModel::PastRole).toBool());
            untimed << at(row, InterviewListModel::DetailRole).toString() + "|" +
                           at(row, InterviewListModel::NotesRole).toString() + "|" +
                           at(row, InterviewListModel::OutcomeRole).toString();
        }
        // A set is used because the order of the two untimed rows is not fixed by this test.
        QCOMPARE(untimed, (QSet<QString>{"Final||pending", "hackathon||offer"}));
        // A tile with notes is taller than one without.
        QVERIFY(screen->list()->visualRect(model->index(0)).height() >
                screen->list()->visualRect(model->index(1)).height());
    }

    void keyboardOpensAnInterview_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("row");
        QTest::newRow("enter on the first card") << "enter" << 0;
        QTest::newRow("down then enter") << "down enter" << 1;
        // The keypad Enter key arrives as Key_Enter with KeypadModifier, unlike Return.
        QTest::newRow("down, up, keypad enter") << "down up keypad" << 0;
    }
    void keyboardOpensAnInterview() {
        QFETCH(QString, how);
        QFETCH(int, row);
        AppFixture app(QStringLiteral("interviews-keys"));
        const Companies c = seedCompanies(app);
        insertInterview(
            app, c.acme,
            {{"round", "First"}, {"scheduled_at", utcText(QDateTime::currentDateTime().addDays(3))}});
        insertInterview(
            app, c.globex,
            {{"round", "Second"}, {"scheduled_at", utcText(QDateTime::currentDateTime().addDays(5))}});
        InterviewsListScreen* screen = openInterviews(app);
        vorlin::InterviewListView* list = screen->list();
        QTRY_COMPARE(list->interviews()->rowCount(), 2);
        // The window must be active for the key clicks to reach the focused list.
        screen->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(screen->window()));
        // Tab reaches the list with its first card current; the arrows move it.
        QVERIFY(list->focusPolicy() & Qt::TabFocus);
        // Focusing with TabFocusReason stands for tabbing in, which is what makes the first card
        // current.
        list->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list->currentIndex().isValid());
        QCOMPARE(list->currentIndex().row(), 0);
        // The spy starts after focusing, so it counts only the key presses below.
        QSignalSpy opened(list, &vorlin::InterviewListView::openRequested);
        if (how.contains("down"))
            QTest::keyClick(list, Qt::Key_Down);
        if (how.contains("up"))
            QTest::keyClick(list, Qt::Key_Up);
        if (how.contains("keypad"))
            QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
        else
            QTest::keyClick(list, Qt::Key_Return);
        QCOMPARE(opened.count(), 1);
        // The signal carries the row's JSON, compared with the model's row at the expected index.
        QCOMPARE(opened[0][0].toJsonObject(), list->interviews()->row(row).toJson());
    }

    void filtersOutliveTheScreenButNotTheUser_data() {
        QTest::addColumn<bool>("anotherUser");
        QTest::newRow("back to the list") << false;
        QTest::newRow("another user signs in") << true;
    }
    void filtersOutliveTheScreenButNotTheUser() {
        QFETCH(bool, anotherUser);
        AppFixture app(QStringLiteral("interviews-keep"));
        seedFive(app);
        InterviewsListScreen* screen = openInterviews(app);
        QTRY_COMPARE(shownRounds(screen).size(), 5);
        clickOutcomeChip(screen, "Pending");
        typeInterviewSearch(screen, "Tech");
        QTRY_COMPARE(shownRounds(screen), QStringList{"Technical"});
        if (anotherUser) {
            // Switching user sends the app to the dashboard, from which the interviews screen is
            // opened afresh.
            app.switchToNewUser(QStringLiteral("interviews-keep-next"));
            QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));
        } else {
            // Leaving for another route and coming back must keep the chip and search.
            app.router()->go(QStringLiteral("/companies"));
        }
        // The screen is looked up again rather than reusing the old pointer.
        screen = openInterviews(app);
        auto* field = findNamed<QLineEdit>(screen, "appBarSearch");
        if (anotherUser) {
            // The new user has no interviews, and both the search and the chips are back to their
            // defaults.
            QCOMPARE(shownPage(screen), QStringLiteral("interviewsEmpty"));
            QVERIFY(!field->isVisible());
            QCOMPARE(field->text(), QString());
            QVERIFY(chipSelected(screen, "All"));
            QCOMPARE(app.container()->read(vorlin::interviewSearchQueryProvider), QString());
            QVERIFY(app.container()->read(vorlin::interviewOutcomeFiltersProvider).isEmpty());
            return;
        }
        // The search comes back open, in lower case, with the chip.
        QVERIFY(field->isVisible());
        // The field shows the stored lower-case query, not the "Tech" that was typed.
        QCOMPARE(field->text(), QStringLiteral("tech"));
        QVERIFY(chipSelected(screen, "Pending"));
        QTRY_COMPARE(shownRounds(screen), QStringList{"Technical"});
        // Closing the search clears it and keeps the chip.
        click(findNamed<QWidget>(screen, "appBarSearchToggle"));
        QTRY_COMPARE(shownRounds(screen), (QStringList{"Technical", "Phone Screen"}));
        QCOMPARE(field->text(), QString());
        QVERIFY(chipSelected(screen, "Pending"));
    }

    // A late-evening interview shows on its local day, whatever day it is in UTC.
    void calendarShowsTheLocalDay() {
        AppFixture app(QStringLiteral("interviews-local-day"));
        const Companies c = seedCompanies(app);
        // Two days ahead at 23:30 local; in a zone west of UTC this is the next day in UTC.
        const QDateTime late = lateEvening(2);
        // Five days ahead at 00:30 local; in a zone east of UTC this is the day before in UTC.
        const QDateTime early(QDate::currentDate().addDays(5), QTime(0, 30));
        insertInterview(app, c.acme, {{"round", "Late"}, {"scheduled_at", utcText(late)}});
        insertInterview(app, c.acme, {{"round", "Early"}, {"scheduled_at", utcText(early)}});
        InterviewsListScreen* screen = openInterviews(app);
        // Without an offset of at least seven hours, neither time would cross a UTC day, and the
        // test would prove nothing.
        QVERIFY(qAbs(late.offsetFromUtc()) >= 7 * 3600); // the zone is far from UTC
        toggleView(screen);
        QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsCalendarView"));
        vorlin::InterviewCalendarView* calendar = screen->calendarView();
        // Each interview dots only its local day, never the day before or after.
        for (const QDateTime& moment : {late, early}) {
            QCOMPARE(calendar->dotCount(moment.date()), 1);
            QCOMPARE(calendar->dotCount(moment.date().addDays(-1)), 0);
            QCOMPARE(calendar->dotCount(moment.date().addDays(1)), 0);
        }
        // Emitting the calendar's clicked signal stands for a user click on that day.
        emit calendar->calendar()->clicked(late.date());
        QTRY_COMPARE(dayRounds(screen), QStringList{"Late"});
        QCOMPARE(screen->selectedDay(), std::optional<QDate>(late.date()));
        emit calendar->calendar()->clicked(early.date());
        QTRY_COMPARE(dayRounds(screen), QStringList{"Early"});
    }

    void calendarDots() {
        AppFixture app(QStringLiteral("interviews-dots"));
        const Companies c = seedCompanies(app);
        const QDate day = QDate::currentDate().addDays(1);
        QStringList expected;
        for (int i = 0; i < 5; ++i) {
            const QString round = QStringLiteral("Round %1").arg(i);
            // Five interviews tomorrow at 9:00 to 13:00, alternating between companies; only the
            // first is rejected.
            insertInterview(app, i % 2 ? c.acme : c.globex,
                            {{"round", round},
                             {"outcome", i == 0 ? "rejected" : "pending"},
                             {"scheduled_at", utcText(QDateTime(day, QTime(9 + i, 0)))}});
            expected.prepend(round); // the latest first
        }
        // An interview with no time, which the calendar cannot place on any day.
        insertInterview(app, c.initech, {{"round", "Untimed"}});
        insertInterview(
            app, c.initech,
            {{"round", "Today"}, {"scheduled_at", utcText(QDateTime(QDate::currentDate(), QTime(12, 0)))}});
        InterviewsListScreen* screen = openInterviews(app);
        // All seven show in the list before filtering.
        QTRY_COMPARE(shownRounds(screen).size(), 7);
        // "Rejected" is chosen, then the calendar shows every interview all the same.
        clickOutcomeChip(screen, "Rejected");
        QTRY_COMPARE(shownRounds(screen), QStringList{"Round 0"});
        toggleView(screen);
        QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsCalendarView"));
        // The outcome chips are hidden while the calendar is shown, and the toggle's tooltip
        // offers the list.
        QVERIFY(findNamed<QWidget>(screen, "interviewOutcomeChips")->isHidden());
        QCOMPARE(findNamed<QWidget>(screen, "interviewsViewToggle")->toolTip(), QStringLiteral("List view"));
        vorlin::InterviewCalendarView* calendar = screen->calendarView();
        // Today is shown until a day is chosen.
        QCOMPARE(calendar->shownDay(), QDate::currentDate());
        QCOMPARE(dayRounds(screen), QStringList{"Today"});
        // Five interviews tomorrow give a dot count of 3.
        QCOMPARE(calendar->dotCount(day), 3);
        QCOMPARE(calendar->dotCount(QDate::currentDate()), 1);
        int dots = 0;
        // The loop covers the calendar's whole range, from 365 days back to 730 ahead, as the last
        // test checks.
        for (QDate d = QDate::currentDate().addDays(-365); d <= QDate::currentDate().addDays(730);
             d = d.addDays(1))
            dots += calendar->dotCount(d);
        // The 3 dots tomorrow plus the 1 today.
        QCOMPARE(dots, 4); // the untimed interview has no day
        emit calendar->calendar()->clicked(day);
        // The day's list ignores the Rejected chip and shows all five, latest first.
        QTRY_COMPARE(dayRounds(screen), expected);

        // Another month: its first day is focused and chosen, and the list below shows that day's.
        const QDate next = QDate::currentDate().addMonths(1);
        const QDate firstOfNext(next.year(), next.month(), 1);
        // Turning to another month focuses and chooses its first day.
        calendar->calendar()->setCurrentPage(next.year(), next.month());
        QTRY_COMPARE(screen->focusedDay(), firstOfNext);
        QCOMPARE(screen->selectedDay(), std::optional<QDate>(firstOfNext));
        QTRY_COMPARE(calendar->shownDay(), firstOfNext);
        // When today is the last day of the month, next month's first day is tomorrow, with its
        // five interviews.
        if (firstOfNext == day) {
            QCOMPARE(dayRounds(screen), expected);
        } else {
            QTRY_VERIFY(findNamed<QWidget>(screen, "interviewsNoneThatDay")->isVisible());
        }

        // Back to the list: filtered again; and the days survive the flips.
        toggleView(screen);
        QTRY_COMPARE(shownRounds(screen), QStringList{"Round 0"});
        QVERIFY(findNamed<QWidget>(screen, "interviewOutcomeChips")->isVisible());
        toggleView(screen);
        QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsCalendarView"));
        // Returning to the calendar keeps the month shown and the day chosen.
        QCOMPARE(calendar->calendar()->monthShown(), next.month());
        QCOMPARE(screen->selectedDay(), std::optional<QDate>(firstOfNext));
    }

    void calendarDayWithoutInterviews() {
        AppFixture app(QStringLiteral("interviews-no-day"));
        insertInterview(app, seedCompanies(app).acme,
                        {{"round", "Later"}, {"scheduled_at", utcText(lateEvening(40))}});
        InterviewsListScreen* screen = openInterviews(app);
        toggleView(screen);
        QTRY_COMPARE(shownPage(screen), QStringLiteral("interviewsCalendarView"));
        QTRY_VERIFY(findNamed<QWidget>(screen, "interviewsNoneThatDay")->isVisible());
        QCOMPARE(findNamed<vorlin::StyledText>(screen, "interviewsNoneThatDayText")->text(),
                 QStringLiteral("No interviews on this day"));
        // The calendar spans 365 days back to 730 days ahead of today.
        QCOMPARE(screen->calendarView()->calendar()->minimumDate(), QDate::currentDate().addDays(-365));
        QCOMPARE(screen->calendarView()->calendar()->maximumDate(), QDate::currentDate().addDays(730));
    }
};

QTEST_MAIN(TestInterviewsList)
#include "test_interviews_list.moc"
