// The five entry tabs of the profile screen as one table: adding, editing and deleting an entry, the
// row sent, the card's texts, the empty block, and a refused save and delete, through the widgets
// against the local backend.
#include "app_fixture.h"
#include "profile_helpers.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include <ui/snack_bar.h>

#include <QCheckBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using vorlin::ProfileScreen;

namespace {

struct Kind {
    QString tab;
    QString name;   // widget names of the tab
    QString table;  // backend table
    QString tile;   // card's name
    QString dialog; // dialog's name prefix
    QString noun;   // "Job" in "Add Job"
    QString emptyTitle;
    QString emptySubtitle;
    QString deleteMessage;
    QString primaryField; // the line edit of the card's title text
    QString primaryLabel; // the card's title text
    QJsonObject stored;   // a stored entry
    // Fills a new entry's required fields (the primary one with `primary`) and the optional ones that
    // the exact row checks.
    std::function<void(QWidget* dialog, const QString& primary)> fill;
    // The row sent for the entry that `fill` made.
    QJsonObject added;
    // Card texts of `stored`: object name, text.
    QList<QPair<QString, QString>> cardTexts;
};

// Forwards to typeInto, so the fill lambdas below read as a plain list of field settings.
void setText(QWidget* dialog, const QString& name, const QString& text) {
    typeInto(dialog, name, text);
}

// Builds the table anew on every call; kindOf and addKinds each call it, and its order sets the
// order of the data rows.
QList<Kind> kinds() {
    QList<Kind> list;
    // The stored job has both an end date and "current": true, yet its card is expected to read
    // "Mar 2021 – Present", so current wins over end_date on the card. The new job leaves both
    // dates empty, and they are expected as nulls, with order_index 0 as the only job.
    list << Kind{"Job History",
                 "jobHistory",
                 "job_history",
                 "jobHistoryTile",
                 "job",
                 "Job",
                 "No job history yet",
                 "Add your previous positions to strengthen your profile.",
                 "Delete this job entry?",
                 "jobTitleField",
                 "jobTitle",
                 {{"company", "Acme"},
                  {"title", "Engineer"},
                  {"start_date", "2021-03-04"},
                  {"end_date", "2022-01-01"},
                  {"current", true},
                  {"description", "Built things."},
                  {"achievements", QJsonArray{"One", "Two", "Three", "Four", "Five"}},
                  {"order_index", 4}},
                 [](QWidget* d, const QString& primary) {
                     // The company is typed with spaces around it and `added` expects "Globex", so
                     // the row must carry trimmed text.
                     setText(d, "jobCompanyField", " Globex ");
                     setText(d, "jobTitleField", primary);
                     // A description of blanks only is expected to arrive as null, not as an empty
                     // or blank string.
                     d->findChild<QPlainTextEdit*>("jobDescriptionField")->setPlainText("   ");
                     // One click must give "current": true in the row, so a new entry's switch has
                     // to start off.
                     d->findChild<QCheckBox*>("jobCurrentSwitch")->click();
                 },
                 {{"company", "Globex"},
                  {"title", "Lead"},
                  {"start_date", QJsonValue::Null},
                  {"end_date", QJsonValue::Null},
                  {"current", true},
                  {"description", QJsonValue::Null},
                  {"achievements", QJsonArray{}},
                  {"order_index", 0}},
                 {{"jobCompany", "Acme"},
                  {"jobDates", "Mar 2021 \u2013 Present"},
                  {"jobDescription", "Built things."}}};
    // The stored level "expert" and category " Systems " are expected on the card exactly as
    // stored, untrimmed and in their own case. The new skill picks no level, so its "Intermediate"
    // in `added` is what the dialog sends by default.
    list << Kind{"Skills",
                 "skills",
                 "skills",
                 "skillTile",
                 "skill",
                 "Skill",
                 "No skills added",
                 "Add your technical and professional skills.",
                 "Delete this skill?",
                 "skillNameField",
                 "skillName",
                 {{"name", "Rust"}, {"level", "expert"}, {"category", " Systems "}},
                 [](QWidget* d, const QString& primary) {
                     setText(d, "skillNameField", primary);
                     // A category of blanks only is expected as null in the row.
                     setText(d, "skillCategoryField", "   ");
                 },
                 {{"name", "Lead"}, {"level", "Intermediate"}, {"category", QJsonValue::Null}},
                 {{"skillCategory", " Systems "}, {"pillText", "expert"}}};
    // The stored dates are shown as month and year on one line, e.g. "2024-03-15" as "Mar 2024".
    // The new certificate leaves both dates empty, and they are expected as nulls, while the blank
    // URL is also expected as null.
    list << Kind{
        "Certifications",
        "certifications",
        "certifications",
        "certificationTile",
        "certification",
        "Certification",
        "No certifications added",
        "Add professional certifications and credentials.",
        "Delete this certification?",
        "certNameField",
        "certName",
        {{"name", "CKA"}, {"issuer", "CNCF"}, {"date_earned", "2024-03-15"}, {"expiry_date", "2027-03-15"}},
        [](QWidget* d, const QString& primary) {
            setText(d, "certNameField", primary);
            setText(d, "certIssuerField", " AWS ");
            setText(d, "certUrlField", "  ");
        },
        {{"name", "Lead"},
         {"issuer", "AWS"},
         {"date_earned", QJsonValue::Null},
         {"expiry_date", QJsonValue::Null},
         {"url", QJsonValue::Null}},
        {{"certIssuer", "CNCF"}, {"certDates", "Earned: Mar 2024  \u00b7  Expires: Mar 2027"}}};
    // The stored entry has no start_year, and its card years are expected as " – 2014", with the
    // space before the dash kept. The new entry's " 2010 " is expected in the row as the number
    // 2010. Its GPA "3.80" is expected as a string, with the trailing zero kept.
    list << Kind{"Education",
                 "education",
                 "education",
                 "educationTile",
                 "education",
                 "Education",
                 "No education added",
                 "Add your degrees and academic background.",
                 "Delete this education entry?",
                 "eduInstitutionField",
                 "eduInstitution",
                 {{"institution", "MIT"}, {"degree", "BSc"}, {"end_year", 2014}, {"gpa", "3.9"}},
                 [](QWidget* d, const QString& primary) {
                     setText(d, "eduInstitutionField", primary);
                     setText(d, "eduStartYearField", " 2010 ");
                     setText(d, "eduGpaField", "3.80");
                 },
                 {{"institution", "Lead"},
                  {"degree", QJsonValue::Null},
                  {"field_of_study", QJsonValue::Null},
                  {"start_year", 2010},
                  {"end_year", QJsonValue::Null},
                  {"gpa", "3.80"}},
                 {{"eduStudy", "BSc"}, {"eduYears", " \u2013 2014"}, {"eduGpa", "GPA: 3.9"}}};
    // The tab's widget name "volunteer" and its table "volunteer_work" differ, and the noun gives
    // the dialog the title "Add Volunteer Work".
    list << Kind{"Volunteer",
                 "volunteer",
                 "volunteer_work",
                 "volunteerTile",
                 "volunteer",
                 "Volunteer Work",
                 "No volunteer work added",
                 "Showcase your community involvement and volunteer experience.",
                 "Delete this volunteer entry?",
                 "volRoleField",
                 "volRole",
                 {{"organization", "Code Club"}, {"role", "Mentor"}, {"description", "Saturdays."}},
                 [](QWidget* d, const QString& primary) {
                     setText(d, "volOrganizationField", " Red Cross ");
                     setText(d, "volRoleField", primary);
                     // The switch is clicked before the description is set; `added` expects
                     // "current": true with end_date null.
                     d->findChild<QCheckBox*>("volCurrentSwitch")->click();
                     d->findChild<QPlainTextEdit*>("volDescriptionField")->setPlainText("  ");
                 },
                 {{"organization", "Red Cross"},
                  {"role", "Lead"},
                  {"current", true},
                  {"end_date", QJsonValue::Null},
                  {"start_date", QJsonValue::Null},
                  {"description", QJsonValue::Null}},
                 {{"volOrganization", "Code Club"}, {"volDescription", "Saturdays."}}};
    return list;
}

// This is a linear match on the tab title. It throws when no title matches, so a mistyped data row
// fails its test instead of running with an empty Kind.
Kind kindOf(const QString& tab) {
    for (const Kind& kind : kinds())
        if (kind.tab == tab)
            return kind;
    throw std::runtime_error("no kind " + tab.toStdString());
}

// Adds one data row per Kind, named and keyed by its tab title, and is shared by the three
// data-driven tests.
void addKinds() {
    QTest::addColumn<QString>("tab");
    for (const Kind& kind : kinds())
        QTest::newRow(qPrintable(kind.tab)) << kind.tab;
}

// Reads the title label of each card that visibleNamed returns. An empty list means the tab shows
// no cards at all.
QStringList cardTitles(QWidget* page, const Kind& kind) {
    QStringList titles;
    for (QWidget* card : visibleNamed(page, kind.tile))
        titles << shownText(card, kind.primaryLabel);
    return titles;
}

// The confirmation can open after the click returns, so this polls until the topmost dialog holds
// a confirm button. It throws only when waitFor ends with no dialog on top.
QWidget* confirmDialog(QWidget* anyWidget) {
    QWidget* card = nullptr;
    waitFor([&] {
        card = topDialog(anyWidget);
        return card && card->findChild<QWidget*>("confirmDialogConfirm");
    });
    if (!card)
        throw std::runtime_error("no confirmation");
    return card;
}

// Stores the kind's entry, opens its tab and returns the tab's page.
QWidget* openWithStored(AppFixture& app, const Kind& kind) {
    // The row is inserted before start, so the tab's first fetch already finds it.
    app.insertRow(kind.table, kind.stored);
    app.start();
    return showProfileTab(openProfile(app), kind.tab);
}

} // namespace

