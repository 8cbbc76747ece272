// The profile set-up wizard of a signed-in user against the local backend.
#include "auth_helpers.h"

#include "screens/auth/profile_setup_screen.h"
#include "widgets/styled_text.h"

#include <routing/router.h>
#include <ui/progress_ring.h>

#include <QAccessible>
#include <QDateTime>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using vorlin::ProfileSetupScreen;

namespace {

// Starts the fixture's app, routes to the set-up page and returns whatever waitForPage finds;
// several tests guard the result with QVERIFY before using it.
ProfileSetupScreen* openWizard(AppFixture& app) {
    app.start();
    app.router()->go(QStringLiteral("/profile-setup"));
    return waitForPage<ProfileSetupScreen>(app);
}

// Every step advances through the same setupNextButton, and on the third step that button is the
// one labelled "Save & Continue", so calling this there starts the save.
void next(ProfileSetupScreen* wizard) {
    click(findNamed<QPushButton>(wizard, "setupNextButton"));
}

QString shown(ProfileSetupScreen* wizard, const char* name) {
    return findNamed<vorlin::StyledText>(wizard, name)->text();
}

// Reads each chip's "role" property in the order findChildren returns them, counting only chips
// visible relative to the wizard so a chip still in the tree but hidden is left out; callers
// compare through QTRY_COMPARE so the list can settle after a change.
QStringList chips(ProfileSetupScreen* wizard) {
    QStringList roles;
    for (auto* chip : wizard->findChildren<QWidget*>("roleChip"))
        if (chip->isVisibleTo(wizard))
            roles << chip->property("role").toString();
    return roles;
}

// byEnter picks between pressing Enter in the role field and clicking the add button, letting one
// test exercise both ways of adding a role.
void addRole(ProfileSetupScreen* wizard, const QString& role, bool byEnter) {
    typeInto(wizard, "setupRoleField", role);
    if (byEnter)
        pressEnter(wizard, "setupRoleField");
    else
        click(findNamed<QWidget>(wizard, "setupAddRoleButton"));
}

} // namespace

