// The profile screen's header: the read-only view, the edit form's checks, saving (also without a
// profiles row) and the target roles, through the widgets against the local backend.
#include "app_fixture.h"
#include "profile_helpers.h"
#include "widget_helpers.h"

#include "widgets/initial_avatar.h"

#include <ui/snack_bar.h>

#include <QJsonArray>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using vorlin::ProfileScreen;

namespace {

// Returns the initial() text of the InitialAvatar named profileAvatar; the tests expect "AL" for
// "Ada King Lovelace", "GH" for "Grace Hopper" and "?" when there is no profiles row.
QString avatarText(ProfileScreen* screen) {
    return screen->findChild<vorlin::InitialAvatar*>("profileAvatar")->initial();
}

// Collects the chipText of each visible textChip under root, in the order visibleNamed returns
// them; callers compare against ordered lists, so a change in chip order fails them.
QStringList chipTexts(QWidget* root) {
    QStringList texts;
    for (QWidget* chip : visibleNamed(root, "textChip"))
        texts << shownText(chip, "chipText");
    return texts;
}

// Sets the summary field's text directly with setPlainText instead of sending key clicks, so a
// value of any length is set in one step.
void setSummary(ProfileScreen* screen, const QString& text) {
    screen->findChild<QPlainTextEdit*>("profileSummaryField")->setPlainText(text);
}

// Takes the row at index 0 of what sentRows reports for POST /rest/v1/profiles; QList::value gives
// an empty QJsonObject when nothing was sent, so a missing write shows up as failed comparisons
// rather than a crash.
QJsonObject lastProfileWrite(AppFixture& app) {
    return sentRows(app, "POST", "/rest/v1/profiles").value(0);
}

// Counts the layout requests a widget receives.
class LayoutRequests : public QObject {
public:
    // Parenting the filter to the watched widget ties its lifetime to that widget, so the raw new
    // in settlesWhenIdle needs no delete.
    explicit LayoutRequests(QWidget* watched)
        : QObject(watched) {
        watched->installEventFilter(this);
    }
    // Tests reset this to zero before each window they measure, so only requests made inside that
    // window are counted.
    int count = 0;

protected:
    // Returning false lets every event, LayoutRequest included, go on to the widget; the filter
    // only counts and never changes layout.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest)
            ++count;
        return false;
    }
};

} // namespace

