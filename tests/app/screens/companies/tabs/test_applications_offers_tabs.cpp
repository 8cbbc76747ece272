// The Applications and Offers tabs of a company's page with their add dialogs, through the widgets
// against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "core/dates.h"
#include "core/vorlin_colors.h"
#include "screens/applications/applications_list_screen.h"
#include "screens/companies/tabs/tab_page.h"
#include "screens/offers/offers_list_screen.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/load_failure.h"
#include "widgets/painted_list.h"
#include "widgets/status_badge.h"
#include "widgets/styled_text.h"

#include <ui/centered_message.h>
#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

using vorlin::CompanyDetailScreen;
using vorlin::StyledText;

namespace {

// A shared JSON null for expected bodies. QJsonObject comparison tells a key holding null from a
// missing key, so blank fields must be sent as explicit nulls.
const QJsonValue null(QJsonValue::Null);

// What one tab is called in widgets and on the wire.
struct TabKind {
    // The text passed to showCompanyTab to pick the tab.
    QString label;  // "Applications"
    // Stem of the tab's widget names: adding "Loading", "Empty", "Error" or "Fab" gives the names
    // looked up.
    QString prefix; // "applications"
    // Path segment after "/rest/v1/" for this tab's requests. It also serves as the route of the
    // whole list.
    QString table;  // "applications"
    // Stem of the dialog's names: adding "Dialog", "Save", "Cancel" or "Title" gives the names
    // looked up.
    QString dialog; // "addApplication"
    // Object name of the dialog's role field, where every test types its title.
    QString role;   // the role title field
    // Object name of each card. cards() drops its last four letters to reach the card's inner
    // labels.
    QString card;   // "applicationCard"
};

// Any label other than "Applications" gets the offer names. A mistyped label therefore runs as the
// Offers tab rather than failing.
TabKind kind(const QString& label) {
    if (label == QLatin1String("Applications"))
        return {label,
                "applications",
                "applications",
                "addApplication",
                "applicationRoleField",
                "applicationCard"};
    return {label, "offers", "offers", "addOffer", "offerRoleField", "offerCard"};
}

// False both when no widget has the name and when it is hidden. Waits on it treat "not created
// yet" like "not shown".
bool shown(const QObject* root, const QString& name) {
    auto* w = findNamed<QWidget>(root, name);
    return w && w->isVisible();
}

// Opens the company "Acme" at the tab and waits until it shows something other than its loading ring.
QWidget* openTab(AppFixture& app, const TabKind& tab) {
    // Navigates from the company list into the fixture company's page. The caller must have
    // started the app first.
    CompanyDetailScreen* page = openCompanyPage(app, QStringLiteral("Acme"));
    QWidget* widget = showCompanyTab(page, tab.label);
    // Throws instead of using QVERIFY, because QVERIFY's early return does not compile in a
    // function that returns a pointer.
    if (!widget)
        throw std::runtime_error("the tab did not show");
    // Needs the loading ring gone and the tab visible together. A tab that is hidden once loading
    // ends still counts as not ready.
    if (!waitFor([&] { return !shown(widget, tab.prefix + "Loading") && widget->isVisible(); }))
        throw std::runtime_error("the tab kept loading");
    return widget;
}

// The data rows of a test run on each tab: its "tab" label.
void bothTabs() {
    // Shared by the _data slots whose tests run once on each tab, with only the "tab" column.
    QTest::addColumn<QString>("tab");
    QTest::newRow("application") << "Applications";
    QTest::newRow("offer") << "Offers";
}

// Clicks the tab's floating add button, waits for the dialog card, and returns the named dialog
// inside it. The result is null when the name is absent, which callers check with QVERIFY.
QWidget* openDialog(QWidget* tab, const TabKind& kind) {
    click(findNamed<QWidget>(tab, kind.prefix + "Fab"));
    QWidget* card = waitForDialog(tab);
    return findNamed<QWidget>(card, kind.dialog + "Dialog");
}

// "-" marks a label the card does not have. It differs from the em dash the app shows for a
// missing title.
QString textOf(const QObject* root, const QString& name) {
    auto* t = findNamed<StyledText>(root, name);
    return t ? t->text() : QStringLiteral("-");
}

// Each shown card as its title, its lines (or "-") and its badge's status.
QList<QStringList> cards(QWidget* tab, const QString& cardName, const QStringList& lines) {
    QList<QStringList> shownCards;
    for (auto* card : tab->findChildren<QWidget*>(cardName)) {
        if (!card->isVisible())
            continue;
        // Removes "Card": "offerCard" gives "offer", so the title is looked up as "offerTitle" and
        // the salary line as "offerSalary".
        const QString base = cardName.chopped(4); // "application" / "offer"
        QStringList summary{textOf(card, base + "Title")};
        for (const QString& line : lines)
            summary << textOf(card, base + line);
        auto* badge = findNamed<vorlin::StatusBadge>(card, base + "Status");
        // "-" when the card has no badge. The expected lists never use it, because a missing
        // status shows the default status.
        summary << (badge ? badge->status() : QStringLiteral("-"));
        shownCards << summary;
    }
    return shownCards;
}

// Picks by item data, not by shown text. findData gives -1 for an unknown value, and
// setCurrentIndex(-1) clears the choice.
void chooseMenu(QWidget* dialog, const QString& name, const QString& value) {
    auto* menu = findNamed<QComboBox>(dialog, name);
    menu->setCurrentIndex(menu->findData(value));
}

// Each item as "data=text". One comparison then checks the stored values, the labels and their
// order.
QStringList menuItems(QWidget* dialog, const QString& name) {
    auto* menu = findNamed<QComboBox>(dialog, name);
    QStringList items;
    for (int i = 0; i < menu->count(); ++i)
        items << menu->itemData(i).toString() + "=" + menu->itemText(i);
    return items;
}

// Tries a single-line field first, then a multi-line one. The text is set directly, so no key
// events are sent.
void type(QWidget* dialog, const QString& field, const QString& text) {
    if (auto* line = findNamed<QLineEdit>(dialog, field)) {
        line->setText(text);
        return;
    }
    findNamed<QPlainTextEdit>(dialog, field)->setPlainText(text);
}

// Bodies of every POST to the table, in the order the proxy recorded them.
QList<QJsonObject> posts(AppFixture& app, const QString& table) {
    QList<QJsonObject> bodies;
    for (const ProxiedRequest& r : app.proxy().matching("POST", "/rest/v1/" + table.toUtf8()))
        bodies << r.json().toObject();
    return bodies;
}

// GETs of the table. Opening the tab makes one, and a successful add makes a second through the
// refetch.
int fetches(AppFixture& app, const QString& table) {
    return app.proxy().count("GET", "/rest/v1/" + table.toUtf8());
}

// The round trip to the brace-less string rejects text that parses but is written differently,
// such as a braced or upper-case form. It also rejects any version other than random.
bool isUuid4(const QString& text) {
    const QUuid uuid(text);
    return !uuid.isNull() && uuid.version() == QUuid::Random && uuid.toString(QUuid::WithoutBraces) == text;
}

// Checks and removes the stamps every new row gets; what remains is the caller's to compare.
void takeStamps(AppFixture& app, QJsonObject& sent, const QString& companyId) {
    QVERIFY(isUuid4(sent.take("id").toString()));
    QCOMPARE(sent.take("company_id").toString(), companyId);
    QCOMPARE(sent.take("user_id").toString(), app.user().id);
    QVERIFY(sent.take("created_at").isString());
}

QString day(const QDate& date) {
    // A fixed English/US locale keeps month abbreviations the same on any machine. "MMM d, yyyy"
    // gives a three-letter month, an unpadded day and a four-digit year.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, "MMM d, yyyy");
}

// Serves the row from the proxy instead of the store, so a row is shown exactly as given. This
// replaces any earlier intercept.
void serveRows(AppFixture& app, const QString& table, QJsonObject row) {
    // the rows are read by their id
    row.insert("id", QUuid::createUuid().toString(QUuid::WithoutBraces));
    // A one-element JSON array, the shape the tab's fetch reads as a list of rows.
    const QByteArray body = QJsonDocument(QJsonArray{row}).toJson(QJsonDocument::Compact);
    const QByteArray path = "/rest/v1/" + table.toUtf8();
    // Captures body and path by value because the handler outlives this call. Non-GET requests and
    // other paths return nullopt and pass through.
    app.proxy().intercept = [body, path](const ProxiedRequest& r) -> std::optional<CannedReply> {
        if (r.is("GET", path))
            return CannedReply{200, body};
        return std::nullopt;
    };
}

} // namespace

