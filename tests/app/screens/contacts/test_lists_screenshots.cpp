// Renders the contacts, applications and offers lists with rows and empty, the contact page and the
// contact and application forms in the light and the dark theme. Set VORLIN_SHOTS_DIR to keep the
// pictures as PNG files.
#include "app_fixture.h"
#include "contact_helpers.h"
#include "dashboard_helpers.h"
#include "screenshots.h"
#include "tab_helpers.h"

#include "core/vorlin_colors.h"
#include "screens/applications/applications_list_screen.h"
#include "screens/contacts/contact_detail_screen.h"
#include "screens/contacts/contacts_list_screen.h"
#include "screens/offers/offers_list_screen.h"
#include "widgets/painted_list.h"
#include "widgets/vorlin_chip.h"

#include <ui/refreshable_area.h>

#include <QComboBox>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

namespace {

// Fills the database for the filled-list shots: three companies, four contacts, four applications
// and two offers. Ada is linked to both Acme and Globex, so her page lists two companies.
// Northwind gets no links, and "dana" is inserted with no extra fields.
void seed(AppFixture& app) {
    const QString acme = insertCompanyNamed(app, "Acme Robotics");
    const QString globex = insertCompanyNamed(app, "Globex");
    insertCompanyNamed(app, "Northwind Traders");
    const QString ada = insertContact(app, "Ada Lovelace",
                                      {{"role", "hiring_manager"},
                                       {"email", "ada@acme.example"},
                                       {"phone", "+1 555 0100"},
                                       {"linkedin_url", "https://linkedin.com/in/ada"},
                                       {"job_title", "VP of Engineering"},
                                       {"notes", "Met at the robotics meetup."}});
    linkContact(app, acme, ada);
    linkContact(app, globex, ada);
    insertContact(app, "Ben Ortiz", {{"role", "external_recruiter"}});
    insertContact(app, "Cleo Park", {{"email", "cleo@globex.example"}});
    insertContact(app, "dana", {});
    const QStringList statuses{"submitted", "acknowledged", "rejected", "in_progress"};
    // i % 2 alternates the company: rows 0 and 2 go to Acme and rows 1 and 3 go to Globex.
    // applied_at is 86400 * (i + 1) seconds in the past, so the four rows are one to four days
    // apart.
    for (int i = 0; i < 4; ++i)
        app.insertRow("applications",
                      {{"company_id", i % 2 ? globex : acme},
                       {"role_title", QStringList{"Staff Engineer", "Designer", "Analyst", "Lead"}[i]},
                       {"status", statuses[i]},
                       {"applied_at", localStamp(-86400 * (i + 1))}});
    // The deadline is two days and one hour ahead. The second offer sets only company, title and
    // deadline, so that row shows no salary or status.
    app.insertRow("offers", {{"company_id", acme},
                             {"role_title", "Staff Engineer"},
                             {"base_salary", 185000},
                             {"status", "negotiating"},
                             {"deadline", localStamp(86400 * 2 + 3600)}});
    app.insertRow("offers",
                  {{"company_id", globex}, {"role_title", "Designer"}, {"deadline", localStamp(86400 * 9)}});
}

} // namespace

class TestListsScreenshots : public QObject {
    Q_OBJECT

    void save(AppFixture& app, const QString& name) {
        // Returns false while any visible chip is still animating, so a picture never catches a
        // chip mid-transition. Hidden chips are ignored.
        auto settled = [&app] {
            for (auto* chip : app.window()->findChildren<vorlin::VorlinChip*>())
                if (chip->isVisible() && chip->isAnimating())
                    return false;
            return true;
        };
        QTRY_VERIFY(settled());
        QVERIFY(saveScreenshot(app.window(), name));
    }