class TestProfileEntries : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void addEditDelete_data() { addKinds(); }
    void addEditDelete() {
        QFETCH(QString, tab);
        const Kind kind = kindOf(tab);
        AppFixture app(QStringLiteral("entries-add"));
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* page = showProfileTab(screen, kind.tab);
        // A fresh fixture has no entries, so the tab must open on its empty block while the Add
        // button stays visible beside it.
        QVERIFY(page->findChild<QWidget*>(kind.name + "Empty")->isVisible());
        QCOMPARE(shownText(page, kind.name + "EmptyTitle"), kind.emptyTitle);
        QCOMPARE(shownText(page, kind.name + "EmptySubtitle"), kind.emptySubtitle);
        QVERIFY(page->findChild<QWidget*>(kind.name + "Add")->isVisible());

        // The add dialog is opened through the "AddNow" button. The "Add" one was only checked for
        // visibility.
        clickNamed(page, kind.name + "AddNow");
        QWidget* dialog = waitForDialog(screen);
        QCOMPARE(shownText(dialog, kind.dialog + "Title"), "Add " + kind.noun);
        QCOMPARE(dialog->findChild<QPushButton*>(kind.dialog + "Save")->text(), QStringLiteral("Add"));
        // The primary text is given with spaces around it. Every `added` row and the card title
        // expect "Lead", so trimming is checked for all five kinds.
        kind.fill(dialog, " Lead ");
        click(dialog->findChild<QPushButton*>(kind.dialog + "Save"));
        QVERIFY(waitForNoDialog(screen));
        const QList<QJsonObject> sent = sentRows(app, "POST", "/rest/v1/" + kind.table.toUtf8());
        QCOMPARE(sent.size(), 1);
        // Only the keys listed in `added` are compared, so extra keys such as "id" pass. A key
        // that is missing reads as undefined, which does not equal null, so an expected null must
        // be sent explicitly.
        for (auto it = kind.added.begin(); it != kind.added.end(); ++it)
            QVERIFY2(sent[0][it.key()] == it.value(),
                     qPrintable(it.key() + ": " + sent[0][it.key()].toVariant().toString()));
        // The new row already carries an id in the sent body, and the edit below must reuse it.
        const QString id = sent[0]["id"].toString();
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(cardTitles(page, kind), QStringList{"Lead"});
        QCOMPARE(app.rows(kind.table, "select=id").size(), 1);

        // Editing keeps the id (and a job's place).
        click(visibleNamed(page, "entryEdit").value(0));
        dialog = waitForDialog(screen);
        QCOMPARE(shownText(dialog, kind.dialog + "Title"), "Edit " + kind.noun);
        QCOMPARE(dialog->findChild<QPushButton*>(kind.dialog + "Save")->text(), QStringLiteral("Save"));
        typeInto(dialog, kind.primaryField, "Senior Lead");
        click(dialog->findChild<QPushButton*>(kind.dialog + "Save"));
        QVERIFY(waitForNoDialog(screen));
        // The edit is sent as a second POST to the same path, so the list holds the add first and
        // the edit second, and the backend still holds one row.
        const QList<QJsonObject> edits = sentRows(app, "POST", "/rest/v1/" + kind.table.toUtf8());
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits[1]["id"].toString(), id);
        if (kind.table == "job_history")
            QCOMPARE(edits[1]["order_index"].toInt(), 0);
        QTRY_COMPARE(cardTitles(page, kind), QStringList{"Senior Lead"});
        QCOMPARE(app.rows(kind.table, "select=id").size(), 1);

        // Deleting goes through the confirmation, whose title and message are checked before it is
        // confirmed.
        click(visibleNamed(page, "entryDelete").value(0));
        QWidget* confirm = confirmDialog(screen);
        QCOMPARE(confirm->findChild<QLabel*>("confirmDialogTitle")->text(), QStringLiteral("Confirm Delete"));
        QCOMPARE(confirm->findChild<QLabel*>("confirmDialogMessage")->text(), kind.deleteMessage);
        click(confirm->findChild<QPushButton*>("confirmDialogConfirm"));
        // The empty block returns only once the delete has been answered, hence the polling.
        QTRY_VERIFY(page->findChild<QWidget*>(kind.name + "Empty")->isVisible());
        // Exactly one DELETE is expected, so a single confirmation must not send the request
        // twice.
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/" + kind.table.toUtf8()), 1);
        QCOMPARE(app.rows(kind.table, "select=id").size(), 0);
    }

    void storedEntryCard_data() { addKinds(); }
    // A single stored entry must give exactly one card whose labels match `cardTexts`. The empty
    // block stays hidden and the Add button stays shown.
    void storedEntryCard() {
        QFETCH(QString, tab);
        const Kind kind = kindOf(tab);
        AppFixture app(QStringLiteral("entries-card"));
        QWidget* page = openWithStored(app, kind);
        const QList<QWidget*> cards = visibleNamed(page, kind.tile);
        QCOMPARE(cards.size(), 1);
        for (const auto& [name, text] : kind.cardTexts)
            QCOMPARE(shownText(cards[0], name), text);
        QVERIFY(!page->findChild<QWidget*>(kind.name + "Empty")->isVisible());
        QVERIFY(page->findChild<QWidget*>(kind.name + "Add")->isVisible());
    }

    void refusedSaveAndDelete_data() { addKinds(); }
    void refusedSaveAndDelete() {
        QFETCH(QString, tab);
        const Kind kind = kindOf(tab);
        AppFixture app(QStringLiteral("entries-refused"));
        QWidget* page = openWithStored(app, kind);
        // The app's current page is used as the screen that hosts the dialogs and snack bars.
        QWidget* screen = app.currentPage();
        const QStringList before = cardTitles(page, kind);
        // The GET count is taken before anything fails, so the end of the test can show that a
        // refused delete triggers no refetch.
        const int fetches = app.proxy().count("GET", "/rest/v1/" + kind.table.toUtf8());

        // Every POST to the table now fails with "save refused", which the screen is expected to
        // show after "Failed to save: ".
        app.proxy().intercept = failing("POST", "/rest/v1/" + kind.table.toUtf8(), "save refused");
        click(visibleNamed(page, "entryEdit").value(0));
        QWidget* dialog = waitForDialog(screen);
        typeInto(dialog, kind.primaryField, "Typed");
        click(dialog->findChild<QPushButton*>(kind.dialog + "Save"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Failed to save: save refused"));
        // After the refusal the dialog stays on top with the typed text intact, so the user can
        // retry.
        QCOMPARE(topDialog(screen), dialog);
        QCOMPARE(dialog->findChild<QLineEdit*>(kind.primaryField)->text(), QStringLiteral("Typed"));
        // Cancel is polled because it may be re-enabled only after the refusal is handled; Save
        // must also be enabled by then.
        QTRY_VERIFY(dialog->findChild<QPushButton*>(kind.dialog + "Cancel")->isEnabled());
        QVERIFY(dialog->findChild<QPushButton*>(kind.dialog + "Save")->isEnabled());
        click(dialog->findChild<QPushButton*>(kind.dialog + "Cancel"));
        QVERIFY(waitForNoDialog(screen));
        // The save's snack bar is cleared so that the next shownSnackBarText can only be the
        // delete's message.
        kit::ui::clearSnackBars(screen);

        app.proxy().intercept = failing("DELETE", "/rest/v1/" + kind.table.toUtf8(), "delete refused");
        click(visibleNamed(page, "entryDelete").value(0));
        click(confirmDialog(screen)->findChild<QPushButton*>("confirmDialogConfirm"));
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen), QStringLiteral("Failed to delete: delete refused"));
        // A refused delete must leave the cards, the fetch count and the stored row exactly as
        // they were.
        QCOMPARE(cardTitles(page, kind), before);
        QCOMPARE(app.proxy().count("GET", "/rest/v1/" + kind.table.toUtf8()), fetches);
        QCOMPARE(app.rows(kind.table, "select=id").size(), 1);
    }

    // An imported GPA that is not a plain number can stay while the rest is edited; a typed GPA is
    // checked, and a refusal scrolls its message into view in a window too low for the whole form.
    void importedGpaCanBeKept_data() {
        // Rows that are not "4.8/5" are typed in. " 4.8/5 " trims to the stored value and is
        // accepted, while the typed "3.9/4" is refused, so a fraction is only kept when it matches
        // what was imported.
        QTest::addColumn<QString>("gpa");
        QTest::addColumn<bool>("saved");
        QTest::newRow("left as stored") << "4.8/5" << true;
        QTest::newRow("stored, spaces around") << " 4.8/5 " << true;
        QTest::newRow("typed number") << "3.7" << true;
        QTest::newRow("typed letters") << "abc" << false;
        QTest::newRow("typed fraction") << "3.9/4" << false;
    }
    void importedGpaCanBeKept() {
        QFETCH(QString, gpa);
        QFETCH(bool, saved);
        // A height of 420 is too low for the whole education form, so the form has to scroll; this
        // is asserted before the error's position is checked.
        AppFixture app(QStringLiteral("entries-gpa"), QSize(900, 420));
        const QString id =
            app.insertRow("education", {{"institution", "MIT"}, {"degree", "BSc"}, {"gpa", "4.8/5"}})["id"]
                .toString();
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* page = showProfileTab(screen, "Education");
        click(visibleNamed(page, "entryEdit").value(0));
        QWidget* dialog = waitForDialog(screen);
        QCOMPARE(dialog->findChild<QLineEdit*>("eduGpaField")->text(), QStringLiteral("4.8/5"));
        typeInto(dialog, "eduDegreeField", "MSc");
        // The stored value is left untouched rather than retyped, which is the "left as stored"
        // case.
        if (gpa != "4.8/5")
            typeInto(dialog, "eduGpaField", gpa);
        click(dialog->findChild<QPushButton*>("educationSave"));
        if (saved) {
            QVERIFY(waitForNoDialog(screen));
            const QJsonObject row = app.rows("education", "id=eq." + id)[0].toObject();
            QCOMPARE(row["degree"].toString(), QStringLiteral("MSc"));
            // The saved GPA is the trimmed input, e.g. " 4.8/5 " is stored as "4.8/5".
            QCOMPARE(row["gpa"].toString(), gpa.trimmed());
            return;
        }
        // A refused GPA shows its field error, sends no POST and keeps the dialog open.
        QCOMPARE(fieldError(dialog, "eduGpaField"), QStringLiteral("Enter a valid GPA"));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/education"), 0);
        QCOMPARE(topDialog(screen), dialog);
        auto* scroll = dialog->findChild<QScrollArea*>("educationScroll");
        QVERIFY2(scroll->verticalScrollBar()->maximum() > 0, "the form scrolls in this window");
        auto* message = dialog->findChild<QWidget*>("eduGpaFieldError");
        // The error label's top-left corner is mapped into viewport coordinates. Its whole
        // rectangle must lie inside the viewport, which holds only if the form scrolled to it. The
        // failure text reports its top and bottom against the viewport height.
        const QRect shown(message->mapTo(scroll->viewport(), QPoint(0, 0)), message->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("message at %1..%2 of %3")
                                .arg(shown.top())
                                .arg(shown.bottom())
                                .arg(scroll->viewport()->height())));
        // Focus is also expected to move to the GPA field, so the user can correct it at once.
        QCOMPARE(dialog->window()->focusWidget(),
                 static_cast<QWidget*>(dialog->findChild<QLineEdit*>("eduGpaField")));
    }

    // An imported level in another case selects its chip, and is saved in the chip's spelling.
    void importedLevelInAnotherCase() {
        AppFixture app(QStringLiteral("entries-level-case"));
        app.insertRow("skills", {{"name", "Rust"}, {"level", "expert"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* page = showProfileTab(screen, "Skills");
        click(visibleNamed(page, "entryEdit").value(0));
        QWidget* dialog = waitForDialog(screen);
        QStringList checked;
        // All level chips share one object name, so the texts of the checked ones are collected.
        // Exactly one chip, "Expert", must be checked for the stored "expert".
        for (auto* chip : dialog->findChildren<QPushButton*>("skillLevelChip"))
            if (chip->isChecked())
                checked << chip->text();
        QCOMPARE(checked, QStringList{"Expert"});
        click(dialog->findChild<QPushButton*>("skillSave"));
        QVERIFY(waitForNoDialog(screen));
        const QList<QJsonObject> sent = sentRows(app, "POST", "/rest/v1/skills");
        QCOMPARE(sent.size(), 1);
        // Only Save is clicked, yet the row carries "Expert", so the chip's spelling replaces the
        // imported one.
        QCOMPARE(sent[0]["level"].toString(), QStringLiteral("Expert"));
    }

    // Both ways of dismissing the confirmation are checked, first the Cancel button and then
    // Escape, and neither may send a DELETE.
    void confirmationCancelledDeletesNothing() {
        AppFixture app(QStringLiteral("entries-cancel"));
        app.insertRow("skills", {{"name", "Go"}});
        app.start();
        ProfileScreen* screen = openProfile(app);
        QWidget* page = showProfileTab(screen, "Skills");
        click(visibleNamed(page, "entryDelete").value(0));
        click(confirmDialog(screen)->findChild<QPushButton*>("confirmDialogCancel"));
        QVERIFY(waitForNoDialog(screen));
        click(visibleNamed(page, "entryDelete").value(0));
        confirmDialog(screen);
        // Escape is sent to whichever widget has focus, as a keyboard user would send it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QVERIFY(waitForNoDialog(screen));
        // The short wait lets a late DELETE go out before the count is taken, so a zero count is
        // meaningful.
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("DELETE", "/rest/v1/skills"), 0);
    }
};

QTEST_MAIN(TestProfileEntries)
#include "test_profile_entries.moc"