// Each slot builds its own AppFixture under a distinct name, seeds rows with insertProfile where
// it needs them, and only then calls start() and opens the profile screen, so each test sees only
// its own data.
class TestProfileHeader : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The empty location must hide the whole location row, while roles appear as chips in stored
    // order; tabLabels() is static, so the tab names are checked without any instance.
    void readOnlyView() {
        AppFixture app(QStringLiteral("header-view"));
        insertProfile(app, {{"full_name", "Ada King Lovelace"},
                            {"location", ""},
                            {"phone", "555"},
                            {"summary", "Engines."},
                            {"linkedin_url", "https://x.example/ada"},
                            {"target_roles", QJsonArray{"Engineer", "Architect"}}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        QCOMPARE(avatarText(screen), QStringLiteral("AL"));
        QCOMPARE(shownText(screen, "profileName"), QStringLiteral("Ada King Lovelace"));
        QVERIFY(!screen->findChild<QWidget*>("profileLocationRow")->isVisible());
        QCOMPARE(chipTexts(screen->findChild<QWidget*>("profileRoles")),
                 (QStringList{"Engineer", "Architect"}));
        QCOMPARE(shownText(screen, "profileSummary"), QStringLiteral("Engines."));
        QCOMPARE(shownText(screen, "profileLinkedIn"), QStringLiteral("https://x.example/ada"));
        QVERIFY(screen->findChild<QWidget*>("profileEdit")->isVisible());
        QCOMPARE(ProfileScreen::tabLabels(), (QStringList{"Job History", "Skills", "Certifications",
                                                          "Education", "Volunteer", "Interview Prep"}));
    }

    void validation_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("linkError");
        QTest::newRow("empty name") << ""
                                    << ""
                                    << "Full name is required"
                                    << "";
        QTest::newRow("blank name") << "  "
                                    << ""
                                    << "Full name is required"
                                    << "";
        QTest::newRow("link without scheme") << "Ada"
                                             << "www.x.com"
                                             << ""
                                             << "Enter a valid URL";
        QTest::newRow("scheme in capitals") << "Ada"
                                            << "HTTPS://x"
                                            << ""
                                            << "Enter a valid URL";
        QTest::newRow("empty link passes") << "Ada"
                                           << ""
                                           << ""
                                           << "";
        QTest::newRow("http link passes") << "Ada"
                                          << " http://x "
                                          << ""
                                          << "";
    }
    // Passing rows wait until exactly one POST arrives; failing rows have no event to wait for, so
    // they sleep 100 ms before checking that no POST was sent at all.
    void validation() {
        QFETCH(QString, name);
        QFETCH(QString, link);
        QFETCH(QString, nameError);
        QFETCH(QString, linkError);
        AppFixture app(QStringLiteral("header-checks"));
        insertProfile(app, {{"full_name", "Someone"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileFullNameField", name);
        typeInto(screen, "profileLinkedInField", link);
        clickNamed(screen, "profileSave");
        const bool passes = nameError.isEmpty() && linkError.isEmpty();
        if (passes)
            QTRY_COMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 1);
        else
            QTest::qWait(100);
        // Both field errors are checked on every row, so a row expecting only a name error also
        // proves the link field shows no error.
        QCOMPARE(fieldError(screen, "profileFullNameField"), nameError);
        QCOMPARE(fieldError(screen, "profileLinkedInField"), linkError);
        if (!passes)
            QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 0);
        else
            QCOMPARE(lastProfileWrite(app)["linkedin_url"],
                     link.trimmed().isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(link.trimmed()));
    }

    // Emptied fields, and location set to three spaces, must be sent as JSON null, while untouched
    // columns, the fixture user's email and the stored created_at are sent unchanged.
    void emptiedFieldsAreClearedAndUnchangedOnesWritten() {
        AppFixture app(QStringLiteral("header-clear"));
        const QJsonObject stored = insertProfile(app, {{"full_name", "Ada"},
                                                       {"phone", "555-1234"},
                                                       {"location", "London"},
                                                       {"linkedin_url", "https://x.example/ada"},
                                                       {"summary", "Engines."},
                                                       {"target_roles", QJsonArray{"Engineer"}}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profilePhoneField", "");
        typeInto(screen, "profileLocationField", "   ");
        typeInto(screen, "profileLinkedInField", "");
        setSummary(screen, "");
        clickNamed(screen, "profileSave");
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Profile updated successfully."));
        const QJsonObject sent = lastProfileWrite(app);
        // QVERIFY2 reports the column name, so a failure says which field was not cleared.
        for (const char* column : {"phone", "location", "linkedin_url", "summary"})
            QVERIFY2(sent[column].isNull(), column);
        QCOMPARE(sent["full_name"].toString(), QStringLiteral("Ada"));
        QCOMPARE(sent["email"].toString(), app.user().email);
        QCOMPARE(sent["target_roles"].toArray(), QJsonArray{"Engineer"});
        // Only the first 19 characters, "YYYY-MM-DDTHH:MM:SS", are compared, so different
        // formatting of fractions or time offset in the sent and stored values does not matter.
        QCOMPARE(sent["created_at"].toString().left(19), stored["created_at"].toString().left(19));
        // The summary label is hidden once the saved summary is null; QTRY waits because the view
        // updates only after the save reply.
        QTRY_VERIFY(!screen->findChild<QWidget*>("profileSummary")->isVisible());
        QVERIFY(!screen->findChild<QWidget*>("profileForm")->isVisible());
        // Reads the row back from the backend with the filter id=eq.<user id>, proving the nulls
        // were stored and not merely sent.
        const QJsonObject row = app.rows("profiles", "id=eq." + app.user().id).at(0).toObject();
        QVERIFY(row["summary"].isNull());
        QVERIFY(row["phone"].isNull());

        // Nothing changed: still written.
        clickNamed(screen, "profileEdit");
        // Saving again with no edits must still send a POST, bringing the count to 2.
        clickNamed(screen, "profileSave");
        QTRY_COMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 2);
    }

    // One row per single-line field, named after the field's object name, so a failure names the
    // field whose Return key did not save.
    void returnInAFieldSaves_data() {
        QTest::addColumn<QString>("field");
        for (const char* field :
             {"profileFullNameField", "profilePhoneField", "profileLocationField", "profileLinkedInField"})
            QTest::newRow(field) << QString::fromLatin1(field);
    }

    // Location is changed to Paris before Return is pressed in a possibly different field, so
    // every row checks that the save sends the whole form, not just the focused field, and that
    // one key press sends exactly one POST.
    void returnInAFieldSaves() {
        QFETCH(QString, field);
        AppFixture app(QStringLiteral("header-return"));
        insertProfile(app, {{"full_name", "Ada"}, {"location", "London"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileLocationField", "Paris");
        auto* edit = screen->findChild<QLineEdit*>(field);
        QVERIFY(edit);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Profile updated successfully."));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 1);
        QCOMPARE(lastProfileWrite(app)["location"].toString(), QStringLiteral("Paris"));
        QTRY_VERIFY(!screen->findChild<QWidget*>("profileForm")->isVisible());
    }

    // The failing POST is installed only after the screen has loaded, so the profile load succeeds
    // and only the save is refused.
    void refusedSaveKeepsTheForm() {
        AppFixture app(QStringLiteral("header-refused"));
        insertProfile(app, {{"full_name", "Ada"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileFullNameField", "Ada Lovelace");
        app.proxy().intercept = failing("POST", "/rest/v1/profiles", "row refused");
        clickNamed(screen, "profileSave");
        // The snack bar must start with the fixed prefix and carry the backend's message, "row
        // refused".
        QTRY_VERIFY(kit::ui::shownSnackBarText(screen).startsWith("Failed to update profile: "));
        QVERIFY(kit::ui::shownSnackBarText(screen).contains("row refused"));
        QVERIFY(screen->findChild<QWidget*>("profileForm")->isVisible());
        auto* save = screen->findChild<QPushButton*>("profileSave");
        // QTRY waits for the button to be enabled again after the failed reply; its label must be
        // back to "Save".
        QTRY_VERIFY(save->isEnabled());
        QCOMPARE(save->text(), QStringLiteral("Save"));
        QCOMPARE(screen->findChild<QLineEdit*>("profileFullNameField")->text(),
                 QStringLiteral("Ada Lovelace"));
        // The typed name stays in the field while the read-only header still shows the stored
        // "Ada".
        QCOMPARE(shownText(screen, "profileName"), QStringLiteral("Ada"));
    }

    // With no profiles row the header shows the placeholders "?" and "Your Name" and hides the
    // roles and link rows; saving inserts the row.
    void withoutARowSaveCreatesIt() {
        AppFixture app(QStringLiteral("header-norow"));
        app.start();
        ProfileScreen* screen = openProfile(app);
        QCOMPARE(avatarText(screen), QStringLiteral("?"));
        QCOMPARE(shownText(screen, "profileName"), QStringLiteral("Your Name"));
        QVERIFY(!screen->findChild<QWidget*>("profileRoles")->isVisible());
        QVERIFY(!screen->findChild<QWidget*>("profileLinkRow")->isVisible());
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileFullNameField", "Grace Hopper");
        // Taken two seconds early, so created_at must fall within two seconds on either side of
        // the save.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
        clickNamed(screen, "profileSave");
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Profile updated successfully."));
        const QJsonArray rows = app.rows("profiles", "id=eq." + app.user().id);
        QCOMPARE(rows.size(), 1);
        const QJsonObject row = rows[0].toObject();
        QCOMPARE(row["full_name"].toString(), QStringLiteral("Grace Hopper"));
        QCOMPARE(row["email"].toString(), app.user().email);
        // Parsed with Qt::ISODateWithMs; an unparseable value gives an invalid QDateTime, which
        // makes the range check fail.
        const QDateTime created = QDateTime::fromString(row["created_at"].toString(), Qt::ISODateWithMs);
        QVERIFY(created >= before && created <= QDateTime::currentDateTime().addSecs(2));
        // On creation updated_at must equal created_at exactly, as strings.
        QCOMPARE(row["updated_at"].toString(), row["created_at"].toString());
        QTRY_COMPARE(shownText(screen, "profileName"), QStringLiteral("Grace Hopper"));
        QCOMPARE(avatarText(screen), QStringLiteral("GH"));
    }

    // Of "Engineer", " Engineer ", "engineer" and "   ", the trimmed duplicate and the blank entry
    // are dropped while "engineer" is kept, so the duplicate check is case-sensitive; the field is
    // cleared after every click, even when nothing is added.
    void rolesAndCancel() {
        AppFixture app(QStringLiteral("header-roles"));
        insertProfile(
            app, {{"full_name", "Ada"}, {"summary", "Kept."}, {"target_roles", QJsonArray{"Architect"}}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        QWidget* chips = screen->findChild<QWidget*>("profileRoleChips");
        for (const char* role : {"Engineer", " Engineer ", "engineer", "   "}) {
            typeInto(screen, "profileRoleField", role);
            clickNamed(screen, "profileRoleAdd");
            QCOMPARE(screen->findChild<QLineEdit*>("profileRoleField")->text(), QString());
        }
        QTRY_COMPARE(chipTexts(chips), (QStringList{"Architect", "Engineer", "engineer"}));
        // Removes the first visible chip, "Architect", leaving {"Engineer", "engineer"}.
        click(visibleNamed(chips, "chipRemove").value(0));
        QTRY_COMPARE(chipTexts(chips), (QStringList{"Engineer", "engineer"}));
        setSummary(screen, "Changed.");
        // Cancel must throw away both the chip edits and the changed summary: editing again shows
        // "Kept." and only "Architect", and no POST was sent.
        clickNamed(screen, "profileCancel");
        clickNamed(screen, "profileEdit");
        QCOMPARE(screen->findChild<QPlainTextEdit*>("profileSummaryField")->toPlainText(),
                 QStringLiteral("Kept."));
        QTRY_COMPARE(chipTexts(chips), QStringList{"Architect"});
        QCOMPARE(app.proxy().count("POST", "/rest/v1/profiles"), 0);
    }

    // The profile GET is made to fail after start; the error panel shows the backend's message and
    // offers a retry.
    void failedLoadsRetry() {
        AppFixture app(QStringLiteral("header-retry"));
        insertProfile(app, {{"full_name", "Ada"}});
        app.start();
        app.proxy().intercept = failing("GET", "/rest/v1/profiles", "profile unreadable");
        ProfileScreen* screen = openProfile(app);
        QWidget* error = screen->findChild<QWidget*>("profileError");
        QTRY_VERIFY(error->isVisible());
        QCOMPARE(shownText(error, "profileErrorText"), QStringLiteral("profile unreadable"));
        // Assigning intercept replaces the previous rule, so the retried profile load succeeds
        // while the skills load now fails.
        app.proxy().intercept = failing("GET", "/rest/v1/skills", "skills unreadable");
        clickNamed(error, "profileErrorRetry");
        QTRY_COMPARE(shownText(screen, "profileName"), QStringLiteral("Ada"));
        QVERIFY(screen->findChild<QWidget*>("profileScroll")->isVisible());

        // The Skills tab shows its own error panel with the skills message; its retry button
        // shares the name profileErrorRetry.
        QWidget* tab = showProfileTab(screen, "Skills");
        QWidget* tabError = tab->findChild<QWidget*>("skillsError");
        QVERIFY(tabError->isVisible());
        QCOMPARE(shownText(tabError, "skillsErrorText"), QStringLiteral("skills unreadable"));
        // With the intercept cleared the retry succeeds, and since no skills were seeded the tab
        // shows its empty state.
        app.proxy().intercept = nullptr;
        clickNamed(tabError, "profileErrorRetry");
        QTRY_VERIFY(tab->findChild<QWidget*>("skillsEmpty")->isVisible());
    }

    // Each app-bar button has its tooltip checked, pushes a page that can be popped, and popping
    // returns to the same ProfileScreen instance; the name typed into the open form must survive
    // all three round trips.
    void appBarPushesKeepTheScreen() {
        AppFixture app(QStringLiteral("header-push"));
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileFullNameField", "Typed");
        const QList<QPair<QString, QString>> pushes{{"profileResumes", "Resumes"},
                                                    {"profileImport", "Import from resume"},
                                                    {"profileSettings", "Settings"}};
        for (const auto& [name, tooltip] : pushes) {
            QWidget* button = screen->findChild<QWidget*>(name);
            QCOMPARE(button->toolTip(), tooltip);
            click(button);
            // QTRY waits for the pushed page to become current before the router is checked and
            // popped.
            QTRY_VERIFY(app.currentPage() != screen);
            QVERIFY(app.router()->canPop());
            app.router()->pop();
            QTRY_COMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        }
        QCOMPARE(screen->findChild<QLineEdit*>("profileFullNameField")->text(), QStringLiteral("Typed"));
    }

    // Once the first frames are laid out the header asks for no further layout, viewing or editing.
    void settlesWhenIdle() {
        AppFixture app(QStringLiteral("header-idle"));
        insertProfile(app, {{"full_name", "Ada Lovelace"},
                            {"location", "London"},
                            {"summary", "Engines, and a summary long enough to wrap over more than one line "
                                        "in the header of the profile screen."},
                            {"target_roles", QJsonArray{"Engineer", "Architect"}}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        // Watches only the header widget; the filter is owned by it through its parent.
        auto* requests = new LayoutRequests(screen->findChild<QWidget*>("profileHeader"));
        // The empty string measures the first view without a click, then the edit form, then the
        // view again after Cancel.
        for (const char* toggle : {"", "profileEdit", "profileCancel"}) {
            if (*toggle)
                clickNamed(screen, toggle);
            // The 300 ms wait lets each state finish its own layout; only requests during the next
            // second count, and any of them fails the check with the toggle's name.
            QTest::qWait(300);
            requests->count = 0;
            QTest::qWait(1000);
            QVERIFY2(requests->count == 0, toggle);
        }
        QVERIFY(screen->findChild<QWidget*>("profileSummary")->isVisible());
    }

    // Typing 1001 characters must leave 1000 in the field and show the counter "1000/1000", so
    // input past the cap is dropped.
    void summaryIsCappedWithACounter() {
        AppFixture app(QStringLiteral("header-cap"));
        insertProfile(app, {});
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        auto* summary = screen->findChild<QPlainTextEdit*>("profileSummaryField");
        summary->setFocus();
        QTest::keyClicks(summary, QString(1001, 'a'));
        QCOMPARE(summary->toPlainText().size(), 1000);
        QCOMPARE(shownText(screen, "profileSummaryFieldCounter"), QStringLiteral("1000/1000"));
    }

    // On a new account at the window's default size: the form is laid out as on a full profile, with no
    // empty state over it, its buttons take real clicks, leaving asks first, and Save creates the row.
    void headerSavedOnANewAccountAtTheDefaultSize() {
        // 1280x820 is passed as the window size.
        AppFixture app(QStringLiteral("header-new"), QSize(1280, 820));
        app.start();
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        typeInto(screen, "profileFullNameField", "Grace Hopper");
        typeInto(screen, "profileLocationField", "Arlington");
        // Gives layout 100 ms to settle before the screenshot and the hit tests.
        QTest::qWait(100);
        saveScreenshot(app.window(), "profile-header-new-account");
        // For each widget, its centre in window coordinates must lie inside the window, and
        // childAt there must return the widget or one of its descendants, so nothing, such as an
        // empty state, covers it.
        for (const char* name :
             {"profileFullNameField", "profileSummaryField", "profileCancel", "profileSave"}) {
            auto* widget = screen->findChild<QWidget*>(name);
            QVERIFY2(widget->isVisible(), name);
            const QPoint centre = widget->mapTo(app.window(), widget->rect().center());
            QVERIFY2(app.window()->rect().contains(centre), name);
            QWidget* hit = app.window()->childAt(centre);
            QVERIFY2(hit == widget || widget->isAncestorOf(hit), name);
        }
        auto* strip = screen->findChild<QWidget*>("profileTabStrip");
        auto* save = screen->findChild<QPushButton*>("profileSave");
        // The tab strip's top must be at or below the Save button's bottom edge, so the strip
        // never overlaps the form.
        QVERIFY(strip->mapTo(app.window(), QPoint(0, 0)).y() >=
                save->mapTo(app.window(), save->rect().bottomLeft()).y());

        // Leaving asks; Cancel keeps the form and what was typed.
        click(findNamed<QWidget>(app.window(), "nav_dashboard"));
        QWidget* card = nullptr;
        // waitFor keeps polling until topDialog finds a dialog, storing it in card.
        QVERIFY(waitFor([&] { return (card = topDialog(screen)) != nullptr; }));
        QCOMPARE(shownText(card, "unsavedChangesTitle"), QStringLiteral("Unsaved changes"));
        // Cancel in the unsaved-changes dialog must keep the profile page current and the typed
        // name in the field.
        click(findNamed<QPushButton>(card, "unsavedChangesCancel"));
        QVERIFY(waitFor([&] { return !topDialog(screen); }));
        QCOMPARE(app.currentPage(), static_cast<QWidget*>(screen));
        QCOMPARE(screen->findChild<QLineEdit*>("profileFullNameField")->text(),
                 QStringLiteral("Grace Hopper"));

        // A real mouse click on Save, so that the hit test above is matched by actual input.
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Profile updated successfully."));
        const QJsonArray rows = app.rows("profiles", "id=eq." + app.user().id);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].toObject()["full_name"].toString(), QStringLiteral("Grace Hopper"));
        QCOMPARE(rows[0].toObject()["location"].toString(), QStringLiteral("Arlington"));
        // Saved: leaving asks nothing.
        click(findNamed<QWidget>(app.window(), "nav_dashboard"));
        // After the save there are no unsaved changes, so the navigation goes straight to
        // /dashboard with no dialog.
        QVERIFY(waitFor([&] { return app.router()->currentLocation() == QStringLiteral("/dashboard"); }));
    }

    // The edit form's Cancel and Save are whole and take clicks above the tab bar at every size, the
    // program's menu bar included, however far the fields are scrolled; Cancel brings the header's top
    // back into view.
    void formButtonsStayAboveTheTabBar_data() {
        // Each row sets the window size and says whether a menu bar is added, which takes height
        // from the content area.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("menuBar");
        QTest::newRow("1280x820 with the menu bar") << QSize(1280, 820) << true;
        QTest::newRow("1100x700") << QSize(1100, 700) << false;
        QTest::newRow("1024x700 with the menu bar") << QSize(1024, 700) << true;
        // The shortest window, where the form has the least room above the tab bar.
        QTest::newRow("1024x520") << QSize(1024, 520) << false;
    }
    void formButtonsStayAboveTheTabBar() {
        QFETCH(QSize, size);
        QFETCH(bool, menuBar);
        AppFixture app(QStringLiteral("header-buttons"), size);
        app.start();
        // Adding a menu makes the menu bar take space, shrinking the area the screen is laid out
        // in.
        if (menuBar)
            app.window()->menuBar()->addMenu(QStringLiteral("&File"));
        ProfileScreen* screen = openProfile(app);
        clickNamed(screen, "profileEdit");
        auto* strip = screen->findChild<QWidget*>("profileTabStrip");
        auto* name = screen->findChild<QWidget*>("profileName");
        auto* clip = screen->findChild<QWidget*>("profileHeaderClip");
        // Gives a widget's top edge in window coordinates, so widgets in different scroll areas
        // can be compared.
        const auto top = [&](QWidget* w) { return w->mapTo(app.window(), QPoint(0, 0)).y(); };
        // Each button must be visible, end at or above the strip's top, and take a click at its
        // centre; `what` names the button and the moment for failure messages.
        const auto checkButtons = [&](const char* when) {
            for (const char* button : {"profileCancel", "profileSave"}) {
                auto* widget = screen->findChild<QWidget*>(button);
                const QString what = QStringLiteral("%1 %2").arg(button, when);
                QVERIFY2(widget->isVisible(), qPrintable(what));
                QVERIFY2(top(widget) + widget->height() <= top(strip), qPrintable(what));
                const QPoint centre = widget->mapTo(app.window(), widget->rect().center());
                QWidget* hit = app.window()->childAt(centre);
                QVERIFY2(hit == widget || widget->isAncestorOf(hit), qPrintable(what));
            }
        };
        QTest::qWait(100);
        saveScreenshot(app.window(),
                       QStringLiteral("profile-header-form-%1x%2").arg(size.width()).arg(size.height()));
        checkButtons("as opened");
        // Down to the last field, which scrolls the header's top away on a small window.
        QWidget* last = screen->findChild<QWidget*>("profileRoleField");
        // Focus is given with TabFocusReason, as if reached by Tab, and the buttons are checked
        // again once the form has moved.
        last->setFocus(Qt::TabFocusReason);
        QTest::qWait(50);
        checkButtons("at the last field");
        click(screen->findChild<QWidget*>("profileCancel"));
        // QTRY waits until the form has closed before the header's position is checked.
        QTRY_VERIFY(!screen->findChild<QWidget*>("profileCancel")->isVisible());
        QTest::qWait(50);
        QVERIFY(name->isVisible());
        // The name must lie wholly within the header clip vertically, so Cancel brought the
        // header's top back into view.
        QVERIFY(top(name) >= top(clip));
        QVERIFY(top(name) + name->height() <= top(clip) + clip->height());
    }
};

// QTEST_MAIN supplies main() for the slots; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestProfileHeader)
#include "test_profile_header.moc"
