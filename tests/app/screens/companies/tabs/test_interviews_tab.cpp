// A company's Interviews tab and the interview form, through the widgets against the local backend.
// The process runs in Europe/Berlin so that local times cross daylight-saving changes.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "core/labels.h"
#include "core/time_of_day.h"
#include "screens/companies/tabs/interviews_tab.h"
#include "widgets/dialog_error_text.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/load_failure.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QCalendarWidget>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QUuid>

#include <algorithm>
#include <ctime>

using vorlin::InterviewsTab;
using vorlin::TabCard;

namespace {

// Before main, so that no QDateTime is made in another zone.
const bool g_berlin = [] {
    // tzset makes the C runtime read the TZ value just set. The lambda runs during static
    // initialisation of g_berlin.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    return true;
}();

// A fixed US English locale, so weekday and month names and their order match the app's strings
// whatever the machine's locale is.
const QLocale kUs(QLocale::English, QLocale::UnitedStates);

// ISO text with milliseconds and a "Z" suffix; for example a Berlin winter reading of 14:30 gives
// 13:30:00.000Z.
QString utcText(const QDateTime& moment) {
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// The instant of a Berlin wall-clock reading, from the zone's known offsets rather than Qt's.
QString berlinToUtc(const QDate& day, const QTime& time, int offsetHours) {
    // The wall-clock reading is built as if it were UTC and then shifted back by the offset: 10:30
    // on a summer day with offset 2 gives 08:30:00.000Z.
    return utcText(QDateTime(day, time, Qt::UTC).addSecs(-3600 * offsetHours));
}

// The next spring change of Europe/Berlin a few days ahead at least (clocks go from 2:00 to 3:00).
QDate springChange() {
    // Steps back from the 31st of March to the last Sunday of that month.
    auto lastSunday = [](int year) {
        QDate d(year, 3, 31);
        while (d.dayOfWeek() != Qt::Sunday)
            d = d.addDays(-1);
        return d;
    };
    const QDate today = QDate::currentDate();
    QDate change = lastSunday(today.year());
    // When this year's change is already past or less than four days away, next year's is used, so
    // the day before the change is still ahead of today.
    if (change <= today.addDays(3))
        change = lastSunday(today.year() + 1);
    return change;
}

// Weekday, abbreviated month, day and year in US English, as the form's date field shows it.
QString dayText(const QDate& day) {
    return kUs.toString(day, QStringLiteral("ddd, MMM d yyyy"));
}

// Ids of what seedCompany inserted. alice and bob stay empty when the company is seeded without
// contacts.
struct Seeded {
    QString companyId;
    QString alice;
    QString bob;
};

// A company "Acme" with the contacts Alice (Hiring Manager) and Bob (no role) linked to it.
Seeded seedCompany(AppFixture& app, bool withContacts = true) {
    // With withContacts false, only the company row exists, so the interviewer menu has nothing to
    // offer.
    Seeded seeded;
    seeded.companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
    if (withContacts) {
        seeded.alice =
            app.insertRow("contacts", {{"name", "Alice"}, {"role", "hiring_manager"}})["id"].toString();
        seeded.bob = app.insertRow("contacts", {{"name", "Bob"}})["id"].toString();
        for (const QString& contact : {seeded.alice, seeded.bob})
            app.api().insertRow("company_contacts", app.user().accessToken,
                                {{"company_id", seeded.companyId}, {"contact_id", contact}});
    }
    return seeded;
}

// values is taken by value, so company_id is added to a copy and the caller's object stays as it
// was.
QString insertInterview(AppFixture& app, const QString& companyId, QJsonObject values) {
    values.insert("company_id", companyId);
    return app.insertRow("interviews", values)["id"].toString();
}

// Links a contact to an interview through the API before the app starts, bypassing the form.
void linkInterview(AppFixture& app, const QString& interviewId, const QString& contactId) {
    app.api().insertRow("interview_contacts", app.user().accessToken,
                        {{"interview_id", interviewId}, {"contact_id", contactId}});
}

// The page of the tab shown: "interviewsLoading", "interviewsError", "interviewsEmpty" or "interviewsList".
QString tabPage(const InterviewsTab* tab) {
    // Returns the first visible page in this order, or an empty string when none is visible yet.
    for (const char* name : {"interviewsLoading", "interviewsError", "interviewsEmpty", "interviewsList"})
        if (auto* page = findNamed<QWidget>(tab, name); page && page->isVisible())
            return QString::fromLatin1(name);
    return {};
}

// Starts the app, so each test seeds rows and installs any proxy interceptor before calling it,
// and calls it once.
InterviewsTab* openTab(AppFixture& app) {
    app.start(QStringLiteral("/companies"));
    auto* tab = qobject_cast<InterviewsTab*>(showCompanyTab(openCompanyPage(app, "Acme"), "Interviews"));
    if (!tab)
        throw std::runtime_error("the Interviews tab did not show");
    return tab;
}

// Settled means some page other than the loading one is visible: the list, the empty state or the
// error.
bool settled(const InterviewsTab* tab) {
    const QString page = tabPage(tab);
    return !page.isEmpty() && page != QLatin1String("interviewsLoading");
}

// The shown cards, top to bottom.
QList<TabCard*> cards(const InterviewsTab* tab) {
    // findChildren order need not follow the layout, so the cards are sorted by their y position
    // to read them top to bottom.
    QList<TabCard*> shown;
    for (auto* card : tab->findChildren<TabCard*>("interviewCard"))
        if (card->isVisible())
            shown << card;
    std::sort(shown.begin(), shown.end(), [](TabCard* a, TabCard* b) { return a->y() < b->y(); });
    return shown;
}

QString textOf(const QObject* root, const char* name) {
    auto* text = findNamed<vorlin::StyledText>(root, name);
    return text ? text->text() : QStringLiteral("<none>");
}

QWidget* formOf(QWidget* card) {
    return card ? findNamed<QWidget>(card, "interviewForm") : nullptr;
}

// Opens the form from the floating button (no card given) or a card, and waits for its contacts.
QWidget* openForm(InterviewsTab* tab, TabCard* card = nullptr) {
    // A card is clicked itself; with no card given, the tab's floating button opens a new form.
    click(card ? static_cast<QWidget*>(card) : findNamed<QWidget>(tab, "interviewsFab"));
    QWidget* form = formOf(waitForDialog(tab));
    if (!form)
        throw std::runtime_error("the interview form did not open");
    // Polls until the contacts progress bar is hidden, about ten seconds at most, but does not
    // throw if it is still loading. The bar must exist in every form.
    auto* loading = findNamed<QProgressBar>(form, "interviewContactsLoading");
    for (int i = 0; i < 2000 && !loading->isHidden(); ++i)
        QTest::qWait(5);
    return form;
}

QPushButton* button(QWidget* form, const char* name) {
    return findNamed<QPushButton>(form, name);
}

// The field starts with a default time, so it is cleared before the new text is typed.
void typeTime(QWidget* form, const QString& text) {
    auto* time = findNamed<QLineEdit>(form, "interviewTimeField");
    time->clear();
    QTest::keyClicks(time, text);
}

// Opens the picker, answers it with the day, then polls until the field shows that day; it throws
// if it never does.
void pickDay(QWidget* form, const QDate& day) {
    auto* field = findNamed<vorlin::DateFieldRow>(form, "interviewDateField");
    click(field);
    answerDatePicker(form, day);
    for (int i = 0; i < 2000 && field->shownText() != dayText(day); ++i)
        QTest::qWait(5);
    if (field->shownText() != dayText(day))
        throw std::runtime_error("the picked day did not show");
}

void chooseInterviewer(QWidget* form, const QString& entry) {
    chooseMenuEntry(findNamed<QComboBox>(form, "interviewInterviewerField"), entry);
}

// The caption above a form field.
QString captionOf(const QWidget* field) {
    // The caption is taken as the first StyledText that is a direct child of the field's parent,
    // or empty when there is none.
    const auto texts =
        field->parentWidget()->findChildren<vorlin::StyledText*>(QString(), Qt::FindDirectChildrenOnly);
    return texts.isEmpty() ? QString() : texts.first()->text();
}

// Bodies of the matching requests in the order they were sent. A body that is not a JSON object
// gives an empty object.
QList<QJsonObject> bodies(AppFixture& app, const QByteArray& method, const QByteArray& path) {
    QList<QJsonObject> found;
    for (const ProxiedRequest& r : app.proxy().matching(method, path))
        found << r.json().toObject();
    return found;
}

// The link calls made, in order: "link:<id>" and "unlink:<id>".
QStringList linkCalls(AppFixture& app) {
    QStringList calls;
    for (const ProxiedRequest& r : app.proxy().requests) {
        if (r.is("POST", "/rest/v1/interview_contacts"))
            calls << "link:" + r.json().toObject()["contact_id"].toString();
        else if (r.is("DELETE", "/rest/v1/interview_contacts"))
            calls << "unlink:" + r.param("contact_id").mid(3);
    }
    return calls;
}

QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace

class TestInterviewsTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // 3600 and 7200 seconds are UTC+1 and UTC+2. If TZ had not taken effect, the run stops
        // here instead of failing later with shifted times.
        QVERIFY(g_berlin);
        // The zone is in force: winter and summer offsets differ.
        QCOMPARE(QDateTime(QDate(2024, 1, 15), QTime(12, 0)).offsetFromUtc(), 3600);
        QCOMPARE(QDateTime(QDate(2024, 7, 15), QTime(12, 0)).offsetFromUtc(), 7200);
    }

