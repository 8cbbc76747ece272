// Renders the companies list (empty, filtered, 50 companies), the add-company dialog and the company
// page's Overview, Activity and Notes tabs in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep
// the pictures as PNG files.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/companies/company_detail_screen.h"
#include "screens/companies/tabs/tab_page.h"
#include "widgets/vorlin_chip.h"

#include <ui/refreshable_area.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

namespace {

// Collects the warning and critical messages that recordMessage keeps; renders and lowWindow clear
// it at their start and fail at their end if anything is left in it.
QStringList g_warnings;
// The handler that was installed before initTestCase, so recordMessage can still pass each message
// on and cleanupTestCase can put it back.
QtMessageHandler g_previous = nullptr;

// Keeps only warning and critical messages, minus the three texts the offscreen platform raises.
// Every message, kept or not, is still forwarded to the earlier handler, so the usual test output
// is unchanged.
void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtWarningMsg || type == QtCriticalMsg) &&
        // The offscreen platform's own limits, met by any menu or window.
        !message.contains(QLatin1String("propagateSizeHints")) &&
        !message.contains(QLatin1String("support raise()")) &&
        !message.contains(QLatin1String("grabbing the keyboard")))
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Indexed as i % 5 and i % 6 in seedFifty, so each modulus there has to match the number of
// entries in its array.
const char* const kIndustries[] = {"Software", "Fintech", "Healthcare", "Retail", "Academia"};
const char* const kCities[] = {"Berlin", "Lisbon", "Toronto", "Remote", "Oslo", "Austin"};

// Posts 50 companies in one request and returns the id of "Acme Robotics" through firstId. The
// moduli spread the gaps: row 6 has no industry (6 % 7 == 6), row 3 no location (3 % 4 == 3) and
// row 8 no status (8 % 9 == 8). Interest runs 1 to 5 (i % 5 + 1). Rows from index 10 on are named
// with a zero-padded number, so i = 10 gives "Company 11". created_at moves back by 86400 per row,
// starting at -172800.
void seedFifty(AppFixture& app, QString* firstId) {
    QJsonArray rows;
    const QStringList statuses{"Interested",     "Applied",  "In Contact", "Interviewing",
                               "Offer Received", "Rejected", "Closed"};
    const QStringList names{"Acme Robotics",   "Northwind", "Globex",           "Initech",
                            "Umbrella Health", "Hooli",     "Stark Industries", "Wayne Enterprises",
                            "Tyrell",          "Cyberdyne"};
    for (int i = 0; i < 50; ++i) {
        QJsonObject row{
            {"user_id", app.user().id},
            {"name",
             i < names.size() ? names[i] : QStringLiteral("Company %1").arg(i + 1, 2, 10, QChar('0'))},
            {"industry", i % 7 == 6 ? QJsonValue(QJsonValue::Null) : QJsonValue(kIndustries[i % 5])},
            {"location", i % 4 == 3 ? QJsonValue(QJsonValue::Null) : QJsonValue(kCities[i % 6])},
            {"status", i % 9 == 8 ? QJsonValue(QJsonValue::Null) : QJsonValue(statuses[i % 7])},
            {"interest_level", i % 5 + 1},
            {"created_at", localStamp(-86400 * (i + 2))},
            {"updated_at", localStamp(-3600 * 7 * i)}};
        rows.append(row);
    }
    // The Prefer header asks the backend to send the stored rows back, ids included; the loop
    // below needs those ids. Any status other than 201 throws, so the seeding cannot fail
    // silently.
    const auto response = app.api().sendJson("POST", "/rest/v1/companies", app.user().accessToken, rows,
                                             {{"Prefer", "return=representation"}});
    if (response.status != 201)
        throw std::runtime_error("seeding failed: " + response.body.toStdString());
    const QJsonArray stored = response.array();
    // If no stored row has that name, firstId stays empty, and the action item and the later PATCH
    // and activity rows are then sent with an empty company id.
    for (const QJsonValue& row : stored) {
        if (row["name"].toString() == QLatin1String("Acme Robotics"))
            *firstId = row["id"].toString();
    }
    // Two open action items, on the first company and on the fourth row of the response, so the
    // list has some rows with pending actions.
    app.insertRow("action_items", {{"title", "Follow up"}, {"company_id", *firstId}, {"completed", false}});
    app.insertRow(
        "action_items",
        {{"title", "Prep"}, {"company_id", stored[3].toObject()["id"].toString()}, {"completed", false}});
}

} // namespace

class TestCompaniesScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        // Chips fade to a new selection over 200 ms.
        auto settled = [&app] {
            // A visible chip that is still animating would be grabbed halfway through its fade, so
            // the picture is taken only once none of them animates.
            for (auto* chip : app.window()->findChildren<vorlin::VorlinChip*>())
                if (chip->isVisible() && chip->isAnimating())
                    return false;
            return true;
        };
        // Polls until the chips settle, or fails when the QTRY timeout runs out.
        QTRY_VERIFY(settled());
        // Handles any paint and layout events still queued before the window is grabbed.
        QCoreApplication::processEvents();
        const QImage shot = app.window()->grab().toImage();
        QVERIFY(!shot.isNull());
        // Pictures are always taken and checked to be non-null. They are written to disk only when
        // the variable is set; mkpath also creates missing parent folders.
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
        }
    }