// Each slot builds its own AppFixture under a distinct name and drives the wizard only through
// named child widgets, the router and the fixture's request proxy.
class TestProfileSetup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Step 1 must refuse an empty name, then a one-letter name and a whitespace-only phone
    // together, staying on step 0 until "Jane Doe", "5551234" and "Berlin" are given; the back
    // controls are hidden only on the first step.
    void stepsValidateAndKeepTheirInput() {
        AppFixture app(QStringLiteral("setup-steps"));
        auto* wizard = openWizard(app);
        QVERIFY(wizard);
        QCOMPARE(shown(wizard, "setupStepTitle"), QStringLiteral("Personal Information"));
        QCOMPARE(shown(wizard, "setupStepCount"), QStringLiteral("Step 1 of 3"));
        QCOMPARE(shown(wizard, "setupStepSubtitle"), QStringLiteral("Tell us a bit about yourself"));
        QVERIFY(!findNamed<QWidget>(wizard, "setupBackArrow")->isVisible());
        QVERIFY(!findNamed<QWidget>(wizard, "setupBackButton")->isVisible());

        next(wizard);
        QCOMPARE(fieldError(wizard, "setupNameField"), QStringLiteral("Full name is required"));
        typeInto(wizard, "setupNameField", "J");
        typeInto(wizard, "setupPhoneField", "      ");
        next(wizard);
        QCOMPARE(fieldError(wizard, "setupNameField"), QStringLiteral("Name must be at least 2 characters"));
        QCOMPARE(fieldError(wizard, "setupPhoneField"), QStringLiteral("Enter a valid phone number"));
        QCOMPARE(wizard->currentStep(), 0);
        typeInto(wizard, "setupNameField", "Jane Doe");
        typeInto(wizard, "setupPhoneField", "5551234");
        typeInto(wizard, "setupLocationField", "Berlin");
        next(wizard);
        QCOMPARE(wizard->currentStep(), 1);
        QCOMPARE(shown(wizard, "setupStepTitle"), QStringLiteral("Target Roles"));
        QCOMPARE(shown(wizard, "setupStepCount"), QStringLiteral("Step 2 of 3"));
        QTRY_VERIFY(findNamed<QWidget>(wizard, "setupBackArrow")->isVisible());

        typeInto(wizard, "setupLinkedInField", "linkedin.com/in/jane");
        next(wizard);
        QCOMPARE(fieldError(wizard, "setupLinkedInField"),
                 QStringLiteral("Enter a valid URL starting with https://"));
        QCOMPARE(wizard->currentStep(), 1);
        typeInto(wizard, "setupLinkedInField", "http://linkedin.com/in/jane");
        addRole(wizard, "Engineer", true);
        next(wizard);
        QCOMPARE(wizard->currentStep(), 2);
        // Drawn as written, with no letter taken for a mnemonic.
        auto* finish = findNamed<QPushButton>(wizard, "setupNextButton");
        // The accessible name must match the label character for character, ampersand included,
        // and no shortcut may be bound to the button.
        QCOMPARE(QAccessible::queryAccessibleInterface(finish)->text(QAccessible::Name),
                 QStringLiteral("Save & Continue"));
        QVERIFY(finish->shortcut().isEmpty());
        findNamed<QPlainTextEdit>(wizard, "setupSummaryField")->setPlainText("Builds things.");

        // The back button and the back arrow each go one step back, so 2 becomes 1 and then 0.
        click(findNamed<QWidget>(wizard, "setupBackButton"));
        click(findNamed<QWidget>(wizard, "setupBackArrow"));
        QCOMPARE(wizard->currentStep(), 0);
        QCOMPARE(shown(wizard, "setupStepTitle"), QStringLiteral("Personal Information"));
        // Two Next presses reach step 2 again only because every earlier value, the role and the
        // summary survived the round trip, which the comparisons below then check field by field.
        next(wizard);
        next(wizard);
        QCOMPARE(wizard->currentStep(), 2);
        QCOMPARE(lineEdit(wizard, "setupNameField")->text(), QStringLiteral("Jane Doe"));
        QCOMPARE(lineEdit(wizard, "setupLocationField")->text(), QStringLiteral("Berlin"));
        QCOMPARE(lineEdit(wizard, "setupLinkedInField")->text(),
                 QStringLiteral("http://linkedin.com/in/jane"));
        QCOMPARE(wizard->targetRoles(), QStringList{"Engineer"});
        QCOMPARE(findNamed<QPlainTextEdit>(wizard, "setupSummaryField")->toPlainText(),
                 QStringLiteral("Builds things."));
        // Moving between steps, even back to the last one, must never post the profile; only Next
        // on step 3 saves.
        QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 0);
    }

    // Enter in a step's earlier fields moves focus to the next field, as the focus check on the
    // location field shows, while Enter in the step's last field acts like Next, running the same
    // validation.
    void returnInAStepsLastFieldGoesOn() {
        AppFixture app(QStringLiteral("setup-return"));
        auto* wizard = openWizard(app);
        QVERIFY(wizard);
        typeInto(wizard, "setupNameField", "Jane Doe");
        pressEnter(wizard, "setupNameField");
        pressEnter(wizard, "setupPhoneField");
        QCOMPARE(wizard->focusWidget(), lineEdit(wizard, "setupLocationField"));
        pressEnter(wizard, "setupLocationField");
        QCOMPARE(wizard->currentStep(), 1);

        typeInto(wizard, "setupLinkedInField", "linkedin.com/in/jane");
        pressEnter(wizard, "setupLinkedInField");
        QCOMPARE(fieldError(wizard, "setupLinkedInField"),
                 QStringLiteral("Enter a valid URL starting with https://"));
        QCOMPARE(wizard->currentStep(), 1);
        typeInto(wizard, "setupLinkedInField", "https://linkedin.com/in/jane");
        pressEnter(wizard, "setupLinkedInField");
        QCOMPARE(wizard->currentStep(), 2);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 0);
    }

    // "Jo" is the shortest name that passes step 1, which is enough to reach the roles step with
    // its empty-state placeholder showing.
    void roleRules() {
        AppFixture app(QStringLiteral("setup-roles"));
        auto* wizard = openWizard(app);
        typeInto(wizard, "setupNameField", "Jo");
        next(wizard);
        QVERIFY(findNamed<QWidget>(wizard, "setupRolesEmpty")->isVisibleTo(wizard));
        // Roles are trimmed, so "  Product Manager " becomes "Product Manager"; a second
        // "Engineer" is dropped whether it comes by Enter or by the button, yet the field is still
        // cleared; "engineer" is kept because the duplicate check is case-sensitive; a blank entry
        // adds nothing.
        addRole(wizard, "  Product Manager ", true);
        addRole(wizard, "Engineer", false);
        addRole(wizard, "Engineer", true);
        QCOMPARE(lineEdit(wizard, "setupRoleField")->text(), QString());
        addRole(wizard, "engineer", false);
        addRole(wizard, "   ", true);
        QTRY_COMPARE(chips(wizard), (QStringList{"Product Manager", "Engineer", "engineer"}));
        QCOMPARE(wizard->targetRoles(), (QStringList{"Product Manager", "Engineer", "engineer"}));
        QVERIFY(!findNamed<QWidget>(wizard, "setupRolesEmpty")->isVisibleTo(wizard));
        // Removing through the chip's own remove control drops just that role and keeps the order
        // of the others.
        for (auto* chip : wizard->findChildren<QWidget*>("roleChip"))
            if (chip->property("role").toString() == QLatin1String("Engineer"))
                click(findNamed<QWidget>(chip, "roleChipRemove"));
        QTRY_COMPARE(chips(wizard), (QStringList{"Product Manager", "engineer"}));
    }

    // Each row gives the zero-based step from which Skip is pressed.
    void skipLeavesFromEachStep_data() {
        QTest::addColumn<int>("step");
        QTest::newRow("step 1") << 0;
        QTest::newRow("step 2") << 1;
        QTest::newRow("step 3") << 2;
    }
    void skipLeavesFromEachStep() {
        QFETCH(int, step);
        AppFixture app(QStringLiteral("setup-skip"));
        auto* wizard = openWizard(app);
        typeInto(wizard, "setupNameField", "Jane Doe");
        // Presses Next step times; the name typed above is what lets step 1 pass when step is 1 or
        // 2.
        for (int i = 0; i < step; ++i)
            next(wizard);
        QCOMPARE(wizard->currentStep(), step);
        // Skip must go straight to the dashboard from any step without reading or writing the
        // profiles table.
        click(findNamed<QWidget>(wizard, "setupSkipButton"));
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 0);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/profiles"), 0);
    }

    void savesTheRow() {
        AppFixture app(QStringLiteral("setup-save"));
        auto* wizard = openWizard(app);
        // The lower bound starts one second early so a created_at stamped within the same second
        // as the test start still falls inside the window.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // The name is sent trimmed, the phone is filled with spaces and then cleared, and a
        // whitespace-only location counts as blank, so each blank field reaches the row as null.
        typeInto(wizard, "setupNameField", "  Jane Doe ");
        typeInto(wizard, "setupPhoneField", "   ");
        typeInto(wizard, "setupPhoneField", "");
        typeInto(wizard, "setupLocationField", "  ");
        next(wizard);
        next(wizard);
        // Holding the profile POST freezes the save in flight: the save button shows busy while
        // Back and Skip stay enabled.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/profiles"); };
        next(wizard);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        auto* save = findNamed<QPushButton>(wizard, "setupNextButton");
        QVERIFY(kit::ui::isButtonBusy(save));
        QVERIFY(findNamed<QWidget>(wizard, "setupBackButton")->isEnabled());
        QVERIFY(findNamed<QWidget>(wizard, "setupSkipButton")->isEnabled());
        // Clearing the predicate before release lets the held request through, after which the
        // wizard routes to the dashboard.
        app.proxy().hold = nullptr;
        app.proxy().release();
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));

        const auto sent = app.proxy().matching("POST", "/rest/v1/profiles");
        QCOMPARE(sent.size(), 1);
        // Both timestamps are taken out of the object: they must be the same string and lie within
        // the test's window, leaving only fixed values to compare.
        QJsonObject row = sent[0].json().toObject();
        const QString createdText = row.take("created_at").toString();
        QCOMPARE(row.take("updated_at").toString(), createdText);
        const QDateTime created = QDateTime::fromString(createdText, Qt::ISODateWithMs);
        QVERIFY(created >= before && created <= QDateTime::currentDateTime());
        const QJsonValue null(QJsonValue::Null);
        // Blank optional fields are sent as JSON null and no roles as an empty array, with id and
        // email taken from the signed-in user.
        QCOMPARE(row, (QJsonObject{{"id", app.user().id},
                                   {"full_name", "Jane Doe"},
                                   {"email", app.user().email},
                                   {"phone", null},
                                   {"location", null},
                                   {"linkedin_url", null},
                                   {"summary", null},
                                   {"target_roles", QJsonArray()}}));
        // Exactly one profile row must exist after the save.
        QCOMPARE(app.rows("profiles", "select=id").size(), 1);
    }

    void anExistingRowKeepsWhatIsLeftBlank() {
        AppFixture app(QStringLiteral("setup-existing"));
        const QString created = QStringLiteral("2024-01-02T03:04:05.006");
        // Seeds a row for the same user with its own phone, location, role and timestamps before
        // the wizard opens.
        app.api().insertRow("profiles", app.user().accessToken,
                            {{"id", app.user().id},
                             {"email", app.user().email},
                             {"full_name", "Old Name"},
                             {"phone", "+1 555 0100"},
                             {"location", "Oslo"},
                             {"target_roles", QJsonArray{"Designer"}},
                             {"created_at", created},
                             {"updated_at", created}});
        auto* wizard = openWizard(app);
        typeInto(wizard, "setupNameField", "Jane Doe");
        typeInto(wizard, "setupLocationField", "Berlin");
        next(wizard);
        next(wizard);
        next(wizard);
        QTRY_COMPARE(app.router()->currentLocation(), QStringLiteral("/dashboard"));
        // The save updates the row rather than adding another: typed name and location replace the
        // old ones, the untouched phone and roles stay as seeded, and created_at keeps its seeded
        // value.
        const QJsonArray rows = app.rows("profiles", "select=*");
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        // Only the first 23 characters, the length of the seeded text, are compared, so any extra
        // precision or zone the backend appends is ignored.
        QCOMPARE(row["created_at"].toString().left(23), created);
        // The strings are compared directly because these ISO timestamps sort in time order.
        QVERIFY(row["updated_at"].toString() > created);
        QCOMPARE(row["full_name"].toString(), QStringLiteral("Jane Doe"));
        QCOMPARE(row["location"].toString(), QStringLiteral("Berlin"));
        QCOMPARE(row["phone"].toString(), QStringLiteral("+1 555 0100"));
        QCOMPARE(row["target_roles"].toArray(), QJsonArray{"Designer"});
    }

    void aRefusedSaveKeepsTheInput() {
        AppFixture app(QStringLiteral("setup-refused"));
        // Every profile POST gets a canned reply while all other requests pass through to the
        // backend.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/profiles"))
                return CannedReply{};
            return std::nullopt;
        };
        auto* wizard = openWizard(app);
        typeInto(wizard, "setupNameField", "Jane Doe");
        next(wizard);
        addRole(wizard, "Engineer", true);
        next(wizard);
        next(wizard);
        // The refused save shows its error in a snackbar, ends the saving state and leaves the
        // wizard on step 3 at the set-up route with its roles and an enabled save button.
        QTRY_COMPARE(snackText(app), QStringLiteral("Failed to save profile: Injected failure"));
        QTRY_VERIFY(!wizard->isSaving());
        QCOMPARE(wizard->currentStep(), 2);
        QCOMPARE(app.router()->currentLocation(), QStringLiteral("/profile-setup"));
        QCOMPARE(wizard->targetRoles(), QStringList{"Engineer"});
        QVERIFY(findNamed<QPushButton>(wizard, "setupNextButton")->isEnabled());
    }
};

// QTEST_MAIN builds a main that runs each private slot, and the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestProfileSetup)
#include "test_profile_setup.moc"
