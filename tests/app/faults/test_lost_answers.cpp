// The add dialogs that keep one id for all their attempts, in the whole application against the local
// backend: the first add reaches the backend but its answer is lost, the user corrects the form and adds
// again. One row is stored, with the corrected values, and it has at most the one activity entry of its
// insert.
#include "app_fixture.h"
#include "tab_helpers.h"
#include "widget_helpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

namespace {

// Describes one add dialog for the retry test: where to open it, which field to correct, which
// table and column hold the result, and how many activity entries one insert must leave.
struct AddDialog {
    QString start;       // where the application starts
    QString tab;         // the company page's tab holding the add button, if any
    QStringList openers; // the buttons that open the dialog (the first visible one)
    QString field;       // the text field the user corrects
    QString save;        // the dialog's add button
    QString table;
    QString column;                       // the column of the corrected field
    int entries = 0;                      // activity entries of the stored row
    std::function<void(QWidget*)> choose; // choices the dialog needs before an add
};

// The choice may load after the dialog opens, so this waits until the combo box is visible and
// lists the text. It then emits activated by hand, because setCurrentIndex alone does not emit
// that user-action signal.
void pickEntry(QWidget* dialog, const char* menuName, const QString& text) {
    auto* menu = findNamed<QComboBox>(dialog, menuName);
    QVERIFY2(waitFor([&] { return menu && menu->isVisible() && menu->findText(text) >= 0; }), menuName);
    const int index = menu->findText(text);
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

// Any name not matched below gets the Actions tab of the company page, which the "action of a
// company" row relies on.
AddDialog addDialog(const QString& name) {
    if (name == QLatin1String("company"))
        return {"/companies",
                {},
                {"addCompanyButton"},
                "companyNameField",
                "addCompanySave",
                "companies",
                "name",
                1,
                {}};
    if (name == QLatin1String("standalone action"))
        return {"/actions",
                {},
                {"addActionFab"},
                "actionTitleField",
                "addStandaloneActionSave",
                "action_items",
                "title",
                0,
                [](QWidget* dialog) { pickEntry(dialog, "actionCompanyField", "Acme"); }};
    if (name == QLatin1String("contact"))
        return {"/contacts", {}, {"addContactFab"}, "contactNameField", "addContactSave", "contacts", "name",
                0,           {}};
    if (name == QLatin1String("application"))
        return {"/applications",
                {},
                {"addApplicationButton", "addApplicationFab"},
                "applicationRoleField",
                "addApplicationSave",
                "applications",
                "role_title",
                1,
                [](QWidget* dialog) { pickEntry(dialog, "applicationCompanyField", "Acme"); }};
    if (name == QLatin1String("interview"))
        return {"/interviews",
                {},
                {"addInterviewFab"},
                "interviewNotesField",
                "interviewFormSave",
                "interviews",
                "notes",
                1,
                [](QWidget* dialog) { pickEntry(dialog, "interviewCompanyField", "Acme"); }};
    if (name == QLatin1String("offer of a company"))
        return {"/companies",
                "Offers",
                {"offersFab"},
                "offerRoleField",
                "addOfferSave",
                "offers",
                "role_title",
                1,
                {}};
    return {"/companies",
            "Actions",
            {"actionsFab"},
            "actionTitleField",
            "addActionSave",
            "action_items",
            "title",
            0,
            {}};
}

// Tries a one-line field first and a multi-line field second; if neither is found, the test fails.
void setText(QWidget* dialog, const QString& field, const QString& text) {
    if (auto* line = findNamed<QLineEdit>(dialog, field)) {
        line->setText(text);
        return;
    }
    auto* edit = findNamed<QPlainTextEdit>(dialog, field);
    QVERIFY2(edit, qPrintable(field));
    edit->setPlainText(text);
}

// For a tab dialog, this opens the seeded company's page and then the tab. It clicks the first
// opener that becomes visible, in list order. A function returning a pointer cannot use QVERIFY,
// so a missing opener throws instead.
QWidget* openDialog(AppFixture& app, const AddDialog& d) {
    QWidget* root = app.currentPage();
    if (!d.tab.isEmpty())
        root = showCompanyTab(openCompanyPage(app, QStringLiteral("Acme")), d.tab);
    QWidget* opener = nullptr;
    waitFor([&] {
        for (const QString& name : d.openers) {
            auto* button = findNamed<QWidget>(root, name);
            if (button && button->isVisible()) {
                opener = button;
                return true;
            }
        }
        return false;
    });
    if (!opener)
        throw std::runtime_error("no button opens the dialog");
    click(opener);
    return waitForDialog(root);
}

} // namespace

class TestLostAnswers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void correctedRetryStoresTheCorrection_data() {
        QTest::addColumn<QString>("dialog");
        for (const char* name : {"company", "standalone action", "contact", "application", "interview",
                                 "offer of a company", "action of a company"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void correctedRetryStoresTheCorrection() {
        QFETCH(QString, dialog);
        const AddDialog d = addDialog(dialog);
        AppFixture app(QStringLiteral("lost-answer"));
        // The seeded company's id is kept so that later row counts exclude it with id=neq., which
        // matters when the table under test is companies itself.
        const QString acme = app.insertCompany({{"name", "Acme"}, {"status", "Applied"}})["id"].toString();
        app.start(d.start);
        app.router()->go(d.start);
        QWidget* card = openDialog(app, d);
        QVERIFY(card);
        if (d.choose)
            d.choose(card);
        // A failed check inside choose returns only from pickEntry, so the test has to look at the
        // failure flag itself.
        if (QTest::currentTestFailed())
            return;

        const QByteArray path = "/rest/v1/" + d.table.toUtf8();
        bool losing = true;
        // While losing is true, every POST to the table gets its connection dropped by the proxy,
        // so the dialog sees the add fail.
        app.proxy().fault = [&](const ProxiedRequest& r) -> std::optional<WireFault> {
            if (losing && r.is("POST", path))
                return WireFault{WireFault::DropConnection, 0};
            return std::nullopt;
        };
        setText(card, d.field, QStringLiteral("Call Dana"));
        auto* add = findNamed<QPushButton>(card, d.save);
        QVERIFY(add);
        click(add);
        QTRY_VERIFY(app.proxy().count("POST", path) >= 1);
        // Waits up to 15 seconds until the dialog re-enables its add button and no request is
        // still in flight through the proxy, so no hidden retry can race the second add.
        QTRY_VERIFY_WITH_TIMEOUT(add->isEnabled() && app.proxy().outstanding() == 0, 15000);
        // After the failed add, the dialog stays open with the user's input.
        QCOMPARE(topDialog(app.window()), card);
        const QString others = QStringLiteral("id=neq.") + acme;
        // Exactly one row already exists besides the seeded company, even though the answer never
        // arrived.
        QCOMPARE(app.rows(d.table, "select=id&" + others).size(), 1);

        // From here the proxy lets requests through, and the second add carries the corrected
        // text.
        losing = false;
        setText(card, d.field, QStringLiteral("Call Dana about the offer"));
        click(add);
        QVERIFY(waitForNoDialog(app.window()));
        const QJsonArray stored = app.rows(d.table, "select=id," + d.column + "&" + others);
        // After the second add there is still one row, and it holds the corrected text rather than
        // the first attempt's.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0][d.column].toString(), QStringLiteral("Call Dana about the offer"));
        const QString id = stored[0]["id"].toString();
        // The stored row has exactly the number of activity entries that one insert leaves for
        // this dialog: 1 or 0.
        QCOMPARE(app.rows("activity_log", "select=id&related_record_id=eq." + id).size(), d.entries);
    }
};

QTEST_MAIN(TestLostAnswers)
#include "test_lost_answers.moc"
