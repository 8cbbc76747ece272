// The interview form opened from the interviews list, with its company picker, through the widgets in
// the whole application against the local backend.
#include "interviews_helpers.h"
#include "tab_helpers.h"

#include "screens/interviews/interview_list_view.h"
#include "widgets/dialog_error_text.h"
#include "widgets/styled_text.h"

#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>

using vorlin::InterviewsListScreen;

namespace {

// Ids read back from the stored rows, so tests can match proxied requests and stored rows against
// them.
struct Seeded {
    QString acme;     // Interviewing; Alice and Bob linked
    QString beta;     // no status; Alice and Carol linked
    QString closed;   // Closed
    QString rejected; // Rejected; Dora linked
    QString alice, bob, carol, dora;
};

// Stores a contact through the fixture and returns the id of the stored row.
QString contact(AppFixture& app, QJsonObject values) {
    return app.insertRow("contacts", values)["id"].toString();
}

// Links a contact to a company as the fixture's user; a linked contact is what the form offers as
// an interviewer for that company.
void linkCompany(AppFixture& app, const QString& companyId, const QString& contactId) {
    app.api().insertRow("company_contacts", app.user().accessToken,
                        {{"company_id", companyId}, {"contact_id", contactId}});
}

// Companies updated one after another, so they are fetched newest first: Rejected Co, Closed Co,
// Beta, Acme.
Seeded seed(AppFixture& app) {
    // Closed Co and Rejected Co are stored, yet the add form offers only Beta and Acme; a stored
    // interview keeps a rejected company offered.
    Seeded s;
    s.acme = app.insertCompany(
                    {{"name", "Acme"}, {"status", "Interviewing"}, {"updated_at", localStamp(-400)}})["id"]
                 .toString();
    s.beta = app.insertCompany({{"name", "Beta"}, {"updated_at", localStamp(-300)}})["id"].toString();
    s.closed = app.insertCompany(
                      {{"name", "Closed Co"}, {"status", "Closed"}, {"updated_at", localStamp(-200)}})["id"]
                   .toString();
    s.rejected =
        app.insertCompany(
               {{"name", "Rejected Co"}, {"status", "Rejected"}, {"updated_at", localStamp(-100)}})["id"]
            .toString();
    // The fields decide how each entry reads: Alice has a job title and shows "Alice — VP
    // Engineering", Bob and Dora have only a role and show it in brackets, and Carol has neither
    // and shows just her name.
    s.alice = contact(app, {{"name", "Alice"}, {"role", "hiring_manager"}, {"job_title", "VP Engineering"}});
    s.bob = contact(app, {{"name", "Bob"}, {"role", "employee"}});
    s.carol = contact(app, {{"name", "Carol"}});
    s.dora = contact(app, {{"name", "Dora"}, {"role", "other"}});
    // Alice is linked to both Acme and Beta, so she can stay the interviewer across a move; Carol
    // is linked only to Beta, Dora only to Rejected Co, and Closed Co has no contacts.
    linkCompany(app, s.acme, s.alice);
    linkCompany(app, s.acme, s.bob);
    linkCompany(app, s.beta, s.alice);
    linkCompany(app, s.beta, s.carol);
    linkCompany(app, s.rejected, s.dora);
    return s;
}

QComboBox* companyField(QWidget* form) {
    return findNamed<QComboBox>(form, "interviewCompanyField");
}
QComboBox* interviewerField(QWidget* form) {
    return findNamed<QComboBox>(form, "interviewInterviewerField");
}

// A bar counts as loading only when it exists and is not explicitly hidden; isHidden is used
// instead of isVisible, so the check does not depend on whether the dialog's window is shown.
bool loading(QWidget* form, const char* name) {
    auto* bar = findNamed<QProgressBar>(form, name);
    return bar && !bar->isHidden();
}

// Opens the form from "Add Interview" or from the row with that round, and waits for the companies
// and (when one is selected) its contacts.
QWidget* openForm(InterviewsListScreen* screen, const QString& round = {}) {
    // An empty round opens an add form. Otherwise the first shown row with that round is clicked
    // at the centre of its rectangle; row numbers from shownRounds match the model because both
    // walk the model in order, and off the rows page the lookup fails and throws.
    if (round.isEmpty()) {
        click(findNamed<QWidget>(screen, "addInterviewFab"));
    } else {
        vorlin::InterviewListView* list = screen->list();
        const int row = shownRounds(screen).indexOf(round);
        if (row < 0)
            throw std::runtime_error("no row " + round.toStdString());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(list->interviews()->index(row)).center());
    }
    QWidget* form = findNamed<QWidget>(waitForDialog(screen), "interviewForm");
    if (!form)
        throw std::runtime_error("the interview form did not open");
    // The wait's result is not checked, so the form is returned whether or not both loads
    // finished.
    waitFor([form] {
        return !loading(form, "interviewCompaniesLoading") && !loading(form, "interviewContactsLoading");
    });
    return form;
}