    // Navigates to location and then polls until the current page is a Screen whose stack named
    // body shows a page not named "...Loading". It returns the last page seen, which is null if
    // the page never became a Screen.
    template <class Screen> Screen* show(AppFixture& app, const QString& location, const char* body) {
        app.router()->go(location);
        Screen* screen = nullptr;
        waitFor([&] {
            screen = qobject_cast<Screen*>(app.currentPage());
            auto* stack = screen ? findNamed<QStackedWidget>(screen, body) : nullptr;
            return stack && !stack->currentWidget()->objectName().endsWith(QLatin1String("Loading"));
        });
        return screen;
    }

private Q_SLOTS:
    // Runs renders once with the light palette and once with the dark one.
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
        WarningRecorder warnings;
        AppFixture app(QStringLiteral("list-shots"), QSize(1100, 760));
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        app.start(QStringLiteral("/contacts"));
        QTRY_VERIFY(vorlin::tokens(app.window()) == palette);

        // The three empty shots are taken before seed runs, so they show each list's empty state.
        QVERIFY(show<vorlin::ContactsListScreen>(app, "/contacts", "contactsBody"));
        save(app, "contacts-empty-" + theme);
        QVERIFY(show<vorlin::ApplicationsListScreen>(app, "/applications", "applicationsBody"));
        save(app, "applications-empty-" + theme);
        QVERIFY(show<vorlin::OffersListScreen>(app, "/offers", "offersBody"));
        save(app, "offers-empty-" + theme);

        // Seeding happens while the offers list is showing. Each later show call navigates again
        // so the list loads the new rows.
        seed(app);
        auto* applications = show<vorlin::ApplicationsListScreen>(app, "/applications", "applicationsBody");
        // Four rows, one for each application the seed loop inserts.
        QTRY_COMPARE(applications->list()->rows()->rowCount(), 4);
        save(app, "applications-" + theme);
        click(findNamed<QWidget>(applications, "addApplicationButton"));
        QWidget* dialog = waitForDialog(applications);
        QTRY_VERIFY(findNamed<QComboBox>(dialog, "applicationCompanyField")->isVisible());
        save(app, "application-dialog-" + theme);
        // Escape closes the dialog. The next step waits until it is gone so the following
        // navigation does not start under an open dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitForNoDialog(applications));

        auto* offers = show<vorlin::OffersListScreen>(app, "/offers", "offersBody");
        // Two rows, for the two seeded offers.
        QTRY_COMPARE(offers->list()->rows()->rowCount(), 2);
        save(app, "offers-" + theme);

        auto* contacts = show<vorlin::ContactsListScreen>(app, "/contacts", "contactsBody");
        // Four names, for Ada, Ben, Cleo and dana.
        QTRY_COMPARE(shownContactNames(contacts).size(), 4);
        save(app, "contacts-" + theme);
        click(findNamed<QWidget>(contacts, "addContactFab"));
        dialog = waitForDialog(contacts);
        QVERIFY(waitForCompanyChoice(dialog));
        findNamed<QLineEdit>(dialog, "contactNameField")->setText("Eli Moss");
        // Picks Globex so the dialog picture shows a selected company chip.
        clickCompanyChip(dialog, "Globex");
        save(app, "contact-dialog-" + theme);
        // The offscreen platform warns of what it cannot do with a popup, so what it says meanwhile is not
        // counted.
        QCOMPARE(warnings.warnings(), QStringList());
        QCOMPARE(pictureEachDropDown(app.window(), dialog, "contact-dialog-", theme), QStringList());
        // Drops whatever the drop-down pictures caused, so the check at the end counts only
        // warnings raised after this point.
        warnings.clear();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(waitForNoDialog(contacts));

        clickContactRow(contacts, "Ada Lovelace");
        QTRY_VERIFY(qobject_cast<vorlin::ContactDetailScreen*>(app.currentPage()));
        auto* page = qobject_cast<vorlin::ContactDetailScreen*>(app.currentPage());
        // Waits for both of Ada's linked companies, Acme and Globex, before taking the picture.
        QTRY_COMPARE(contactPageCompanies(page).size(), 2);
        save(app, "contact-page-" + theme);
        QCOMPARE(warnings.warnings(), QStringList());
    }
};

QTEST_MAIN(TestListsScreenshots)
#include "test_lists_screenshots.moc"
