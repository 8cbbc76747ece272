// The add-company dialog of the companies list, through its widgets against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "widgets/styled_text.h"

#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

using vorlin::CompaniesListScreen;

namespace {

// Clicks the screen's add button, then polls for the overlay card for about a second (200 tries of
// 5 ms each) before looking inside it for the form. It returns nullptr when no card appeared,
// which is why callers check it with QVERIFY. The card is the form's parent widget, as
// failedAddKeepsTheDialogAndItsInput checks.
QWidget* openDialog(CompaniesListScreen* screen) {
    click(findNamed<QWidget>(screen, "addCompanyButton"));
    QWidget* card = nullptr;
    for (int i = 0; i < 200 && !card; ++i) {
        card = topDialog(screen);
        if (!card)
            QTest::qWait(5);
    }
    return card ? findNamed<QWidget>(card, "addCompanyDialog") : nullptr;
}

// Sets the text directly instead of sending key events. Every field except notes is a QLineEdit;
// notes is a QPlainTextEdit, so a name that finds no line edit is looked up as a plain-text
// editor.
void type(QWidget* dialog, const char* field, const QString& text) {
    if (auto* line = findNamed<QLineEdit>(dialog, field)) {
        line->setText(text);
        return;
    }
    findNamed<QPlainTextEdit>(dialog, field)->setPlainText(text);
}

// The size is the byte count, so the stored attachment's file_size equals the content length:
// "%PDF-1.4 a" gives 10. The second field is left as an empty QString.
kit::platform::PickedFile file(const QString& name, const QByteArray& bytes) {
    return kit::platform::PickedFile{name, QString(), bytes.size(), bytes};
}

// Queues the files on the fake picker before clicking, so the dialog's next pick returns them. An
// empty vector acts as a cancelled picker. processEvents lets the dialog take the result before
// the caller checks.
void pick(AppFixture& app, QWidget* dialog, std::vector<kit::platform::PickedFile> files) {
    app.fakes().filePicker->nextPick = std::move(files);
    click(findNamed<QWidget>(dialog, "attachFilesButton"));
    QCoreApplication::processEvents();
}

// Collects the labels in child order and keeps duplicates, so two picks of the same name show up
// twice.
QStringList pickedNames(QWidget* dialog) {
    QStringList names;
    for (auto* name : dialog->findChildren<vorlin::StyledText*>("pickedFileName"))
        names << name->text();
    return names;
}

// The round trip through toString means only the lowercase, brace-less canonical form passes;
// braces or uppercase hex fail even when they parse. It also requires version 4 (random).
bool isUuid4(const QString& text) {
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.toString(QUuid::WithoutBraces) == text;
}

} // namespace