void chooseCompany(QWidget* form, const QString& name) {
    QComboBox* menu = companyField(form);
    // setCurrentIndex does not emit activated, which Qt emits only for a user's pick, so it is
    // emitted by hand; code listening to activated then sees the choice as if it were clicked.
    const int index = menu->findText(name);
    if (index < 0)
        throw std::runtime_error("no company entry " + name.toStdString());
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

void chooseInterviewer(QWidget* form, const QString& entry) {
    chooseMenuEntry(findNamed<QComboBox>(form, "interviewInterviewerField"), entry);
}

bool interviewerShown(QWidget* form) {
    return findNamed<QWidget>(form, "interviewInterviewerField")->isVisible();
}

QPushButton* saveButton(QWidget* form) {
    return findNamed<QPushButton>(form, "interviewFormSave");
}

// A company's contacts come in the backend's order, which is not a set one: "None", then the rest sorted.
QStringList contactEntries(const QComboBox* menu) {
    // Sorting starts at the second entry so that "None" stays first; an empty menu is returned
    // untouched, because begin() + 1 would pass end().
    QStringList entries = menuEntries(menu);
    if (!entries.isEmpty())
        std::sort(entries.begin() + 1, entries.end());
    return entries;
}

} // namespace

class TestInterviewsForm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Only the interview at Rejected Co exists, so one row shows. The add form then lists Beta
    // before Acme (newest first, closed and rejected left out), selects nothing, and hides both
    // the interviewer field and the no-contacts text until a company is picked.
    void picker() {
        AppFixture app(QStringLiteral("interviews-picker"));
        const Seeded s = seed(app);
        insertInterview(app, s.rejected, {{"round", "At Rejected"}});
        InterviewsListScreen* screen = openInterviews(app);
        QTRY_COMPARE(shownRounds(screen).size(), 1);

        QWidget* form = openForm(screen);
        QCOMPARE(findNamed<vorlin::StyledText>(form, "interviewFormTitle")->text(),
                 QStringLiteral("Add Interview"));
        QCOMPARE(menuEntries(companyField(form)), (QStringList{"Beta", "Acme"}));
        QCOMPARE(companyField(form)->currentIndex(), -1);
        QVERIFY(!interviewerShown(form));
        QVERIFY(!findNamed<QWidget>(form, "interviewNoContacts")->isVisible());
        chooseCompany(form, "Acme");
        QTRY_VERIFY(interviewerShown(form));
        QCOMPARE(contactEntries(interviewerField(form)),
                 (QStringList{"None", "Alice \u2014 VP Engineering", "Bob (Employee)"}));
        // Tab goes down the form as it is shown: the company, its interviewer, the date.
        form->window()->activateWindow();
        // Key clicks move focus only in an active window, so the dialog's window is activated and
        // awaited first.
        QVERIFY(QTest::qWaitForWindowActive(form->window()));
        companyField(form)->setFocus(Qt::TabFocusReason);
        QStringList reached;
        // Two tabs from the company field must reach the interviewer and then the date, which
        // shows that the field shown later still takes its place in the focus chain.
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            reached << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(reached, (QStringList{"interviewInterviewerField", "interviewDateField"}));
        // Switching to Beta replaces Acme's contacts: Bob is dropped, Carol is added, and Alice
        // stays because she is linked to both.
        chooseCompany(form, "Beta");
        QTRY_COMPARE(contactEntries(interviewerField(form)),
                     (QStringList{"None", "Alice \u2014 VP Engineering", "Carol"}));
        click(findNamed<QWidget>(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(screen));

        // An interview at a rejected company offers it until another is chosen.
        form = openForm(screen, "At Rejected");
        // The stored company is selected and listed ahead of the newest-first companies, and its
        // contacts load at once because a company is already chosen.
        QCOMPARE(companyField(form)->currentText(), QStringLiteral("Rejected Co"));
        QCOMPARE(menuEntries(companyField(form)), (QStringList{"Rejected Co", "Beta", "Acme"}));
        QTRY_COMPARE(menuEntries(interviewerField(form)), (QStringList{"None", "Dora (Other)"}));
        chooseCompany(form, "Beta");
        // Once another company is chosen, Rejected Co leaves the menu, and the menu is back to the
        // list the add form shows.
        QCOMPARE(menuEntries(companyField(form)), (QStringList{"Beta", "Acme"}));
        QCOMPARE(companyField(form)->currentText(), QStringLiteral("Beta"));
        click(findNamed<QWidget>(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(screen));
        // Cancelling sends no update, so changing the company in the form saved nothing.
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/interviews"), 0);
    }

    // Failed loads of the companies and of a company's contacts show their error with a retry, never
    // the empty texts; saving an edit meanwhile leaves its interviewer link as stored.
    void failedLoadsShowTheirError() {
        AppFixture app(QStringLiteral("interviews-picker-failed"));
        const Seeded s = seed(app);
        const QString linked = insertInterview(app, s.acme, {{"round", "Linked"}});
        app.api().insertRow("interview_contacts", app.user().accessToken,
                            {{"interview_id", linked}, {"contact_id", s.alice}});
        InterviewsListScreen* screen = openInterviews(app);
        QTRY_COMPARE(shownRounds(screen).size(), 1);
        // The failing path sits in a shared pointer that the intercept captures, so the test can
        // move the failure from companies to contacts to nothing while the same intercept stays
        // installed.
        auto failing = std::make_shared<QByteArray>("/rest/v1/companies");
        // GETs on the chosen path get a 500 whose message the form shows after "Error: "; every
        // other request passes through to the backend.
        app.proxy().intercept = [failing](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("GET", *failing))
                return CannedReply{500, R"({"message":"not readable now"})"};
            return std::nullopt;
        };

        QWidget* form = openForm(screen);
        auto* companiesError = findNamed<vorlin::DialogErrorText>(form, "interviewCompaniesError");
        QVERIFY(companiesError->isVisible());
        QCOMPARE(companiesError->text(), QStringLiteral("Error: not readable now"));
        // While the companies' error shows, the company field is hidden, so no empty menu is
        // offered.
        QVERIFY(!companyField(form)->isVisible());
        *failing = "/rest/v1/company_contacts";
        click(findNamed<QWidget>(form, "interviewCompaniesErrorRetry"));
        QTRY_COMPARE(menuEntries(companyField(form)), (QStringList{"Beta", "Acme"}));
        QVERIFY(companyField(form)->isVisible());
        QVERIFY(!companiesError->isVisible());

        chooseCompany(form, "Acme");
        auto* contactsError = findNamed<vorlin::DialogErrorText>(form, "interviewContactsError");
        QTRY_VERIFY(contactsError->isVisible());
        QCOMPARE(contactsError->text(), QStringLiteral("Error: not readable now"));
        // A failed contact load shows its error and hides both the no-contacts text and the
        // interviewer field.
        QVERIFY(!findNamed<QWidget>(form, "interviewNoContacts")->isVisible());
        QVERIFY(!interviewerShown(form));
        *failing = "/nothing";
        click(findNamed<QWidget>(form, "interviewContactsErrorRetry"));
        QTRY_VERIFY(interviewerShown(form));
        QVERIFY(!contactsError->isVisible());
        QCOMPARE(contactEntries(interviewerField(form)),
                 (QStringList{"None", "Alice \u2014 VP Engineering", "Bob (Employee)"}));
        click(findNamed<QWidget>(form, "interviewFormCancel"));
        QVERIFY(waitForNoDialog(screen));

        *failing = "/rest/v1/company_contacts";
        form = openForm(screen, "Linked");
        QVERIFY(findNamed<QWidget>(form, "interviewContactsError")->isVisible());
        click(saveButton(form));
        QVERIFY(waitForNoDialog(screen));
        QCOMPARE(app.proxy().count("PATCH", "/rest/v1/interviews"), 1);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interview_contacts"), 0);
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/interview_contacts"), 0);
        // Counting the stored links checks that the link is still there, beyond checking that no
        // request was sent.
        QCOMPARE(app.rows("interview_contacts", "interview_id=eq." + linked).size(), 1);
    }

    // "Add" without a company asks for one before it reads the time; nothing is written.
    void saveWithoutACompany_data() {
        QTest::addColumn<bool>("companiesFail");
        QTest::newRow("none chosen") << false;
        QTest::newRow("companies failed to load") << true;
    }
    void saveWithoutACompany() {
        QFETCH(bool, companiesFail);
        AppFixture app(QStringLiteral("interviews-no-company"));
        seed(app);
        // Failing the companies' GET leaves the menu empty, which is the second way to save
        // without a company.
        if (companiesFail)
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("GET", "/rest/v1/companies"))
                    return CannedReply{500, R"({"message":"boom"})"};
                return std::nullopt;
            };
        InterviewsListScreen* screen = openInterviews(app);
        QWidget* form = openForm(screen);
        // A failed load gives an empty menu; otherwise it holds Beta and Acme.
        QCOMPARE(companyField(form)->count(), companiesFail ? 0 : 2);
        auto* time = findNamed<QLineEdit>(form, "interviewTimeField");
        time->clear();
        // The time field holds "99", so if the time were read first, its message would show
        // instead of the company one.
        QTest::keyClicks(time, "99");
        click(saveButton(form));
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Please select a company."));
        // The save button is not left busy and the form's dialog is still on top, so the user can
        // pick a company and save again.
        QVERIFY(!kit::ui::isButtonBusy(saveButton(form)));
        QVERIFY(topDialog(screen) == form->parentWidget());
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interviews"), 0);
    }

    // Moving an interview sends the new company; its interviewer stays only when linked there too.
    void moveToAnotherCompany_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("interviewer");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("shownInterviewer");
        QTest::addColumn<bool>("unlinked");
        // Alice is linked to both Acme and Beta and stays the interviewer after the move; Carol is
        // linked only to Beta, so moving to Acme shows "None" and deletes her link.
        QTest::newRow("interviewer linked there too") << "Acme"
                                                      << "Alice \u2014 VP Engineering"
                                                      << "Beta"
                                                      << "Alice \u2014 VP Engineering" << false;
        QTest::newRow("interviewer not linked there") << "Beta"
                                                      << "Carol"
                                                      << "Acme"
                                                      << "None" << true;
    }
    void moveToAnotherCompany() {
        QFETCH(QString, from);
        QFETCH(QString, interviewer);
        QFETCH(QString, to);
        QFETCH(QString, shownInterviewer);
        QFETCH(bool, unlinked);
        AppFixture app(QStringLiteral("interviews-move"));
        const Seeded s = seed(app);
        // The rows name only Acme and Beta, so any name other than Acme maps to Beta.
        const QString fromId = from == "Acme" ? s.acme : s.beta;
        const QString toId = to == "Acme" ? s.acme : s.beta;
        const QString contactId = interviewer == "Carol" ? s.carol : s.alice;
        const QString id = insertInterview(app, fromId, {{"round", "Technical"}, {"format", "phone"}});
        app.api().insertRow("interview_contacts", app.user().accessToken,
                            {{"interview_id", id}, {"contact_id", contactId}});
        InterviewsListScreen* screen = openInterviews(app);
        QTRY_COMPARE(shownRounds(screen), QStringList{"Technical"});
        QWidget* form = openForm(screen, "Technical");
        QCOMPARE(companyField(form)->currentText(), from);
        // The stored link is preselected as the interviewer when the edit form opens.
        QCOMPARE(interviewerField(form)->currentText(), interviewer);
        chooseCompany(form, to);
        QTRY_VERIFY(interviewerShown(form));
        QCOMPARE(interviewerField(form)->currentText(), shownInterviewer);
        click(saveButton(form));
        QVERIFY(waitForNoDialog(screen));

        const QList<ProxiedRequest> patches = app.proxy().matching("PATCH", "/rest/v1/interviews");
        QCOMPARE(patches.size(), 1);
        const QJsonObject body = patches[0].json().toObject();
        QCOMPARE(body["company_id"].toString(), toId);
        // The patch carries all six editable fields, not only the changed company.
        QCOMPARE(body.keys(),
                 (QStringList{"company_id", "format", "notes", "outcome", "round", "scheduled_at"}));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interview_contacts"), 0);
        const QList<ProxiedRequest> unlinks = app.proxy().matching("DELETE", "/rest/v1/interview_contacts");
        QCOMPARE(unlinks.size(), unlinked ? 1 : 0);
        if (unlinked)
            QCOMPARE(unlinks[0].param("contact_id"), "eq." + contactId);
        QCOMPARE(app.rows("interviews", "id=eq." + id).at(0)["company_id"].toString(), toId);
        QCOMPARE(interviewContactIds(app, id), unlinked ? QStringList() : QStringList{contactId});
        // Two GETs of interviews: the first load and the reload after the save.
        QTRY_COMPARE(app.proxy().count("GET", "/rest/v1/interviews"), 2);
    }

    // Company A's contacts, arriving after B was chosen, never show.
    void contactsOfAnEarlierChoiceAreDropped() {
        AppFixture app(QStringLiteral("interviews-stale"));
        const Seeded s = seed(app);
        InterviewsListScreen* screen = openInterviews(app);
        QWidget* form = openForm(screen);
        const QString acme = s.acme;
        // Only Acme's contact fetch is held, so Beta's reply arrives first and Acme's can be
        // released after it.
        app.proxy().hold = [acme](const ProxiedRequest& r) {
            return r.is("GET", "/rest/v1/company_contacts") && r.param("company_id") == "eq." + acme;
        };
        chooseCompany(form, "Acme");
        // Waiting for the held request makes sure Acme's fetch was sent before Beta is chosen.
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(loading(form, "interviewContactsLoading"));
        chooseCompany(form, "Beta");
        QTRY_VERIFY(interviewerShown(form));
        const QStringList beta{"None", "Alice \u2014 VP Engineering", "Carol"};
        QCOMPARE(contactEntries(interviewerField(form)), beta);
        app.proxy().hold = nullptr;
        app.proxy().release();
        // No outstanding requests means the held reply was delivered; the short wait lets its
        // handling run before the entries are read again.
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        QTest::qWait(50);
        QCOMPARE(contactEntries(interviewerField(form)), beta);
        // The late reply also leaves the contacts' loading bar hidden.
        QVERIFY(!loading(form, "interviewContactsLoading"));
    }

    // A failed link leaves the created interview; "Add" again updates it (with its company) and links.
    void addAgainAfterAFailedLink() {
        AppFixture app(QStringLiteral("interviews-again"));
        const Seeded s = seed(app);
        // The flag makes only the first link POST fail; every later one goes through to the
        // backend.
        auto failed = std::make_shared<bool>(false);
        app.proxy().intercept = [failed](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (!*failed && r.is("POST", "/rest/v1/interview_contacts")) {
                *failed = true;
                return CannedReply{500, R"({"message":"Injected failure"})"};
            }
            return std::nullopt;
        };
        InterviewsListScreen* screen = openInterviews(app);
        QWidget* form = openForm(screen);
        chooseCompany(form, "Acme");
        QTRY_VERIFY(interviewerShown(form));
        chooseInterviewer(form, "Bob (Employee)");
        // The first save creates the interview, then its link fails with the injected message, and
        // the button becomes usable again.
        click(saveButton(form));
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Error: Injected failure"));
        QTRY_VERIFY(saveButton(form)->isEnabled());
        // The second save must update the created row instead of posting another: one POST and one
        // PATCH naming Acme, with Bob linked in the end.
        click(saveButton(form));
        QVERIFY(waitForNoDialog(screen));
        const QJsonArray stored = app.rows("interviews", "company_id=eq." + s.acme);
        QCOMPARE(stored.size(), 1);
        const QString id = stored.at(0)["id"].toString();
        QCOMPARE(app.proxy().count("POST", "/rest/v1/interviews"), 1);
        const QList<ProxiedRequest> patches = app.proxy().matching("PATCH", "/rest/v1/interviews");
        QCOMPARE(patches.size(), 1);
        QCOMPARE(patches[0].json().toObject()["company_id"].toString(), s.acme);
        QCOMPARE(interviewContactIds(app, id), QStringList{s.bob});
        // The new row shows "Phone Screen", the round the form saved when none was typed.
        QTRY_COMPARE(shownRounds(screen), QStringList{"Phone Screen"});
    }
};

QTEST_MAIN(TestInterviewsForm)
#include "test_interviews_form.moc"