private Q_SLOTS:
    // The handler is installed once for the whole class, so every data row of every test is
    // recorded.
    void initTestCase() { g_previous = qInstallMessageHandler(recordMessage); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // One row per theme. dropDownsAndFocus_data and lowWindow_data reuse it, so every test here
    // runs once in light and once in dark.
    void renders_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void renders() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        const vorlin::VorlinColors& palette =
            dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light();
        // Only messages from this row's run count toward the check at the end.
        g_warnings.clear();
        AppFixture app(QStringLiteral("shots"), QSize(1180, 800));
        // The preference is set before start, so the window opens directly in the chosen theme;
        // the QTRY below waits until the window's tokens match the palette.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.start(QStringLiteral("/companies"));
        QTRY_VERIFY(vorlin::tokens(app.window()) == palette);

        auto* list = openCompanies(app);
        // Taken before seedFifty runs, so this shows the list with no companies.
        save(app, "companies-empty-" + theme);

        QString firstId;
        seedFifty(app, &firstId);
        // The list fetched its rows before seeding, so it is refreshed by hand. The test then
        // waits for all 50 names and for the first row's data before the picture.
        findNamed<kit::ui::RefreshableArea>(list, "companiesRefreshable")->refresh();
        QTRY_COMPARE(shownNames(list).size(), 50);
        QTRY_VERIFY(companiesList(list)->model()->index(0, 0).data().isValid());
        save(app, "companies-50-" + theme);

        // Searching for "o" with the Applied chip chosen should leave a match count line. The
        // second click on the chip and the closed search come before the dialog picture.
        typeSearch(list, "o");
        clickStatusChip(list, "Applied");
        QTRY_VERIFY(!matchCountLine(list).isEmpty());
        save(app, "companies-filtered-" + theme);
        clickStatusChip(list, "Applied");
        click(findNamed<QWidget>(list, "closeSearchButton"));

        click(findNamed<QWidget>(list, "addCompanyButton"));
        QTRY_VERIFY(topDialog(list));
        save(app, "add-company-" + theme);
        // The test waits until the dialog is gone, so it cannot show up in the company page
        // pictures.
        QTest::keyClick(topDialog(list), Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(list));

        // Both activity rows and the PATCH that fills the Overview's fields go in before the
        // company is opened, so the page's first fetch already carries them.
        app.insertRow("activity_log", {{"company_id", firstId},
                                       {"type", "Email"},
                                       {"description", "Sent a follow-up to the recruiter."},
                                       {"occurred_at", localStamp(-3600 * 3)}});
        app.insertRow("activity_log", {{"company_id", firstId},
                                       {"type", "Status Change"},
                                       {"description", "Moved from Interested to Applied."},
                                       {"source", "automation"},
                                       {"annotation", "Applied through the careers page."},
                                       {"occurred_at", localStamp(-86400 * 2)}});
        app.api().sendJson(
            "PATCH", "/rest/v1/companies?id=eq." + firstId, app.user().accessToken,
            QJsonObject{{"website", "https://acme-robotics.example"},
                        {"contact_origin", "referral"},
                        {"current_round", "Technical"},
                        {"size", "201-500"},
                        {"notes", "Met Dana at the robotics meetup.\nAsk about the platform team."}});
        clickRow(list, "Acme Robotics");
        QTRY_VERIFY(findNamed<QWidget>(app.currentPage(), "companyDetailView"));
        auto* page = qobject_cast<vorlin::CompanyDetailScreen*>(app.currentPage());
        // The empty attachments message being visible is the sign the Overview has finished
        // loading.
        QTRY_VERIFY(findNamed<QWidget>(page, "attachmentsEmpty") &&
                    findNamed<QWidget>(page, "attachmentsEmpty")->isVisible());
        save(app, "company-overview-" + theme);
        auto* scroll = findNamed<QScrollArea>(page, "overviewScroll");
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        save(app, "company-overview-end-" + theme);
        // Index 1 is Activity, 7 Notes and 2 Actions, following the tab order Overview, Activity,
        // Actions, Interviews, Contacts, Applications, Offers, Notes.
        findNamed<QTabBar>(page, "companyTabs")->setCurrentIndex(1);
        QTRY_VERIFY(findNamed<QWidget>(page, "timelineEntry"));
        save(app, "company-activity-" + theme);
        findNamed<QTabBar>(page, "companyTabs")->setCurrentIndex(7);
        auto* notes = findNamed<QPlainTextEdit>(page, "notesField");
        notes->moveCursor(QTextCursor::End);
        // Text is added after the stored notes, so the picture shows the tab with an unsaved
        // change.
        notes->insertPlainText("\nFollow up on Friday.");
        save(app, "company-notes-" + theme);
        findNamed<QTabBar>(page, "companyTabs")->setCurrentIndex(2);
        save(app, "company-actions-" + theme);
        // On failure, every recorded warning is listed, one per line.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }

    // The add-company form's drop-downs opened one by one, and keyboard focus on a star and an icon
    // button.
    void dropDownsAndFocus_data() { renders_data(); }
    void dropDownsAndFocus() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        AppFixture app(QStringLiteral("shots-menus"), QSize(1000, 820));
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.start(QStringLiteral("/companies"));
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        auto* list = openCompanies(app);
        click(findNamed<QWidget>(list, "addCompanyButton"));
        QTRY_VERIFY(topDialog(list));
        QWidget* dialog = topDialog(list);
        // pictureEachDropDown returns the problems it found; an empty list is the pass.
        QCOMPARE(pictureEachDropDown(app.window(), dialog, "add-company-", theme), QStringList());
        // Keyboard focus is only given inside the active window, so the window is activated before
        // focus rings are checked.
        app.window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.window()));
        auto* star = findNamed<QWidget>(dialog, "star3");
        // focusRingFault returns an empty string when the star's focus ring is drawn with the
        // theme's ring colour.
        QCOMPARE(focusRingFault(star, vorlin::tokens(star).ring()), QString());
        save(app, "focus-star-" + theme);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(list));
        auto* icon = findNamed<QWidget>(list, "sortButton");
        // When the list has no widget named sortButton, its focus check and picture are skipped.
        if (icon) {
            QCOMPARE(focusRingFault(icon, vorlin::tokens(icon).ring()), QString());
            save(app, "focus-icon-button-" + theme);
        }
    }

    // A low window: the shell, the refused add-company form, the overview's stars, the offers tab, the
    // add-offer form with its date field and the delete confirmation.
    void lowWindow_data() { renders_data(); }
    void lowWindow() {
        QFETCH(bool, dark);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        g_warnings.clear();
        // A window 500 pixels tall; the size checks here and at the end show that no screen or
        // dialog makes the window grow.
        AppFixture app(QStringLiteral("shots-low"), QSize(1000, 500));
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        // The company and its offer are inserted before start, so the first list fetch and the
        // Offers tab already have them. The offer's deadline is 86400 * 9 ahead.
        const QString id =
            app.insertCompany(
                   {{"name", "Acme Robotics"}, {"status", "Offer Received"}, {"interest_level", 2}})["id"]
                .toString();
        app.insertRow("offers", {{"company_id", id},
                                 {"role_title", "Staff Engineer"},
                                 {"base_salary", 185000},
                                 {"status", "negotiating"},
                                 {"deadline", localStamp(86400 * 9)}});
        app.start(QStringLiteral("/companies"));
        QTRY_VERIFY(vorlin::tokens(app.window()) ==
                    (dark ? vorlin::VorlinColors::dark() : vorlin::VorlinColors::light()));
        auto* list = openCompanies(app);
        QCOMPARE(app.window()->size(), QSize(1000, 500));
        save(app, "shell-1000x500-" + theme);

        click(findNamed<QWidget>(list, "addCompanyButton"));
        QTRY_VERIFY(topDialog(list));
        // Saving the empty form is refused; the test waits for the name error to show before the
        // picture.
        click(findNamed<QWidget>(topDialog(list), "addCompanySave"));
        QTRY_VERIFY(findNamed<QWidget>(topDialog(list), "companyNameError")->isVisible());
        save(app, "add-company-refused-" + theme);
        QTest::keyClick(topDialog(list), Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(list));

        auto* page = openCompanyPage(app, "Acme Robotics");
        QTRY_VERIFY(findNamed<QWidget>(page, "attachmentsEmpty") &&
                    findNamed<QWidget>(page, "attachmentsEmpty")->isVisible());
        save(app, "overview-stars-" + theme);
        auto* offers = qobject_cast<vorlin::CompanyTabPage*>(showCompanyTab(page, "Offers"));
        QVERIFY(offers);
        QTRY_VERIFY(findNamed<QWidget>(offers, "offerSalary"));
        save(app, "offers-tab-" + theme);
        click(offers->floatingButton());
        QWidget* dialog = waitForDialog(page);
        QVERIFY(findNamed<QWidget>(dialog, "offerDeadlineField"));
        save(app, "add-offer-dialog-" + theme);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!topDialog(page));

        click(findNamed<QWidget>(page, "companyMenuButton"));
        auto* menu = findNamed<QMenu>(page, "companyMenu");
        QTRY_VERIFY(menu->isVisible());
        // The menu is hidden and its first action triggered directly. In the detail tests that is
        // the menu's only action, "Delete company".
        menu->hide();
        menu->actions()[0]->trigger();
        QTRY_VERIFY(topDialog(page));
        save(app, "confirm-delete-" + theme);
        // Cancel keeps the company, and the size check after it covers the confirmation as well.
        click(findNamed<QWidget>(topDialog(page), "confirmDialogCancel"));
        QTRY_VERIFY(!topDialog(page));
        QCOMPARE(app.window()->size(), QSize(1000, 500));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestCompaniesScreenshots)
#include "test_companies_screenshots.moc"