class TestAddCompanyDialog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row gives five field texts in the order of the names array in sendsTheRow. It also
    // gives the stars tapped in order and a status, where empty leaves the combo as it is. The
    // expected body excludes id, user_id and the two timestamps, which the test removes before
    // comparing.
    void sendsTheRow_data() {
        QTest::addColumn<QStringList>("fields"); // name, industry, location, website, notes
        QTest::addColumn<QList<int>>("taps");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonValue null(QJsonValue::Null);
        // With nothing touched, blank fields are sent as JSON null, the notes key is left out, the
        // status is Interested and the interest is 3.
        QTest::newRow("untouched: blanks null, no notes, Interested, 3")
            << QStringList{"Acme", "", "", "", ""} << QList<int>() << QString()
            << QJsonObject{{"name", "Acme"},  {"industry", null},       {"location", null},
                           {"website", null}, {"status", "Interested"}, {"interest_level", 3}};
        // Whitespace is trimmed from both ends of every field. Notes that are only spaces and a
        // newline trim to nothing, so the key is omitted rather than sent as null.
        QTest::newRow("trimmed; notes of blanks left out")
            << QStringList{"  Acme Corp  ", " Software ", "Berlin ", " https://acme.example ", "   \n "}
            << QList<int>() << QString()
            << QJsonObject{{"name", "Acme Corp"},    {"industry", "Software"},
                           {"location", "Berlin"},   {"website", "https://acme.example"},
                           {"status", "Interested"}, {"interest_level", 3}};
        // Stars 5 and then 2 are tapped and the sent level is 2: the last tap wins, not the
        // highest.
        QTest::newRow("notes, status and the last star tapped")
            << QStringList{"Beta", "", "Oslo", "", "  Met them at a fair.  "} << QList<int>{5, 2}
            << QStringLiteral("Offer Received")
            << QJsonObject{{"name", "Beta"},
                           {"industry", null},
                           {"location", "Oslo"},
                           {"website", null},
                           {"status", "Offer Received"},
                           {"interest_level", 2},
                           {"notes", "Met them at a fair."}};
    }
    void sendsTheRow() {
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, taps);
        QFETCH(QString, status);
        QFETCH(QJsonObject, expected);
        AppFixture app(QStringLiteral("add-row"));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        QVERIFY(dialog);
        const char* names[] = {"companyNameField", "companyIndustryField", "companyLocationField",
                               "companyWebsiteField", "companyNotesField"};
        // fields[i] is paired with names[i], so every data row must give exactly five strings.
        for (int i = 0; i < 5; ++i)
            type(dialog, names[i], fields[i]);
        for (int k : taps)
            click(findNamed<QWidget>(dialog, QStringLiteral("star%1").arg(k)));
        if (!status.isEmpty())
            findNamed<QComboBox>(dialog, "companyStatusField")->setCurrentText(status);
        click(findNamed<QWidget>(dialog, "addCompanySave"));
        // The card closing is the signal that the save went through; the checks below then read
        // what the proxy recorded.
        QTRY_VERIFY(!topDialog(screen));

        const auto posts = app.proxy().matching("POST", "/rest/v1/companies");
        QCOMPARE(posts.size(), 1);
        // take() removes each generated key after it is checked, so the remainder must equal
        // expected exactly; any unexpected extra key fails the comparison.
        QJsonObject sent = posts[0].json().toObject();
        QVERIFY(isUuid4(sent.take("id").toString()));
        QCOMPARE(sent.take("user_id").toString(), app.user().id);
        QVERIFY(sent.take("created_at").isString());
        QVERIFY(sent.take("updated_at").isString());
        QCOMPARE(sent, expected);
        // The list fetched again and shows the new company.
        QTRY_COMPARE(shownNames(screen), QStringList{expected["name"].toString()});
        // Two GETs: the first load, plus the reload after the add.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/companies"), 2);
    }

    // The 500-pixel-high window makes the form scroll. The test scrolls to the bottom and focuses
    // notes, so the refusal itself must bring the name field back into view and give it the focus.
    void blankNameIsRefused() {
        // Low enough that the form scrolls.
        AppFixture app(QStringLiteral("add-blank"), QSize(1000, 500));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        auto* error = findNamed<vorlin::StyledText>(dialog, "companyNameError");
        auto* name = findNamed<QLineEdit>(dialog, "companyNameField");
        auto* scroll = findNamed<QScrollArea>(dialog, "addCompanyScroll");
        QVERIFY(!error->isVisible());
        type(dialog, "companyNameField", "   ");
        QScrollBar* bar = scroll->verticalScrollBar();
        // The scroll range exists only after layout, so the test waits until there is something to
        // scroll.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        findNamed<QWidget>(dialog, "companyNotesField")->setFocus();
        click(findNamed<QWidget>(dialog, "addCompanySave"));
        QCoreApplication::processEvents();
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Name is required"));
        // The refused field and its message are in view, with the focus.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(name));
        // The message's rectangle, mapped into viewport coordinates, must lie entirely inside the
        // viewport.
        const QRect shown(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
        QVERIFY(scroll->viewport()->rect().contains(shown));
        QVERIFY(scroll->viewport()->rect().contains(
            QRect(name->mapTo(scroll->viewport(), QPoint(0, 0)), name->size())));
        // A refused save keeps the card open and sends no POST.
        QVERIFY(topDialog(screen));
        QCOMPARE(app.proxy().count("POST", "/rest/v1/companies"), 0);
        // Editing the field takes its message away.
        QTest::keyClicks(name, "A");
        QVERIFY(!error->isVisible());
        QCOMPARE(name->property("error").toBool(), false);
    }

    void failedAddKeepsTheDialogAndItsInput() {
        AppFixture app(QStringLiteral("add-fail"));
        // Only the company insert is refused, with 403. The snack bar shows the body's message
        // after the "Failed to add company: " prefix.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", "/rest/v1/companies"))
                return CannedReply{403, R"({"message":"permission denied for table companies"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        type(dialog, "companyNameField", "Acme");
        type(dialog, "companyIndustryField", "Software");
        pick(app, dialog, {file("a.pdf", "%PDF-1.4"), file("b.txt", "notes")});
        QTRY_COMPARE(pickedNames(dialog), (QStringList{"a.pdf", "b.txt"}));
        auto* add = findNamed<QPushButton>(dialog, "addCompanySave");
        click(add);
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen),
                     QStringLiteral("Failed to add company: permission denied for table companies"));
        // The save button is enabled again and not busy, and the same card stays on top with every
        // typed value and picked file intact.
        QTRY_VERIFY(add->isEnabled());
        QVERIFY(!kit::ui::isButtonBusy(add));
        QCOMPARE(topDialog(screen), dialog->parentWidget());
        QCOMPARE(findNamed<QLineEdit>(dialog, "companyNameField")->text(), QStringLiteral("Acme"));
        QCOMPARE(findNamed<QLineEdit>(dialog, "companyIndustryField")->text(), QStringLiteral("Software"));
        QCOMPARE(pickedNames(dialog), (QStringList{"a.pdf", "b.txt"}));
        QVERIFY(findNamed<QPushButton>(dialog, "addCompanyCancel")->isEnabled());
        // No storage upload and no attachment row are sent, because files go up only after the
        // company row exists.
        QCOMPARE(app.proxy().count("POST", "/storage/v1/"), 0);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/attachments"), 0);

        // Tried again, the dialog sends the same company id: one company whatever reached the server.
        app.proxy().intercept = nullptr;
        click(add);
        QVERIFY(waitForNoDialog(screen));
        const QList<ProxiedRequest> posts = app.proxy().matching("POST", "/rest/v1/companies");
        // Two POSTs are recorded: the refused one and the retry.
        QCOMPARE(posts.size(), 2);
        // A body may be an array of rows or a single object; either way the id of the first row is
        // taken.
        auto idOf = [](const ProxiedRequest& r) {
            const QJsonValue body = r.json();
            return (body.isArray() ? body.toArray().first() : body).toObject().value("id").toString();
        };
        QVERIFY(isUuid4(idOf(posts[0])));
        QCOMPARE(idOf(posts[1]), idOf(posts[0]));
        // Only one row named Acme is stored even though the insert was sent twice.
        QCOMPARE(app.rows("companies", "name=eq.Acme").size(), 1);
        // The two files picked before the failure are attached after the retry succeeds.
        QTRY_COMPARE(app.proxy().count("POST", "/rest/v1/attachments"), 2);
    }

    void filesAreUploadedAfterTheRowExists() {
        AppFixture app(QStringLiteral("add-files"));
        // Only the upload whose storage path ends in "_b.txt" fails, with 500, so a.pdf and c.png
        // go through.
        app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.method == "POST" && r.path.startsWith("/storage/v1/object/documents/") &&
                r.path.endsWith("_b.txt"))
                return CannedReply{500, R"({"message":"storage is full"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        type(dialog, "companyNameField", "Acme");
        pick(app, dialog, {file("a.pdf", "%PDF-1.4 a")});
        // A second pick adds to the first instead of replacing it, giving three files.
        pick(app, dialog, {file("b.txt", "bbb"), file("c.png", "not really a png")});
        QTRY_COMPARE(pickedNames(dialog), (QStringList{"a.pdf", "b.txt", "c.png"}));
        click(findNamed<QWidget>(dialog, "addCompanySave"));
        QTRY_VERIFY(!topDialog(screen));

        // value(0) yields an empty request when there was no POST, and the empty id is then caught
        // by the QVERIFY.
        const QString id =
            app.proxy().matching("POST", "/rest/v1/companies").value(0).json()["id"].toString();
        QVERIFY(!id.isEmpty());
        // The order of the requests: the row, then each file's upload and row, one after the other.
        QStringList order;
        for (const ProxiedRequest& r : app.proxy().requests) {
            if (r.method != "POST")
                continue;
            if (r.path == "/rest/v1/companies")
                order << "company";
            else if (r.path.startsWith("/storage/v1/object/documents/"))
                order << "upload " + QString::fromUtf8(r.path.mid(r.path.lastIndexOf('_') + 1));
            else if (r.path == "/rest/v1/attachments")
                order << "row " + r.json()["file_name"].toString();
        }
        // Each file is uploaded and then gets its row before the next file starts. b.txt failed,
        // so it has an upload but no row.
        QCOMPARE(order, (QStringList{"company", "upload a.pdf", "row a.pdf", "upload b.txt", "upload c.png",
                                     "row c.png"}));
        // Uploads go under the documents bucket at attachments/company/<company id>/.
        const QByteArray prefix = "/storage/v1/object/documents/attachments/company/" + id.toUtf8() + "/";
        QVERIFY(
            app.proxy().matching("POST", "/storage/v1/object/documents/").value(0).path.startsWith(prefix));

        // Ordered by file name, a.pdf comes first and c.png second; b.txt has no row.
        const QJsonArray stored = app.rows("attachments", "record_id=eq." + id + "&order=file_name.asc");
        QCOMPARE(stored.size(), 2);
        const QJsonObject a = stored[0].toObject();
        QCOMPARE(a["file_name"].toString(), QStringLiteral("a.pdf"));
        QCOMPARE(a["record_type"].toString(), QStringLiteral("company"));
        QCOMPARE(a["mime_type"].toString(), QStringLiteral("application/pdf"));
        // This is the 10 bytes of "%PDF-1.4 a", passed through PickedFile's size.
        QCOMPARE(a["file_size"].toInteger(), 10);
        // file_url is the storage path without the "/storage/v1/object/documents/" part.
        QVERIFY(a["file_url"].toString().startsWith("attachments/company/" + id + "/"));
        QVERIFY(a["file_url"].toString().endsWith("_a.pdf"));
        // c.png's bytes are not an image, yet it is stored as image/png, so the type follows the
        // file name, not the content.
        QCOMPARE(stored[1].toObject()["mime_type"].toString(), QStringLiteral("image/png"));

        // A partial failure still closes the dialog. The snack bar gives the count of failed
        // files, then one line per file with the server's message.
        QTRY_COMPARE(kit::ui::shownSnackBarText(screen),
                     QStringLiteral("Company saved. 1 file(s) failed to upload.\nb.txt: storage is full"));
        QTRY_COMPARE(shownNames(screen), QStringList{"Acme"});
    }

    void outsideClicksDoNothingWhileSaving() {
        AppFixture app(QStringLiteral("add-hold"));
        // The company insert is held at the proxy, so the dialog stays in its saving state until
        // release().
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/companies"); };
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        QWidget* card = topDialog(screen);
        type(dialog, "companyNameField", "Acme");
        auto* add = findNamed<QPushButton>(dialog, "addCompanySave");
        click(add);
        // One held request proves the save is in flight before the busy state is checked.
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(kit::ui::isButtonBusy(add));
        QVERIFY(!findNamed<QPushButton>(dialog, "addCompanyCancel")->isEnabled());
        QVERIFY(!findNamed<QWidget>(dialog, "attachFilesButton")->isEnabled());

        // While saving, neither a click on the barrier outside the card nor Escape closes it; the
        // same card is still on top afterwards.
        auto* barrier = findNamed<QWidget>(app.window(), "dialogBarrier");
        QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::keyClick(findNamed<QWidget>(dialog, "companyNameField"), Qt::Key_Escape);
        QCoreApplication::processEvents();
        QCOMPARE(topDialog(screen), card);

        // Once the held insert is let through, the dialog closes and the list shows the new
        // company.
        app.proxy().release();
        QTRY_VERIFY(!topDialog(screen));
        QTRY_COMPARE(shownNames(screen), QStringList{"Acme"});
    }

    // Three ways to close the dialog: the Cancel button, Escape in a field, and a click on the
    // barrier.
    void closingWithoutAddingSendsNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel") << "cancel";
        QTest::newRow("Escape") << "escape";
        QTest::newRow("outside") << "outside";
    }
    void closingWithoutAddingSendsNothing() {
        QFETCH(QString, how);
        AppFixture app(QStringLiteral("add-cancel"));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        type(dialog, "companyNameField", "Acme");
        if (how == "cancel")
            click(findNamed<QWidget>(dialog, "addCompanyCancel"));
        else if (how == "escape")
            QTest::keyClick(findNamed<QWidget>(dialog, "companyNameField"), Qt::Key_Escape);
        else
            QTest::mouseClick(findNamed<QWidget>(app.window(), "dialogBarrier"), Qt::LeftButton, {},
                              QPoint(4, 4));
        QTRY_VERIFY(!topDialog(screen));
        // The short wait gives any late request time to be recorded before counting.
        QTest::qWait(50);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/companies"), 0);
        // A single GET means the list was not reloaded after the dialog closed.
        QCOMPARE(app.proxy().count("GET", "/rest/v1/companies"), 1);
    }

    void removingAPickedFile() {
        AppFixture app(QStringLiteral("add-remove"));
        app.start(QStringLiteral("/companies"));
        auto* screen = openCompanies(app);
        QWidget* dialog = openDialog(screen);
        // The same name picked twice stays as two separate entries.
        pick(app, dialog, {file("a.pdf", "a"), file("a.pdf", "a"), file("b.txt", "bb")});
        QTRY_COMPARE(pickedNames(dialog), (QStringList{"a.pdf", "a.pdf", "b.txt"}));
        // The remove buttons come in the same order as the names, so index 1 is the second a.pdf;
        // only one entry goes away.
        const auto removes = dialog->findChildren<QWidget*>("removePickedFile");
        QCOMPARE(removes[1]->toolTip(), QStringLiteral("Remove"));
        click(removes[1]);
        QTRY_COMPARE(pickedNames(dialog), (QStringList{"a.pdf", "b.txt"}));
        // Cancelling the picker changes nothing.
        pick(app, dialog, {});
        QCOMPARE(pickedNames(dialog), (QStringList{"a.pdf", "b.txt"}));
        // The picker is asked to allow choosing several files.
        QVERIFY(app.fakes().filePicker->pickCalls.last().allowMultiple);
    }
};

QTEST_MAIN(TestAddCompanyDialog)
#include "test_add_company_dialog.moc"