// Each private slot runs as a test, fed one row at a time by the _data slot of the same name. Each
// test builds its own AppFixture, inserts the fixture company and starts at the company list.
class TestApplicationsOffersTabs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void statesShown_data() {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("failing");
        // Two shapes share this column: three strings for the empty state, or one string for the
        // error text.
        QTest::addColumn<QStringList>("expected"); // icon, title, message; or the error text
        QTest::newRow("applications, none")
            << "Applications" << false
            << QStringList{"send", "No applications", "Log when you apply for a role at this company."};
        QTest::newRow("offers, none")
            << "Offers" << false
            << QStringList{"attach_money", "No offers", "Record an offer when you receive one."};
        QTest::newRow("applications, failed")
            << "Applications" << true << QStringList{"Error: relation is on fire"};
        QTest::newRow("offers, failed") << "Offers" << true << QStringList{"Error: relation is on fire"};
    }
    // Shows either the empty state or the load error, depending on whether the tab's fetch is made
    // to fail.
    void statesShown() {
        QFETCH(QString, tab);
        QFETCH(bool, failing);
        QFETCH(QStringList, expected);
        const TabKind k = kind(tab);
        AppFixture app(QStringLiteral("tab-states"));
        app.insertCompany({{"name", "Acme"}});
        // Only the GET fails with 500, so the add dialog can still be opened below.
        if (failing) {
            const QByteArray path = "/rest/v1/" + k.table.toUtf8();
            app.proxy().intercept = [path](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("GET", path))
                    return CannedReply{500, R"({"message":"relation is on fire"})"};
                return std::nullopt;
            };
        }
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, k);
        // QTRY because the state replaces the loading ring only after the fetch answers.
        QTRY_VERIFY(shown(widget, k.prefix + (failing ? "Error" : "Empty")));
        if (failing) {
            // The error text is "Error: " followed by the message field of the failed reply's JSON
            // body.
            QCOMPARE(findNamed<vorlin::LoadFailure>(widget, k.prefix + "Error")->text(), expected[0]);
        } else {
            auto* empty = findNamed<vorlin::EmptyState>(widget, k.prefix + "Empty");
            QCOMPARE((QStringList{empty->iconName(), empty->title(), empty->message()}), expected);
            // The empty state carries no button of its own, so adding goes only through the
            // floating button checked below.
            QVERIFY(!empty->actionButton());
        }
        // The add button stays usable either way.
        auto* fab = findNamed<QPushButton>(widget, k.prefix + "Fab");
        QVERIFY(fab->isVisible() && fab->isEnabled());
        // Opening the dialog proves the add path also works after a failed load.
        QVERIFY(openDialog(widget, k));
    }

    // Rows cover how a card picks its date, maps its source to a label and falls back when fields
    // are missing.
    void applicationCards_data() {
        QTest::addColumn<bool>("stored"); // else the proxy answers the fetch with the row
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<QStringList>("expected"); // title, date line, source line, badge status
        // applied_at wins over an earlier created_at. The known source value is shown as its menu
        // label.
        QTest::newRow("applied_at first")
            << true
            << QJsonObject{{"role_title", "Backend Engineer"},
                           {"applied_at", "2026-03-05T10:00:00"},
                           {"created_at", "2026-01-02T08:00:00"},
                           {"source", "company_site"},
                           {"status", "acknowledged"}}
            << QStringList{"Backend Engineer", "Applied Mar 5, 2026", "Company Site", "acknowledged"};
        // Without applied_at, created_at supplies the date. A missing status shows as "submitted"
        // on the badge.
        QTest::newRow("created_at without applied_at; no status")
            << true
            << QJsonObject{{"role_title", "Designer"},
                           {"created_at", "2025-12-24T23:30:00"},
                           {"source", "referral"}}
            << QStringList{"Designer", "Applied Dec 24, 2025", "Referral", "submitted"};
        // A missing title shows an em dash. A source value the card does not know is shown raw.
        QTest::newRow("no title; a source outside the table")
            << true
            << QJsonObject{{"applied_at", "2026-02-01T00:00:00"},
                           {"source", "job_fair"},
                           {"status", "in_progress"}}
            << QStringList{"\u2014", "Applied Feb 1, 2026", "job_fair", "in_progress"};
        // Served by the proxy. With no date field and no source, both lines are absent.
        QTest::newRow("no date, no source")
            << false << QJsonObject{{"role_title", "Analyst"}, {"status", "rejected"}}
            << QStringList{"Analyst", "-", "-", "rejected"};
        // An unreadable applied_at hides the date line, even with a valid created_at. The fallback
        // applies only when applied_at is missing.
        QTest::newRow("a stamp that is no date") << false
                                                 << QJsonObject{{"role_title", "Analyst"},
                                                                {"applied_at", "last Tuesday"},
                                                                {"created_at", "2026-01-02T08:00:00"}}
                                                 << QStringList{"Analyst", "-", "-", "submitted"};
    }
    // Shows one stored or served application as a card and compares its title, date line, source
    // line and badge.
    void applicationCards() {
        QFETCH(bool, stored);
        QFETCH(QJsonObject, row);
        QFETCH(QStringList, expected);
        AppFixture app(QStringLiteral("application-cards"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // The row is tied to the company whose tab is opened below.
        row.insert("company_id", companyId);
        if (stored)
            app.insertRow("applications", row);
        else
            serveRows(app, "applications", row);
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, kind("Applications"));
        // Exactly one card is expected. QTRY waits for the fetch to fill the list.
        QTRY_COMPARE(cards(widget, "applicationCard", {"Date", "Source"}), QList<QStringList>{expected});
    }

    void offerCards_data() {
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QJsonObject>("row");
        // The salary line uses only base_salary; bonus and equity do not appear on the card.
        QTest::addColumn<QStringList>("expected"); // title, salary line, deadline line, badge status
        // base_salary 95000 shows as "$95,000". The deadline gets a "Deadline: " prefix.
        QTest::newRow("everything shown")
            << true << QJsonObject{{"role_title", "Staff Engineer"},
                                   {"base_salary", 95000},
                                   {"bonus", 10000},
                                   {"equity", "0.5%"},
                                   {"deadline", "2026-04-10T00:00:00"},
                                   {"status", "negotiating"}}
            << QStringList{"Staff Engineer", "$95,000", "Deadline: Apr 10, 2026", "negotiating"};
        // A row with only company_id shows an em dash title, no salary or deadline line, and the
        // default "pending" badge.
        QTest::newRow("nothing but the row")
            << true << QJsonObject{} << QStringList{"\u2014", "-", "-", "pending"};
        // An unreadable deadline hides the deadline line while the salary still shows.
        QTest::newRow("a deadline that is no date") << false
                                                    << QJsonObject{{"role_title", "Analyst"},
                                                                   {"base_salary", 80000},
                                                                   {"deadline", "soon"},
                                                                   {"status", "accepted"}}
                                                    << QStringList{"Analyst", "$80,000", "-", "accepted"};
    }
    // Shows one stored or served offer as a card and compares its title, salary line, deadline
    // line and badge.
    void offerCards() {
        QFETCH(bool, stored);
        QFETCH(QJsonObject, row);
        QFETCH(QStringList, expected);
        AppFixture app(QStringLiteral("offer-cards"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        row.insert("company_id", companyId);
        if (stored)
            app.insertRow("offers", row);
        else
            serveRows(app, "offers", row);
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, kind("Offers"));
        QTRY_COMPARE(cards(widget, "offerCard", {"Salary", "Deadline"}), QList<QStringList>{expected});
        // Only rows with a salary have the label. Its colour must be the theme's success colour.
        if (auto* salary = findNamed<StyledText>(widget, "offerSalary"))
            QCOMPARE(salary->currentColor(), vorlin::tokens(salary).success());
    }

    void applicationRowSent_data() {
        // Role text, then job URL.
        QTest::addColumn<QStringList>("fields"); // role, url
        // An empty source or status leaves the menu on its first item, which the defaults row
        // expects.
        QTest::addColumn<QString>("source");     // empty: left as it opened
        QTest::addColumn<QString>("status");
        QTest::addColumn<QJsonObject>("expected");
        // Role and URL are trimmed. A URL of only spaces goes out as null, and the defaults come
        // from the first menu items.
        QTest::newRow("defaults; a blank url is null")
            << QStringList{"  Backend Engineer ", "   "} << QString() << QString()
            << QJsonObject{{"role_title", "Backend Engineer"},
                           {"job_url", null},
                           {"source", "linkedin"},
                           {"status", "submitted"}};
        QTest::newRow("chosen source and status; url trimmed")
            << QStringList{"Designer", " https://jobs.example/42 "} << "company_site"
            << "in_progress"
            << QJsonObject{{"role_title", "Designer"},
                           {"job_url", "https://jobs.example/42"},
                           {"source", "company_site"},
                           {"status", "in_progress"}};
    }
    // Fills the application dialog, watches it while the save is held, then checks the sent body
    // and the refreshed card.
    void applicationRowSent() {
        QFETCH(QStringList, fields);
        QFETCH(QString, source);
        QFETCH(QString, status);
        QFETCH(QJsonObject, expected);
        AppFixture app(QStringLiteral("application-add"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // The POST is parked at the proxy, so the dialog's in-flight state can be inspected before
        // any reply.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/applications"); };
        app.start(QStringLiteral("/companies"));
        const TabKind k = kind("Applications");
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        QVERIFY(dialog);
        QCOMPARE(textOf(dialog, "addApplicationTitle"), QStringLiteral("Add Application"));
        // The add dialog is expected to be exactly 400 pixels wide.
        QCOMPARE(dialog->width(), 400);
        // QTRY because focus moves to the role field only after the dialog is shown.
        QTRY_COMPARE(QApplication::focusWidget(), findNamed<QWidget>(dialog, "applicationRoleField"));
        QCOMPARE(menuItems(dialog, "applicationSourceField"),
                 (QStringList{"linkedin=LinkedIn", "company_site=Company Site", "referral=Referral",
                              "recruiter=Recruiter", "other=Other"}));
        QCOMPARE(menuItems(dialog, "applicationStatusField"),
                 (QStringList{"submitted=Submitted", "acknowledged=Acknowledged", "rejected=Rejected",
                              "in_progress=In Progress"}));
        type(dialog, "applicationRoleField", fields[0]);
        type(dialog, "applicationUrlField", fields[1]);
        if (!source.isEmpty())
            chooseMenu(dialog, "applicationSourceField", source);
        if (!status.isEmpty())
            chooseMenu(dialog, "applicationStatusField", status);

        auto* add = findNamed<QPushButton>(dialog, "addApplicationSave");
        click(add);
        // One held request proves the save was sent and is waiting.
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        // While waiting, Save shows busy and refuses clicks, but Cancel stays usable.
        // closedWhileSavingChangesNothing relies on this.
        QVERIFY(kit::ui::isButtonBusy(add) && !add->isEnabled());
        QVERIFY(findNamed<QPushButton>(dialog, "addApplicationCancel")->isEnabled());
        // Lower bound for applied_at, taken before release with a minute of slack. The upper bound
        // is now plus one second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        app.proxy().release();
        // The dialog closes only after the held reply arrives.
        QVERIFY(waitForNoDialog(widget));

        const QList<QJsonObject> sent = posts(app, "applications");
        QCOMPARE(sent.size(), 1);
        QJsonObject body = sent[0];
        takeStamps(app, body, companyId);
        // takeStamps' checks return only from takeStamps, so the failure is checked here before
        // the body is read further.
        if (QTest::currentTestFailed())
            return;
        const QString appliedAt = body.take("applied_at").toString();
        // applied_at is local time with milliseconds and no zone suffix, in the shape
        // "yyyy-MM-ddTHH:mm:ss.zzz".
        QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$")
                     .match(appliedAt)
                     .hasMatch(),
                 qPrintable(appliedAt));
        const std::optional<QDateTime> applied = vorlin::dates::parseIso(appliedAt);
        QVERIFY(applied && applied->timeSpec() == Qt::LocalTime);
        QVERIFY(*applied >= before && *applied <= QDateTime::currentDateTime().addSecs(1));
        // With the stamps and applied_at removed, the body must equal expected exactly. Any extra
        // key fails the test.
        QCOMPARE(body, expected);

        // The tab fetches again and shows the stored row.
        QTRY_COMPARE(
            cards(widget, "applicationCard", {"Date"}),
            (QList<QStringList>{{expected["role_title"].toString(), "Applied " + day(applied->date()),
                                 expected["status"].toString()}}));
        // One fetch on opening and one after the add.
        QCOMPARE(fetches(app, "applications"), 2);
    }

    void offerRowSent_data() {
        // Texts typed into the five fields named in offerRowSent, in that order.
        QTest::addColumn<QStringList>("fields"); // role, base salary, bonus, equity, benefits
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("deadlineInDays"); // -1: none picked
        QTest::addColumn<QJsonObject>("expected");
        // Every key is sent even when empty: blank fields are null, the status defaults to
        // "pending" and the deadline is null.
        QTest::newRow("role only") << QStringList{"Staff Engineer", "", "", "", ""} << QString() << -1
                                   << QJsonObject{{"role_title", "Staff Engineer"},
                                                  {"base_salary", null},
                                                  {"bonus", null},
                                                  {"equity", null},
                                                  {"benefits_notes", null},
                                                  {"status", "pending"},
                                                  {"deadline", null}};
        // Amounts are parsed: "$150,000" becomes 150000 and "20,000.50" becomes 20000.5. Texts are
        // trimmed. The deadline becomes local midnight with milliseconds.
        QTest::newRow("everything")
            << QStringList{"  Lead Engineer ", "$150,000", "20,000.50", "  0.5%  ", "  Health, 401k\n"}
            << "negotiating" << 30
            << QJsonObject{
                   {"role_title", "Lead Engineer"},
                   {"base_salary", 150000},
                   {"bonus", 20000.5},
                   {"equity", "0.5%"},
                   {"benefits_notes", "Health, 401k"},
                   {"status", "negotiating"},
                   {"deadline", vorlin::dates::toDay(QDate::currentDate().addDays(30)) + "T00:00:00.000"}};
        // Fields holding only spaces or newlines count as empty and are sent as null.
        QTest::newRow("blanks of spaces are null")
            << QStringList{"Analyst", "  ", " ", "   ", " \n "} << "expired" << -1
            << QJsonObject{{"role_title", "Analyst"}, {"base_salary", null},    {"bonus", null},
                           {"equity", null},          {"benefits_notes", null}, {"status", "expired"},
                           {"deadline", null}};
    }
    // Fills the offer dialog, optionally picks a deadline, checks the held save state, then the
    // sent body and the refreshed card.
    void offerRowSent() {
        QFETCH(QStringList, fields);
        QFETCH(QString, status);
        QFETCH(int, deadlineInDays);
        QFETCH(QJsonObject, expected);
        AppFixture app(QStringLiteral("offer-add"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("POST", "/rest/v1/offers"); };
        app.start(QStringLiteral("/companies"));
        const TabKind k = kind("Offers");
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        QVERIFY(dialog);
        QCOMPARE(textOf(dialog, "addOfferTitle"), QStringLiteral("Add Offer"));
        QCOMPARE(dialog->width(), 400);
        QTRY_COMPARE(QApplication::focusWidget(), findNamed<QWidget>(dialog, "offerRoleField"));
        QCOMPARE(menuItems(dialog, "offerStatusField"),
                 (QStringList{"pending=Pending", "accepted=Accepted", "declined=Declined",
                              "negotiating=Negotiating", "expired=Expired"}));
        // Same order as the fields column of offerRowSent_data.
        const QStringList names{"offerRoleField", "offerBaseSalaryField", "offerBonusField",
                                "offerEquityField", "offerBenefitsField"};
        for (int i = 0; i < names.size(); ++i)
            type(dialog, names[i], fields[i]);
        if (!status.isEmpty())
            chooseMenu(dialog, "offerStatusField", status);
        // -1 leaves the deadline unpicked, which must send null.
        if (deadlineInDays >= 0) {
            click(findNamed<QWidget>(dialog, "offerDeadlineField"));
            answerDatePicker(widget, QDate::currentDate().addDays(deadlineInDays));
            // The row shows the picked day before saving, in the same format as day().
            QTRY_COMPARE(findNamed<vorlin::DateFieldRow>(dialog, "offerDeadlineField")->shownText(),
                         "Deadline: " + day(QDate::currentDate().addDays(deadlineInDays)));
        }

        auto* add = findNamed<QPushButton>(dialog, "addOfferSave");
        click(add);
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        QVERIFY(kit::ui::isButtonBusy(add) && !add->isEnabled());
        QVERIFY(findNamed<QPushButton>(dialog, "addOfferCancel")->isEnabled());
        app.proxy().release();
        QVERIFY(waitForNoDialog(widget));

        const QList<QJsonObject> sent = posts(app, "offers");
        QCOMPARE(sent.size(), 1);
        QJsonObject body = sent[0];
        takeStamps(app, body, companyId);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(body, expected);
        // One card, counted without its lines. Its content is covered by offerCards.
        QTRY_COMPARE(cards(widget, "offerCard", {}).size(), 1);
        // The refetch after the add makes the second GET.
        QCOMPARE(fetches(app, "offers"), 2);
    }

    void amountsTyped_data() {
        // A stem of the field's names: "Field" and "Error" are added to it.
        QTest::addColumn<QString>("field"); // the field typed into; the other stays empty
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QJsonValue>("sent");
        QTest::newRow("dollar sign and comma") << "offerBaseSalary"
                                               << "$120,000" << false << QJsonValue(120000);
        QTest::newRow("comma") << "offerBaseSalary"
                               << "120,000" << false << QJsonValue(120000);
        QTest::newRow("fraction") << "offerBaseSalary"
                                  << "120000.50" << false << QJsonValue(120000.5);
        QTest::newRow("space around") << "offerBonus"
                                      << "  $ 15,000  " << false << QJsonValue(15000);
        // An empty amount is not an error and is sent as null.
        QTest::newRow("empty") << "offerBonus"
                               << "" << false << null;
        // Letters such as "120k", or a currency sign with no digits, are refused with a message
        // under the field.
        QTest::newRow("letters") << "offerBaseSalary"
                                 << "120k" << true << null;
        QTest::newRow("a sign alone") << "offerBonus"
                                      << "$" << true << null;
    }
    // Types one amount, saves, and expects either the parsed value in the POST or a refusal with
    // no request.
    void amountsTyped() {
        QFETCH(QString, field);
        QFETCH(QString, input);
        QFETCH(bool, refused);
        QFETCH(QJsonValue, sent);
        AppFixture app(QStringLiteral("offer-amounts"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        const TabKind k = kind("Offers");
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        type(dialog, "offerRoleField", "Engineer");
        type(dialog, field + "Field", input);
        // Looked up before saving so the same label can be checked after refusing and after
        // editing.
        auto* error = findNamed<StyledText>(dialog, field + "Error");
        click(findNamed<QWidget>(dialog, "addOfferSave"));
        // Only one amount field is filled, so the other key must be null in the body.
        const QString other = field == "offerBonus" ? "base_salary" : "bonus";
        const QString key = field == "offerBonus" ? "bonus" : "base_salary";
        if (!refused) {
            QVERIFY(waitForNoDialog(widget));
            const QList<QJsonObject> bodies = posts(app, "offers");
            QCOMPARE(bodies.size(), 1);
            QCOMPARE(bodies[0].value(key), sent);
            QCOMPARE(bodies[0].value(other), null);
            return;
        }
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), QStringLiteral("Enter an amount, such as 120,000"));
        QVERIFY(!kit::ui::isButtonBusy(findNamed<QPushButton>(dialog, "addOfferSave")));
        // Gives a wrongly sent POST time to reach the proxy before the count is checked.
        QTest::qWait(100);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/offers"), 0);
        // After a refusal the dialog stays on top.
        QVERIFY(topDialog(widget));
        // The message goes with the next change, and a readable amount is then sent.
        QTest::keyClick(findNamed<QLineEdit>(dialog, field + "Field"), Qt::Key_Backspace);
        QVERIFY(!error->isVisible());
        type(dialog, field + "Field", "120000");
        click(findNamed<QWidget>(dialog, "addOfferSave"));
        QVERIFY(waitForNoDialog(widget));
        // value(0) yields an empty object if nothing was posted, so a missing POST fails the
        // comparison instead of reading out of range.
        QCOMPARE(posts(app, "offers").value(0).value(key), QJsonValue(120000));
    }

    // Opens the deadline picker three times: picking a date, cancelling, then picking today. Each
    // answer is checked on the row.
    void deadlinePicker() {
        AppFixture app(QStringLiteral("offer-deadline"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        const TabKind k = kind("Offers");
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        auto* row = findNamed<vorlin::DateFieldRow>(dialog, "offerDeadlineField");
        QCOMPARE(row->shownText(), QStringLiteral("Set deadline"));
        const QDate today = QDate::currentDate();
        QString expected = QStringLiteral("Set deadline");
        // A null QDate answers the picker as cancelled, so the expected text stays at the previous
        // pick.
        for (const QDate& pick : {today.addDays(180), QDate(), today}) {
            click(row);
            const DatePickerState picker = datePickerState(widget);
            // The previous answer is in by now: a cancelled picker kept the deadline chosen before.
            QCOMPARE(row->shownText(), expected);
            // The picker always spans today to 180 days ahead.
            QCOMPARE(picker.first, today);
            QCOMPARE(picker.last, today.addDays(180));
            // It opens on a week ahead every time, even after a deadline was picked.
            QCOMPARE(picker.selected, today.addDays(7));
            answerDatePicker(widget, pick);
            if (!pick.isNull())
                expected = "Deadline: " + day(pick);
            QTRY_COMPARE(row->shownText(), expected);
            // Once the picker closes, the add dialog's card is the top dialog again.
            QCOMPARE(topDialog(widget), dialog->parentWidget());
            // The clear button stays hidden whether or not a deadline is set.
            QVERIFY(!row->clearButton()->isVisible());
        }
    }

    void blankTitleSendsNothing_data() { bothTabs(); }
    // A title of only spaces is refused without a message: no POST, the dialog stays, Save stays
    // usable and no snack bar appears.
    void blankTitleSendsNothing() {
        QFETCH(QString, tab);
        const TabKind k = kind(tab);
        AppFixture app(QStringLiteral("blank-title"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        type(dialog, k.role, "   ");
        auto* add = findNamed<QPushButton>(dialog, k.dialog + "Save");
        click(add);
        // Time for a wrongly sent POST to reach the proxy before it is counted.
        QTest::qWait(100);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/" + k.table.toUtf8()), 0);
        QCOMPARE(topDialog(widget), dialog->parentWidget());
        QVERIFY(add->isEnabled() && !kit::ui::isButtonBusy(add));
        QCOMPARE(kit::ui::shownSnackBarText(widget), QString());
    }

    void failedInsertKeepsTheDialog_data() {
        QTest::addColumn<QString>("tab");
        // A line edit on each dialog, typed as "120,000", whose text must survive the failed save.
        QTest::addColumn<QString>("field"); // a second field whose text must stay
        QTest::newRow("application") << "Applications"
                                     << "applicationUrlField";
        QTest::newRow("offer") << "Offers"
                               << "offerBaseSalaryField";
    }
    // A refused insert reports the server's message and leaves the dialog open with its fields
    // filled.
    void failedInsertKeepsTheDialog() {
        QFETCH(QString, tab);
        QFETCH(QString, field);
        const TabKind k = kind(tab);
        AppFixture app(QStringLiteral("insert-fails"));
        app.insertCompany({{"name", "Acme"}});
        const QByteArray path = "/rest/v1/" + k.table.toUtf8();
        // Only the POST is refused with 403. The tab's fetch still reaches the store.
        app.proxy().intercept = [path](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (r.is("POST", path))
                return CannedReply{403, R"({"message":"permission denied for table rows"})"};
            return std::nullopt;
        };
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        type(dialog, k.role, "Engineer");
        type(dialog, field, "120,000");
        auto* add = findNamed<QPushButton>(dialog, k.dialog + "Save");
        click(add);
        // The snack bar shows "Error: " followed by the message of the 403 reply.
        QTRY_COMPARE(kit::ui::shownSnackBarText(widget),
                     QStringLiteral("Error: permission denied for table rows"));
        // QTRY because Save leaves its busy state only after the reply is handled.
        QTRY_VERIFY(add->isEnabled() && !kit::ui::isButtonBusy(add));
        QCOMPARE(topDialog(widget), dialog->parentWidget());
        QCOMPARE(findNamed<QLineEdit>(dialog, k.role)->text(), QStringLiteral("Engineer"));
        QCOMPARE(findNamed<QLineEdit>(dialog, field)->text(), QStringLiteral("120,000"));
        QCOMPARE(app.proxy().count("POST", path), 1);
        // No refetch follows a failed insert, so the opening fetch stays the only one.
        QCOMPARE(fetches(app, k.table), 1);
    }

    void closedWhileSavingChangesNothing_data() { bothTabs(); }
    // Cancelling while the save is held closes the dialog, but the write still lands and the tab
    // lists it, with no message.
    void closedWhileSavingChangesNothing() {
        QFETCH(QString, tab);
        const TabKind k = kind(tab);
        AppFixture app(QStringLiteral("closed-saving"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QByteArray path = "/rest/v1/" + k.table.toUtf8();
        app.proxy().hold = [path](const ProxiedRequest& r) { return r.is("POST", path); };
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, k);
        QWidget* dialog = openDialog(widget, k);
        type(dialog, k.role, "Engineer");
        click(findNamed<QWidget>(dialog, k.dialog + "Save"));
        QTRY_COMPARE(app.proxy().heldCount(), 1);
        click(findNamed<QWidget>(dialog, k.dialog + "Cancel"));
        QVERIFY(waitForNoDialog(widget));
        // Released only after the dialog is gone, so the reply arrives with no dialog left to
        // update.
        app.proxy().release();
        // Waits until the proxy has passed every request on and answered it.
        QTRY_COMPARE(app.proxy().outstanding(), 0);
        // The write stands and the tab lists it, as it lists any stored write; nothing is said.
        QCOMPARE(app.rows(k.table, "company_id=eq." + companyId).size(), 1);
        QTRY_COMPARE(cards(widget, k.card, {}).size(), 1);
        // The tab still refetches after the reply, although its dialog was already closed.
        QCOMPARE(fetches(app, k.table), 2);
        QCOMPARE(kit::ui::shownSnackBarText(widget), QString());
    }

    // Added on the company's tab, the row is listed on the whole list through the router, and on the tab
    // when the company is opened again.
    void addedOnTheTabIsListedEverywhere_data() { bothTabs(); }
    // Adds a row from the tab, then counts it on the whole-list screen and on the tab after
    // reopening the company.
    void addedOnTheTabIsListedEverywhere() {
        QFETCH(QString, tab);
        const TabKind k = kind(tab);
        AppFixture app(QStringLiteral("tab-to-list"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        QWidget* widget = openTab(app, k);
        // The company starts with no rows, so the counts of one below come only from this add.
        QVERIFY(shown(widget, k.prefix + "Empty"));
        QWidget* dialog = openDialog(widget, k);
        type(dialog, k.role, "Engineer");
        click(findNamed<QWidget>(dialog, k.dialog + "Save"));
        QVERIFY(waitForNoDialog(widget));
        QTRY_COMPARE(cards(widget, k.card, {}).size(), 1);

        // The table name doubles as the route of the whole list screen.
        app.router()->go("/" + k.table);
        // -1 while the current page is neither list screen, so the QTRY below keeps waiting
        // through navigation.
        const auto listed = [&app]() -> int {
            if (auto* list = qobject_cast<vorlin::ApplicationsListScreen*>(app.currentPage()))
                return list->list()->rows()->rowCount();
            if (auto* list = qobject_cast<vorlin::OffersListScreen*>(app.currentPage()))
                return list->list()->rows()->rowCount();
            return -1;
        };
        QTRY_COMPARE(listed(), 1);

        // Back to the company list. openTab then opens the company and the tab again.
        app.router()->go("/companies");
        QWidget* again = openTab(app, k);
        QTRY_COMPARE(cards(again, k.card, {}).size(), 1);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    // Fills both tabs and saves window grabs of each tab and each dialog in the given theme.
    void screenshots() {
        QFETCH(QString, theme);
        // A fixed window size, so grabs match between runs.
        AppFixture app(QStringLiteral("tab-shots"), QSize(1180, 800));
        // The theme preference is set before start, so the app opens in that theme.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        const QString companyId =
            app.insertCompany({{"name", "Acme"}, {"status", "Offer Received"}})["id"].toString();
        // Four applications with dates days back, counted in seconds. The last has no title and
        // shows the em dash.
        const QList<QJsonObject> applications{
            {{"role_title", "Senior Backend Engineer"},
             {"applied_at", localStamp(-86400 * 3)},
             {"source", "company_site"},
             {"status", "in_progress"}},
            {{"role_title", "Platform Engineer"},
             {"applied_at", localStamp(-86400 * 20)},
             {"source", "referral"}},
            {{"role_title", "Staff Engineer, Infrastructure"},
             {"applied_at", localStamp(-86400 * 45)},
             {"source", "linkedin"},
             {"status", "rejected"}},
            {{"applied_at", localStamp(-86400 * 60)}, {"source", "job_fair"}, {"status", "acknowledged"}}};
        // Each row is a copy, so adding company_id leaves the list unchanged.
        for (QJsonObject row : applications) {
            row.insert("company_id", companyId);
            app.insertRow("applications", row);
        }
        // Three offers: one with a salary and a deadline nine days ahead, one with a fractional
        // salary, and one with neither.
        const QList<QJsonObject> offers{
            {{"role_title", "Senior Backend Engineer"},
             {"base_salary", 185000},
             {"deadline", vorlin::dates::toDay(QDate::currentDate().addDays(9)) + "T00:00:00"},
             {"status", "negotiating"},
             {"created_at", localStamp(-3600)}},
            {{"role_title", "Platform Engineer"},
             {"base_salary", 162500.5},
             {"status", "declined"},
             {"created_at", localStamp(-86400 * 5)}},
            {{"role_title", "Contract Role"}, {"created_at", localStamp(-86400 * 9)}}};
        for (QJsonObject row : offers) {
            row.insert("company_id", companyId);
            app.insertRow("offers", row);
        }
        app.start(QStringLiteral("/companies"));
        // Images are written only when this variable is set. Without it, the grabs are still
        // checked for being non-empty.
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        auto save = [&](const QString& name) {
            // Lets pending layout and paints finish before the grab.
            QCoreApplication::processEvents();
            const QImage shot = app.window()->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QVERIFY(shot.save(QDir(dir).filePath(name + "-" + theme + ".png")));
            }
        };

        const TabKind applicationsKind = kind("Applications");
        QWidget* widget = openTab(app, applicationsKind);
        // All four stored applications must be shown before the first grab.
        QTRY_COMPARE(cards(widget, "applicationCard", {}).size(), 4);
        save("company-applications");
        QWidget* dialog = openDialog(widget, applicationsKind);
        type(dialog, "applicationRoleField", "Engineering Manager");
        type(dialog, "applicationUrlField", "https://jobs.example/em-42");
        save("add-application");
        // Escape on the top dialog closes it without saving.
        QTest::keyClick(topDialog(widget), Qt::Key_Escape);
        QVERIFY(waitForNoDialog(widget));

        // Still on the company page, so the Offers tab is shown without reopening the company.
        auto* page = qobject_cast<CompanyDetailScreen*>(app.currentPage());
        widget = showCompanyTab(page, "Offers");
        QTRY_COMPARE(cards(widget, "offerCard", {}).size(), 3);
        save("company-offers");
        dialog = openDialog(widget, kind("Offers"));
        type(dialog, "offerRoleField", "Principal Engineer");
        // "210k" is refused, so the save below leaves the dialog open with the salary error for
        // the last grab.
        type(dialog, "offerBaseSalaryField", "210k");
        type(dialog, "offerBonusField", "$25,000");
        type(dialog, "offerEquityField", "0.25%");
        type(dialog, "offerBenefitsField", "Health, dental, 401k match");
        click(findNamed<QWidget>(dialog, "offerDeadlineField"));
        // Picks a deadline two weeks ahead.
        answerDatePicker(widget, QDate::currentDate().addDays(14));
        // Waits for the picker to close, so the click goes to the add dialog.
        QTRY_COMPARE(topDialog(widget), dialog->parentWidget());
        click(findNamed<QWidget>(dialog, "addOfferSave"));
        QTRY_VERIFY(findNamed<QWidget>(dialog, "offerBaseSalaryError")->isVisible());
        save("add-offer");
    }
};

// Creates the application object and runs every private test slot of the class.
QTEST_MAIN(TestApplicationsOffersTabs)
#include "test_applications_offers_tabs.moc"