    void tabShowsItsState_data() {
        QTest::addColumn<bool>("fail");
        QTest::newRow("no interviews") << false;
        QTest::newRow("failed fetch") << true;
    }
    // The failing case answers the interviews fetch with 500 and "boom". The error page must then
    // start with "Error: " and contain that message.
    void tabShowsItsState() {
        QFETCH(bool, fail);
        AppFixture app(QStringLiteral("interviews-state"));
        seedCompany(app, false);
        if (fail) {
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("GET", "/rest/v1/interviews"))
                    return CannedReply{500, R"({"message":"boom"})"};
                return std::nullopt;
            };
        }
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        if (fail) {
            QCOMPARE(tabPage(tab), QStringLiteral("interviewsError"));
            QVERIFY(findNamed<vorlin::LoadFailure>(tab, "interviewsError")->text().startsWith("Error: "));
            QVERIFY(findNamed<vorlin::LoadFailure>(tab, "interviewsError")->text().contains("boom"));
            return;
        }
        QCOMPARE(tabPage(tab), QStringLiteral("interviewsEmpty"));
        auto* empty = findNamed<vorlin::EmptyState>(tab, "interviewsEmpty");
        QCOMPARE(empty->iconName(), QStringLiteral("videocam"));
        QCOMPARE(empty->title(), QStringLiteral("No interviews yet"));
        QCOMPARE(empty->message(), QStringLiteral("Log interviews to track your progress."));
        QVERIFY(cards(tab).isEmpty());
    }

    // Four interviews for Acme and one for another company that must not show. Cards run from
    // latest to earliest scheduled time, with the untimed one last.
    void cardsShowTheRows() {
        AppFixture app(QStringLiteral("interviews-cards"));
        const Seeded s = seedCompany(app, false);
        const QDate day(2026, 3, 5); // a winter day: UTC+1
        insertInterview(app, s.companyId,
                        {{"scheduled_at", berlinToUtc(day, QTime(14, 30), 1)},
                         {"round", "Technical"},
                         {"format", "video"},
                         {"outcome", "advanced"}});
        insertInterview(
            app, s.companyId,
            {{"scheduled_at", berlinToUtc(day.addDays(-1), QTime(9, 0), 1)}, {"format", "phone"}});
        insertInterview(app, s.companyId, {{"scheduled_at", berlinToUtc(day.addDays(-2), QTime(23, 59), 1)}});
        insertInterview(app, s.companyId, {{"round", "Final"}}); // no time: ordered last
        insertInterview(app, app.insertCompany({{"name", "Other"}})["id"].toString(),
                        {{"round", "Elsewhere"}});
        InterviewsTab* tab = openTab(app);
        QTRY_COMPARE(tabPage(tab), QStringLiteral("interviewsList"));
        const QList<TabCard*> shown = cards(tab);
        QStringList titles, subtitles, outcomes;
        for (TabCard* card : shown) {
            titles << textOf(card, "interviewTitle");
            subtitles << textOf(card, "interviewSubtitle");
            outcomes << findNamed<vorlin::StatusBadge>(card, "interviewOutcome")->status();
        }
        // The title is the round when set, otherwise the format as stored ("phone"), otherwise
        // "Interview".
        QCOMPARE(titles, (QStringList{"Technical", "phone", "Interview", "Final"}));
        // The subtitle joins the day and a 12-hour time with a bullet: 23:59 shows as 11:59 PM,
        // and an untimed card has no subtitle.
        QCOMPARE(subtitles, (QStringList{"Thu, Mar 5 \u2022 2:30 PM", "Wed, Mar 4 \u2022 9:00 AM",
                                         "Tue, Mar 3 \u2022 11:59 PM", "<none>"}));
        // An interview stored without an outcome shows "pending".
        QCOMPARE(outcomes, (QStringList{"advanced", "pending", "pending", "pending"}));
        // The outcome badge on a card uses the medium size.
        QCOMPARE(findNamed<vorlin::StatusBadge>(shown[0], "interviewOutcome")->badgeSize(),
                 vorlin::StatusBadgeSize::medium);
    }

    // A new form, and rows whose stored UTC time opens as local time.
    void enterOnAFocusedCardOpensIt_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }
    // The card must take Tab focus. Return, and keypad Enter sent with the keypad modifier as
    // keyboards send it, both open the edit form.
    void enterOnAFocusedCardOpensIt() {
        QFETCH(int, key);
        AppFixture app(QStringLiteral("interviews-key"));
        const Seeded s = seedCompany(app, false);
        insertInterview(app, s.companyId, {{"round", "Technical"}});
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        TabCard* card = cards(tab).value(0);
        QVERIFY(card);
        QVERIFY(card->focusPolicy() & Qt::TabFocus);
        QTest::keyClick(card, Qt::Key(key), key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QWidget* form = formOf(waitForDialog(tab));
        QVERIFY(form);
        QCOMPARE(textOf(form, "interviewFormTitle"), QStringLiteral("Edit Interview"));
    }

    // An undefined value means no row is inserted and a new form opens. Null means a row with a
    // null time. A new form defaults to 10:00 AM on the day 24 hours from now.
    void formOpensWithTheRow_data() {
        QTest::addColumn<QJsonValue>("scheduledAt"); // undefined: a new interview
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("time");
        const QDate change = springChange();
        const QDate tomorrow = QDateTime::currentDateTime().addSecs(24 * 3600).date();
        QTest::newRow("new: tomorrow, 10:00 AM")
            << QJsonValue(QJsonValue::Undefined) << tomorrow << "10:00 AM";
        // 00:05 local tomorrow is stored as the previous evening in UTC but must still show
        // tomorrow, so the shown day comes from local time, not from the UTC date.
        QTest::newRow("00:05 local") << QJsonValue(utcText(QDateTime(tomorrow, QTime(0, 5)))) << tomorrow
                                     << "12:05 AM";
        // Readings just before and after the spring change, stored with offsets 1 and 2, must both
        // show 10:30 AM.
        QTest::newRow("before the spring change")
            << QJsonValue(berlinToUtc(change.addDays(-1), QTime(10, 30), 1)) << change.addDays(-1)
            << "10:30 AM";
        QTest::newRow("after the spring change")
            << QJsonValue(berlinToUtc(change.addDays(1), QTime(10, 30), 2)) << change.addDays(1)
            << "10:30 AM";
        // A row with no time opens on today and the current time, checked against the clock rather
        // than against fixed values.
        QTest::newRow("no time: today, now") << QJsonValue(QJsonValue::Null) << QDate() << QString();
    }
    void formOpensWithTheRow() {
        QFETCH(QJsonValue, scheduledAt);
        QFETCH(QDate, day);
        QFETCH(QString, time);
        AppFixture app(QStringLiteral("interviews-open"));
        const Seeded s = seedCompany(app, false);
        const bool editing = !scheduledAt.isUndefined();
        if (editing)
            insertInterview(app, s.companyId, {{"scheduled_at", scheduledAt}, {"round", "Technical"}});
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        // The current time is read before and after opening, so the check accepts either minute if
        // the clock turns over during the open.
        const QTime before = QTime::currentTime();
        QWidget* form = openForm(tab, editing ? cards(tab).value(0) : nullptr);
        const QTime after = QTime::currentTime();
        QVERIFY(form);
        QCOMPARE(textOf(form, "interviewFormTitle"), QString(editing ? "Edit Interview" : "Add Interview"));
        QCOMPARE(button(form, "interviewFormSave")->text(), QString(editing ? "Save" : "Add"));
        // The Delete button and the Outcome field exist only when editing.
        QCOMPARE(button(form, "interviewFormDelete") != nullptr, editing);
        QCOMPARE(findNamed<QComboBox>(form, "interviewOutcomeField") != nullptr, editing);
        const QString shownTime = findNamed<QLineEdit>(form, "interviewTimeField")->text();
        const QString shownDay = findNamed<vorlin::DateFieldRow>(form, "interviewDateField")->shownText();
        if (scheduledAt.isNull()) {
            QCOMPARE(shownDay, dayText(QDate::currentDate()));
            QVERIFY2(shownTime == vorlin::formatTimeOfDay(before) ||
                         shownTime == vorlin::formatTimeOfDay(after),
                     qPrintable(shownTime));
        } else {
            QCOMPARE(shownDay, dayText(day));
            QCOMPARE(shownTime, time);
        }
        QCOMPARE(findNamed<QLineEdit>(form, "interviewTimeField")->placeholderText(),
                 QStringLiteral("10:30 AM"));
        QStringList captions;
        // Captions are collected only for the fields that exist, which is why "Outcome" is removed
        // for a new form.
        for (const char* field : {"interviewDateField", "interviewTimeField", "interviewFormatField",
                                  "interviewRoundField", "interviewOutcomeField", "interviewNotesField"})
            if (auto* widget = findNamed<QWidget>(form, field))
                captions << captionOf(widget);
        QStringList expectedCaptions{"Date", "Time", "Format", "Round", "Outcome", "Notes"};
        if (!editing)
            expectedCaptions.removeAll("Outcome");
        QCOMPARE(captions, expectedCaptions);
        QCOMPARE(menuEntries(findNamed<QComboBox>(form, "interviewFormatField")),
                 (QStringList{"Phone", "Video", "On-site", "Async / Take-home"}));
        QCOMPARE(
            menuEntries(findNamed<QComboBox>(form, "interviewRoundField")),
            (QStringList{"Phone Screen", "Intro Call", "Technical", "Hiring Manager", "Onsite", "Final"}));
        if (editing)
            QCOMPARE(menuEntries(findNamed<QComboBox>(form, "interviewOutcomeField")),
                     (QStringList{"Pending", "Completed", "Advanced", "Rejected", "Offer"}));
        click(button(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(tab));
    }

    // The typed local time goes out in UTC, across a daylight-saving change, and shows back as local.
    void timeGoesOutInUtc_data() {
        // Each case picks a day, types a time, saves, and checks the exact UTC text sent, the
        // stored instant, the card, and the reopened form.
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("utc");
        QTest::addColumn<QString>("shown");
        const QDate change = springChange();
        QTest::newRow("winter") << change.addDays(-1) << "10:30 AM"
                                << berlinToUtc(change.addDays(-1), QTime(10, 30), 1) << "10:30 AM";
        QTest::newRow("summer") << change.addDays(1) << "10:30 AM"
                                << berlinToUtc(change.addDays(1), QTime(10, 30), 2) << "10:30 AM";
        // "7:45pm" in lower case and without a space is accepted, and it shows back as "7:45 PM".
        QTest::newRow("7:45pm") << change.addDays(1) << "7:45pm"
                                << berlinToUtc(change.addDays(1), QTime(19, 45), 2) << "7:45 PM";
        // 2:30 does not exist that night; it is read before the change.
        QTest::newRow("skipped hour")
            << change << "2:30 AM" << berlinToUtc(change, QTime(2, 30), 1) << "3:30 AM";
    }
    void timeGoesOutInUtc() {
        QFETCH(QDate, day);
        QFETCH(QString, typed);
        QFETCH(QString, utc);
        QFETCH(QString, shown);
        AppFixture app(QStringLiteral("interviews-utc"));
        const Seeded s = seedCompany(app, false);
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab);
        pickDay(form, day);
        QCOMPARE(findNamed<vorlin::DateFieldRow>(form, "interviewDateField")->shownText(), dayText(day));
        typeTime(form, typed);
        click(button(form, "interviewFormSave"));
        QVERIFY(waitForNoDialog(tab));

        const QList<QJsonObject> posts = bodies(app, "POST", "/rest/v1/interviews");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0]["scheduled_at"].toString(), utc);
        const QJsonArray stored = app.rows("interviews", "company_id=eq." + s.companyId);
        QCOMPARE(stored.size(), 1);
        // The stored value is compared as an instant rather than as text, so only the moment has
        // to match.
        QCOMPARE(QDateTime::fromString(stored.at(0)["scheduled_at"].toString(), Qt::ISODate).toUTC(),
                 QDateTime::fromString(utc, Qt::ISODateWithMs));
        QTRY_COMPARE(cards(tab).size(), 1);
        // The card's day omits the year, unlike the form's date field.
        QCOMPARE(textOf(cards(tab)[0], "interviewSubtitle"),
                 kUs.toString(day, QStringLiteral("ddd, MMM d")) + QStringLiteral(" \u2022 ") + shown);
        // Reopening the saved interview shows the same local day and time that were typed.
        QWidget* again = openForm(tab, cards(tab)[0]);
        QCOMPARE(findNamed<QLineEdit>(again, "interviewTimeField")->text(), shown);
        QCOMPARE(findNamed<vorlin::DateFieldRow>(again, "interviewDateField")->shownText(), dayText(day));
    }

    // A new past interview is sent as "completed", a new future one as "pending". Notes are
    // trimmed, and whitespace-only notes go out as null. An edit keeps its stored outcome unless
    // another is chosen, and unknown stored values go back unchanged.
    void sentRow_data() {
        QTest::addColumn<QJsonObject>("existing"); // empty: a new interview
        QTest::addColumn<int>("dayOffset");
        QTest::addColumn<QString>("outcomeChosen"); // empty: untouched
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QJsonValue>("sentNotes");
        const QJsonValue null(QJsonValue::Null);
        QTest::newRow("new, past: completed") << QJsonObject() << -1 << ""
                                              << "  Went well.  "
                                              << "completed"
                                              << "video" << QJsonValue("Went well.");
        QTest::newRow("new, future: pending") << QJsonObject() << 1 << ""
                                              << "   "
                                              << "pending"
                                              << "video" << null;
        QTest::newRow("edit, past, pending kept")
            << QJsonObject{{"outcome", "pending"}, {"format", "phone"}} << -3 << "pending"
            << ""
            << "pending"
            << "phone" << null;
        QTest::newRow("edit, future, rejected chosen")
            << QJsonObject{{"outcome", "pending"}, {"format", "onsite"}} << 3 << "rejected"
            << "x"
            << "rejected"
            << "onsite" << QJsonValue("x");
        QTest::newRow("edit: unknown values kept")
            << QJsonObject{{"outcome", "ghosted"}, {"format", "in_person"}} << 2 << ""
            << ""
            << "ghosted"
            << "in_person" << null;
    }
    void sentRow() {
        QFETCH(QJsonObject, existing);
        QFETCH(int, dayOffset);
        QFETCH(QString, outcomeChosen);
        QFETCH(QString, notes);
        QFETCH(QString, outcome);
        QFETCH(QString, format);
        QFETCH(QJsonValue, sentNotes);
        AppFixture app(QStringLiteral("interviews-row"));
        const Seeded s = seedCompany(app, false);
        const bool editing = !existing.isEmpty();
        QString id;
        if (editing) {
            // Each edited row gets the current time and round "Technical", so only format and
            // outcome vary between cases.
            existing.insert("scheduled_at", utcText(QDateTime::currentDateTime()));
            existing.insert("round", "Technical");
            id = insertInterview(app, s.companyId, existing);
        }
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab, editing ? cards(tab).value(0) : nullptr);
        const QDate day = QDate::currentDate().addDays(dayOffset);
        pickDay(form, day);
        typeTime(form, "10:00 AM");
        findNamed<QPlainTextEdit>(form, "interviewNotesField")->setPlainText(notes);
        if (editing) {
            auto* formatMenu = findNamed<QComboBox>(form, "interviewFormatField");
            // The format menu shows the label for the stored format, including the unknown
            // "in_person".
            QCOMPARE(formatMenu->currentText(), vorlin::interviewFormatLabels().label(format));
            if (!outcomeChosen.isEmpty()) {
                auto* menu = findNamed<QComboBox>(form, "interviewOutcomeField");
                // The outcome is chosen by item data, the stored value such as "rejected", not by
                // its shown label.
                menu->setCurrentIndex(menu->findData(outcomeChosen));
            }
        }
        click(button(form, "interviewFormSave"));
        QVERIFY(waitForNoDialog(tab));

        // Expected time: local 10:00 on the picked day, converted to UTC by Qt in the Berlin zone.
        const QString scheduledAt = utcText(QDateTime(day, QTime(10, 0)));
        if (editing) {
            QCOMPARE(app.proxy().count("POST", "/rest/v1/interviews"), 0);
            const QList<QJsonObject> patches = bodies(app, "PATCH", "/rest/v1/interviews");
            QCOMPARE(patches.size(), 1);
            // An edit sends exactly these five fields in a PATCH, with no id, company or user
            // fields, and filters by the interview id.
            QCOMPARE(patches[0], (QJsonObject{{"scheduled_at", scheduledAt},
                                              {"format", format},
                                              {"round", "Technical"},
                                              {"notes", sentNotes},
                                              {"outcome", outcome}}));
            QCOMPARE(app.proxy().matching("PATCH", "/rest/v1/interviews")[0].param("id"), "eq." + id);
        } else {
            QCOMPARE(app.proxy().count("PATCH", "/rest/v1/interviews"), 0);
            const QList<QJsonObject> posts = bodies(app, "POST", "/rest/v1/interviews");
            QCOMPARE(posts.size(), 1);
            QJsonObject sent = posts[0];
            // A new interview gets a random UUID made by the client, the user's id and a creation
            // time. These are taken out so the rest can be compared exactly, with the defaults
            // "video" and "Phone Screen".
            const QUuid uuid(sent.take("id").toString());
            QVERIFY(!uuid.isNull() && uuid.version() == QUuid::Random);
            QCOMPARE(sent.take("user_id").toString(), app.user().id);
            QVERIFY(sent.take("created_at").isString());
            QCOMPARE(sent, (QJsonObject{{"company_id", s.companyId},
                                        {"scheduled_at", scheduledAt},
                                        {"format", "video"},
                                        {"round", "Phone Screen"},
                                        {"notes", sentNotes},
                                        {"outcome", outcome}}));
        }
        // The tab fetched again and shows the stored outcome.
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 2);
        QTRY_COMPARE(cards(tab).size(), 1);
        QTRY_COMPARE(findNamed<vorlin::StatusBadge>(cards(tab)[0], "interviewOutcome")->status(), outcome);
    }

    // Holding the company contacts fetch keeps the thin bar shown and the menu hidden. heldCount
    // confirms the request was sent before the state is checked.
    void interviewerArea() {
        AppFixture app(QStringLiteral("interviews-contacts"));
        const Seeded s = seedCompany(app);
        // The contacts' fetch is held back: the form shows the thin bar until they arrive.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("GET", "/rest/v1/company_contacts"); };
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        click(findNamed<QWidget>(tab, "interviewsFab"));
        QWidget* form = formOf(waitForDialog(tab));
        auto* loading = findNamed<QProgressBar>(form, "interviewContactsLoading");
        auto* menu = findNamed<QComboBox>(form, "interviewInterviewerField");
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(loading->isVisible());
        QVERIFY(!menu->isVisible());
        // The hold is cleared before release so that later contact fetches pass straight through.
        app.proxy().hold = nullptr;
        app.proxy().release();
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(!loading->isVisible());
        QCOMPARE(captionOf(menu), QStringLiteral("Interviewer (contact)"));
        // "None" comes first, then each contact as "name (role label)", or the bare name when
        // there is no role.
        QCOMPARE(menuEntries(menu), (QStringList{"None", "Alice (Hiring Manager)", "Bob"}));
        QCOMPARE(menu->currentIndex(), 0);
        QVERIFY(!findNamed<QWidget>(form, "interviewNoContacts")->isVisible());
        click(button(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(tab));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interviews"), 0);

        // A company without contacts says so.
        app.api().send("DELETE", "/rest/v1/company_contacts?company_id=eq." + s.companyId,
                       app.user().accessToken);
        QWidget* bare = openForm(tab);
        QVERIFY(!findNamed<QWidget>(bare, "interviewInterviewerField")->isVisible());
        auto* none = findNamed<vorlin::StyledText>(bare, "interviewNoContacts");
        QVERIFY(none->isVisible());
        QCOMPARE(none->text(), QStringLiteral("No contacts linked to this company yet."));
        QVERIFY(!findNamed<QWidget>(bare, "interviewContactsError")->isVisible());
        click(button(bare, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(tab));

        // A failed load shows its error, never the empty text, and Retry loads again.
        app.api().insertRow("company_contacts", app.user().accessToken,
                            {{"company_id", s.companyId}, {"contact_id", s.bob}});
        // Only Bob is linked again, so after the failed load the retried menu offers "None" and
        // "Bob".
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/company_contacts"))
                return CannedReply{500, R"({"message":"contacts unreadable"})"};
            return std::nullopt;
        };
        QWidget* failed = openForm(tab);
        auto* error = findNamed<vorlin::DialogErrorText>(failed, "interviewContactsError");
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Error: contacts unreadable"));
        QVERIFY(!findNamed<QWidget>(failed, "interviewNoContacts")->isVisible());
        QVERIFY(!findNamed<QWidget>(failed, "interviewInterviewerField")->isVisible());
        // The interceptor is removed before Retry so that the second load succeeds in the same
        // form.
        app.proxy().intercept = nullptr;
        click(findNamed<QWidget>(failed, "interviewContactsErrorRetry"));
        auto* retried = findNamed<QComboBox>(failed, "interviewInterviewerField");
        QTRY_VERIFY(retried->isVisible());
        QVERIFY(!error->isVisible());
        QCOMPARE(menuEntries(retried), (QStringList{"None", "Bob"}));
        click(button(failed, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(tab));
    }

    // Saving an edit while its contacts failed to load leaves the interviewer link as stored.
    void failedContactsLeaveTheLink() {
        AppFixture app(QStringLiteral("interviews-contacts-failed"));
        const Seeded s = seedCompany(app);
        const QString id =
            insertInterview(app, s.companyId, {{"scheduled_at", utcText(QDateTime::currentDateTime())}});
        linkInterview(app, id, s.alice);
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        // Installed after the tab has settled, so only the form's contact fetch fails. The tab's
        // own load was already done.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", "/rest/v1/company_contacts"))
                return CannedReply{500, R"({"message":"contacts unreadable"})"};
            return std::nullopt;
        };
        QWidget* form = openForm(tab, cards(tab).value(0));
        QVERIFY(findNamed<QWidget>(form, "interviewContactsError")->isVisible());
        findNamed<QPlainTextEdit>(form, "interviewNotesField")->setPlainText("Bring the portfolio");
        click(button(form, "interviewFormSave"));
        QVERIFY(waitForNoDialog(tab));
        QCOMPARE(app.rows("interviews", "id=eq." + id).at(0)["notes"].toString(),
                 QStringLiteral("Bring the portfolio"));
        // No link or unlink call is made, and Alice stays linked, even though the form could not
        // show her.
        QCOMPARE(linkCalls(app), QStringList());
        QCOMPARE(interviewContactIds(app, id), QStringList{s.alice});
    }

    // Calls use short names that are replaced by ids before comparing. "stray" is linked to the
    // interview but not to the company, so the menu opens on None and saving None unlinks it.
    void interviewerLink_data() {
        QTest::addColumn<bool>("editing");
        QTest::addColumn<QString>(
            "linkedAtLoad"); // "", "alice", "bob" or "stray" (not linked to the company)
        QTest::addColumn<QString>("shownAtOpen");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<QStringList>("linkedAfter");
        QTest::newRow("new: link") << false << ""
                                   << "None"
                                   << "Alice (Hiring Manager)" << QStringList{"link:alice"}
                                   << QStringList{"alice"};
        QTest::newRow("new: none") << false << ""
                                   << "None"
                                   << "None" << QStringList{} << QStringList{};
        QTest::newRow("edit: link") << true << ""
                                    << "None"
                                    << "Bob" << QStringList{"link:bob"} << QStringList{"bob"};
        QTest::newRow("edit: change")
            << true << "alice"
            << "Alice (Hiring Manager)"
            << "Bob" << QStringList{"unlink:alice", "link:bob"} << QStringList{"bob"};
        QTest::newRow("edit: None") << true << "alice"
                                    << "Alice (Hiring Manager)"
                                    << "None" << QStringList{"unlink:alice"} << QStringList{};
        QTest::newRow("edit: same") << true << "bob"
                                    << "Bob"
                                    << "Bob" << QStringList{} << QStringList{"bob"};
        QTest::newRow("edit: stray link removed") << true << "stray"
                                                  << "None"
                                                  << "None" << QStringList{"unlink:stray"} << QStringList{};
    }
    void interviewerLink() {
        QFETCH(bool, editing);
        QFETCH(QString, linkedAtLoad);
        QFETCH(QString, shownAtOpen);
        QFETCH(QString, choose);
        QFETCH(QStringList, calls);
        QFETCH(QStringList, linkedAfter);
        AppFixture app(QStringLiteral("interviews-link"));
        const Seeded s = seedCompany(app);
        const QString stray = app.insertRow("contacts", {{"name", "Stray"}})["id"].toString();
        const QHash<QString, QString> ids{{"alice", s.alice}, {"bob", s.bob}, {"stray", stray}};
        // Replaces short names with ids and sorts, because the stored links are compared
        // regardless of order. The expected calls below are not sorted, since an unlink must come
        // before a link.
        auto resolve = [&ids](QStringList list) {
            for (QString& item : list)
                for (auto it = ids.begin(); it != ids.end(); ++it)
                    item.replace(it.key(), it.value());
            list.sort();
            return list;
        };
        QString id;
        if (editing) {
            id = insertInterview(app, s.companyId, {{"scheduled_at", utcText(QDateTime::currentDateTime())}});
            if (!linkedAtLoad.isEmpty())
                linkInterview(app, id, ids[linkedAtLoad]);
        }
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab, editing ? cards(tab).value(0) : nullptr);
        auto* menu = findNamed<QComboBox>(form, "interviewInterviewerField");
        QCOMPARE(menu->currentText(), shownAtOpen);
        chooseInterviewer(form, choose);
        click(button(form, "interviewFormSave"));
        QVERIFY(waitForNoDialog(tab));
        // A new interview's id is made by the client, so it is read back from the store.
        if (!editing)
            id = app.rows("interviews", "company_id=eq." + s.companyId).at(0)["id"].toString();
        QStringList expected = calls;
        for (QString& call : expected)
            for (auto it = ids.begin(); it != ids.end(); ++it)
                call.replace(it.key(), it.value());
        QCOMPARE(linkCalls(app), expected);
        // Every unlink is filtered by this interview, and every link body names it.
        for (const ProxiedRequest& r : app.proxy().matching("DELETE", "/rest/v1/interview_contacts"))
            QCOMPARE(r.param("interview_id"), "eq." + id);
        for (const QJsonObject& body : bodies(app, "POST", "/rest/v1/interview_contacts"))
            QCOMPARE(body["interview_id"].toString(), id);
        QCOMPARE(interviewContactIds(app, id), resolve(linkedAfter));
    }

    void invalidTimeIsRefused() {
        AppFixture app(QStringLiteral("interviews-badtime"));
        seedCompany(app, false);
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab);
        // Only digits, ":", a, p, m and spaces get in.
        typeTime(form, "q7x:4#5 pM!");
        // Characters other than digits, ":", a, p, m and spaces are dropped, so "q7x:4#5 pM!"
        // becomes "7:45 pM".
        QCOMPARE(findNamed<QLineEdit>(form, "interviewTimeField")->text(), QStringLiteral("7:45 pM"));
        // Hour 25, a one-digit minute, an empty field and a split "p m" are each refused. The form
        // stays open, the button is not left busy, and the typed text stays.
        for (const char* typed : {"25:00", "9:5", "", "7:45 p m"}) {
            typeTime(form, typed);
            click(button(form, "interviewFormSave"));
            QTRY_COMPARE(kit::ui::shownSnackBarText(tab),
                         QStringLiteral("Invalid time format. Use e.g. 10:30 AM"));
            // Snack bars are cleared after each case so the next check sees a fresh message.
            kit::ui::clearSnackBars(tab);
            QVERIFY(topDialog(tab) == form->parentWidget());
            QVERIFY(!kit::ui::isButtonBusy(button(form, "interviewFormSave")));
            QCOMPARE(findNamed<QLineEdit>(form, "interviewTimeField")->text(), QString::fromLatin1(typed));
        }
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interviews"), 0);
    }

    // The form makes one id; once the interview is stored, "Add" again updates it instead.
    void addAgainAfterAFailure_data() {
        // "failing" is the path whose first POST fails. When the link fails, the interview is
        // already stored, so Add again sends one PATCH. When the create fails, it sends a second
        // POST with the same id.
        QTest::addColumn<QByteArray>("failing"); // the first request of this table fails
        QTest::addColumn<QString>("secondChoice");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("patches");
        QTest::addColumn<QStringList>("linked");
        QTest::newRow("link failed, same interviewer")
            << QByteArray("/rest/v1/interview_contacts") << "Alice (Hiring Manager)" << 1 << 1
            << QStringList{"alice"};
        QTest::newRow("link failed, then Bob")
            << QByteArray("/rest/v1/interview_contacts") << "Bob" << 1 << 1 << QStringList{"bob"};
        QTest::newRow("link failed, then None")
            << QByteArray("/rest/v1/interview_contacts") << "None" << 1 << 1 << QStringList{};
        QTest::newRow("create failed") << QByteArray("/rest/v1/interviews") << "Alice (Hiring Manager)" << 2
                                       << 0 << QStringList{"alice"};
    }
    void addAgainAfterAFailure() {
        QFETCH(QByteArray, failing);
        QFETCH(QString, secondChoice);
        QFETCH(int, posts);
        QFETCH(int, patches);
        QFETCH(QStringList, linked);
        AppFixture app(QStringLiteral("interviews-again"));
        const Seeded s = seedCompany(app);
        // Shared so that every copy of the interceptor sees the same flag, and the failure happens
        // only once.
        auto failed = std::make_shared<bool>(false);
        app.proxy().intercept = [failing, failed](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (!*failed && r.is("POST", failing)) {
                *failed = true;
                return CannedReply{500, R"({"message":"Injected failure"})"};
            }
            return std::nullopt;
        };
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab);
        // A past day makes the new interview "completed", which both the PATCH and the stored row
        // must keep.
        const QDate past = QDate::currentDate().addDays(-2);
        pickDay(form, past);
        chooseInterviewer(form, "Alice (Hiring Manager)");
        QPushButton* add = button(form, "interviewFormSave");
        click(add);
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Error: Injected failure"));
        QTRY_VERIFY(add->isEnabled() && !kit::ui::isButtonBusy(add));
        QVERIFY(topDialog(tab) == form->parentWidget());
        // The tab has not refetched after the failure: its first load is still the only GET.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 1);

        chooseInterviewer(form, secondChoice);
        findNamed<QPlainTextEdit>(form, "interviewNotesField")->setPlainText("Second try");
        click(add);
        QVERIFY(waitForNoDialog(tab));
        const QJsonArray stored = app.rows("interviews", "company_id=eq." + s.companyId);
        QCOMPARE(stored.size(), 1);
        const QString id = stored.at(0)["id"].toString();
        QCOMPARE(stored.at(0)["notes"].toString(), QStringLiteral("Second try"));
        QCOMPARE(stored.at(0)["outcome"].toString(), QStringLiteral("completed"));
        const QList<QJsonObject> postBodies = bodies(app, "POST", "/rest/v1/interviews");
        QCOMPARE(postBodies.size(), posts);
        // Every POST carries the one id the form made, so the retry cannot create a second
        // interview.
        for (const QJsonObject& body : postBodies)
            QCOMPARE(body["id"].toString(), id);
        const QList<QJsonObject> patchBodies = bodies(app, "PATCH", "/rest/v1/interviews");
        QCOMPARE(patchBodies.size(), patches);
        if (patches > 0) {
            QCOMPARE(sortedKeys(patchBodies[0]),
                     (QStringList{"format", "notes", "outcome", "round", "scheduled_at"}));
            QCOMPARE(patchBodies[0]["outcome"].toString(), QStringLiteral("completed"));
            QCOMPARE(app.proxy().matching("PATCH", "/rest/v1/interviews")[0].param("id"), "eq." + id);
        }
        // Nothing was linked by the failed call, so nothing is unlinked.
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/interview_contacts"), 0);
        QStringList expected;
        for (const QString& name : linked)
            expected << (name == "alice" ? s.alice : s.bob);
        expected.sort();
        QCOMPARE(interviewContactIds(app, id), expected);
        // One refetch follows the successful second Add.
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 2);
    }

    void busyWhileSaving_data() {
        QTest::addColumn<bool>("cancelWhileSaving");
        QTest::newRow("saved") << false;
        QTest::newRow("cancelled while saving") << true;
    }
    void busyWhileSaving() {
        QFETCH(bool, cancelWhileSaving);
        AppFixture app(QStringLiteral("interviews-busy"));
        const Seeded s = seedCompany(app, false);
        // The create is held so the form's state can be checked while the save is still
        // outstanding.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/interviews"); };
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab);
        QPushButton* add = button(form, "interviewFormSave");
        QPushButton* cancel = button(form, "interviewFormCancel");
        click(add);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // While saving, Add is busy and disabled, but Cancel stays enabled.
        QVERIFY(kit::ui::isButtonBusy(add));
        QVERIFY(!add->isEnabled());
        QVERIFY(cancel->isEnabled());
        if (cancelWhileSaving) {
            click(cancel);
            QVERIFY(waitForNoDialog(tab));
        }
        app.proxy().hold = nullptr;
        app.proxy().release();
        // The held insert still reaches the store after release, cancelled or not.
        QTRY_COMPARE(app.rows("interviews", "company_id=eq." + s.companyId).size(), 1);
        if (cancelWhileSaving) {
            // The write stands; the closed form neither refreshes the tab nor reports.
            QTRY_COMPARE(app.proxy().outstanding(), 0);
            QTest::qWait(50);
            QCOMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 1);
            QCOMPARE(kit::ui::shownSnackBarText(tab), QString());
            QCOMPARE(tabPage(tab), QStringLiteral("interviewsEmpty"));
        } else {
            QVERIFY(waitForNoDialog(tab));
            QTRY_COMPARE(cards(tab).size(), 1);
        }
    }

    // The picker range runs from a year before today to two years after. Days 800 back or 1100
    // ahead lie outside it, so the range must stretch to include them.
    void datePicker_data() {
        QTest::addColumn<int>("storedDayOffset"); // 0: a new interview
        QTest::newRow("new") << 0;
        QTest::newRow("two years ago") << -800;
        QTest::newRow("three years ahead") << 1100;
    }
    void datePicker() {
        QFETCH(int, storedDayOffset);
        AppFixture app(QStringLiteral("interviews-picker"));
        const Seeded s = seedCompany(app, false);
        const QDate today = QDate::currentDate();
        const QDate stored = today.addDays(storedDayOffset);
        if (storedDayOffset != 0)
            insertInterview(app, s.companyId, {{"scheduled_at", utcText(QDateTime(stored, QTime(9, 0)))}});
        InterviewsTab* tab = openTab(app);
        QTRY_VERIFY(settled(tab));
        QWidget* form = openForm(tab, storedDayOffset != 0 ? cards(tab).value(0) : nullptr);
        const QDate formDay =
            storedDayOffset != 0 ? stored : QDateTime::currentDateTime().addSecs(24 * 3600).date();
        auto* dateField = findNamed<vorlin::DateFieldRow>(form, "interviewDateField");
        click(dateField);
        const DatePickerState picker = datePickerState(form);
        QCOMPARE(picker.selected, formDay);
        // For the stored day 800 days back the first day is that day itself; for a new form it is
        // today minus 365.
        QCOMPARE(picker.first, std::min(today.addDays(-365), formDay));
        QCOMPARE(picker.last, std::max(today.addDays(730), formDay));
        // Another day selected, then dismissed: nothing changes.
        QWidget* pickerCard = topDialog(form);
        // The selection is changed directly on the calendar and then cancelled, so the field must
        // keep its old day.
        pickerCard->findChild<QCalendarWidget*>("datePickerCalendar")->setSelectedDate(today.addDays(7));
        click(pickerCard->findChild<QPushButton*>("datePickerCancel"));
        QTRY_COMPARE(topDialog(form), form->parentWidget());
        QTest::qWait(50);
        QCOMPARE(dateField->shownText(), dayText(formDay));
        pickDay(form, today.addDays(5));
        QCOMPARE(dateField->shownText(), dayText(today.addDays(5)));
    }

    void deleteAsksFirst_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Delete") << "delete";
    }
    void deleteAsksFirst() {
        QFETCH(QString, answer);
        AppFixture app(QStringLiteral("interviews-delete"));
        const Seeded s = seedCompany(app);
        const QString id = insertInterview(app, s.companyId, {{"round", "Final"}});
        linkInterview(app, id, s.alice);
        InterviewsTab* tab = openTab(app);
        QTRY_COMPARE(cards(tab).size(), 1);
        QWidget* form = openForm(tab, cards(tab)[0]);
        QWidget* formCard = form->parentWidget();
        click(button(form, "interviewFormDelete"));
        // The confirmation opens on top of the form card, not in place of it.
        QWidget* confirm = waitForDialog(tab, formCard);
        QCOMPARE(findNamed<QLabel>(confirm, "confirmDialogTitle")->text(),
                 QStringLiteral("Delete interview?"));
        QCOMPARE(findNamed<QLabel>(confirm, "confirmDialogMessage")->text(),
                 QStringLiteral("This cannot be undone."));
        QCOMPARE(findNamed<QPushButton>(confirm, "confirmDialogCancel")->text(), QStringLiteral("Cancel"));
        QCOMPARE(findNamed<QPushButton>(confirm, "confirmDialogConfirm")->text(), QStringLiteral("Delete"));
        // Cancel returns to the form with Delete enabled again, and nothing is deleted.
        if (answer == "cancel") {
            click(findNamed<QWidget>(confirm, "confirmDialogCancel"));
            QTRY_COMPARE(topDialog(tab), formCard);
            QTest::qWait(100);
            QCOMPARE(app.proxy().count("DELETE", "/rest/v1/interviews"), 0);
            QVERIFY(button(form, "interviewFormDelete")->isEnabled());
            QCOMPARE(app.rows("interviews", "id=eq." + id).size(), 1);
            return;
        }
        // The delete is held to check the form while it runs: Delete busy, Save disabled, Cancel
        // enabled.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("DELETE", "/rest/v1/interviews"); };
        click(findNamed<QWidget>(confirm, "confirmDialogConfirm"));
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(kit::ui::isButtonBusy(button(form, "interviewFormDelete")));
        QVERIFY(!button(form, "interviewFormSave")->isEnabled());
        QVERIFY(button(form, "interviewFormCancel")->isEnabled());
        app.proxy().hold = nullptr;
        app.proxy().release();
        QVERIFY(waitForNoDialog(tab));
        const auto deletes = app.proxy().matching("DELETE", "/rest/v1/interviews");
        QCOMPARE(deletes.size(), 1);
        QCOMPARE(deletes[0].param("id"), "eq." + id);
        // Exactly one delete by id is sent, and no unlink call is made for Alice's link.
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/interview_contacts"), 0);
        QCOMPARE(app.rows("interviews", "id=eq." + id).size(), 0);
        QTRY_COMPARE(tabPage(tab), QStringLiteral("interviewsEmpty"));
    }

    void screenshots_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // Four interviews: the upcoming one is linked to Alice so that the edit picture shows her, and
    // one has no time, so it is listed last.
    void screenshots() {
        QFETCH(QString, theme);
        AppFixture app(QStringLiteral("interviews-shots"), QSize(1180, 800));
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        const Seeded s = seedCompany(app);
        const QDate today = QDate::currentDate();
        const QString first =
            insertInterview(app, s.companyId,
                            {{"scheduled_at", utcText(QDateTime(today.addDays(3), QTime(14, 30)))},
                             {"round", "Technical"},
                             {"format", "video"},
                             {"outcome", "pending"},
                             {"notes", "System design with the platform team."}});
        linkInterview(app, first, s.alice);
        insertInterview(app, s.companyId,
                        {{"scheduled_at", utcText(QDateTime(today.addDays(-4), QTime(10, 0)))},
                         {"round", "Hiring Manager"},
                         {"format", "onsite"},
                         {"outcome", "advanced"}});
        insertInterview(app, s.companyId,
                        {{"scheduled_at", utcText(QDateTime(today.addDays(-12), QTime(9, 15)))},
                         {"round", "Phone Screen"},
                         {"format", "phone"},
                         {"outcome", "completed"}});
        insertInterview(app, s.companyId, {{"format", "async"}, {"outcome", "rejected"}});
        InterviewsTab* tab = openTab(app);
        QTRY_COMPARE(cards(tab).size(), 4);
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        // processEvents flushes pending paints first. A file such as "interviews-tab-light.png" is
        // written only when the directory variable is set.
        auto save = [&](const QString& name) {
            QCoreApplication::processEvents();
            const QImage shot = app.window()->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QVERIFY(shot.save(QDir(dir).filePath(name + "-" + theme + ".png")));
            }
        };
        save("interviews-tab");
        QWidget* form = openForm(tab, cards(tab)[0]);
        QCOMPARE(findNamed<QComboBox>(form, "interviewInterviewerField")->currentText(),
                 QStringLiteral("Alice (Hiring Manager)"));
        save("interview-form-edit");
        click(button(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(tab));
        // The new form is opened last for the third picture; it is left open when the test ends.
        openForm(tab);
        save("interview-form-add");
    }
};

QTEST_MAIN(TestInterviewsTab)
#include "test_interviews_tab.moc"
