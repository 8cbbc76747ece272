// Every list, figure and picker whole past the backend's 1,000 rows a read: each case stores 1,200 rows
// (1,500 where a second full page matters) in one request and checks, through the screens of the running
// application against the local backend, that every row is listed, every count is true and the last
// record is offered.

#include "app_fixture.h"
#include "widget_helpers.h"

#include "screens/analytics/analytics_screen.h"
#include "screens/companies/company_rows.h"
#include "screens/companies/tabs/tab_page.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>

#include <functional>

namespace {

using Seed = std::function<void(AppFixture&)>;
// Stores the rows and gives the page that shows them.
using PageSeed = std::function<QString(AppFixture&)>;

// Pads the number to four digits with zeros, so `numbered("Company", 7)` gives "Company 0007" and
// text order matches number order up to 9999; the last record of every case is "… 1200" or "…
// 1800".
QString numbered(const QString& word, int i) {
    return QStringLiteral("%1 %2").arg(word).arg(i, 4, 10, QLatin1Char('0'));
}

// Sends the whole array in one POST with the user's token and asks for no rows back; any status
// but 201 throws with the backend's body, so a failed seed ends the case.
void storeRows(AppFixture& app, const QString& table, const QJsonArray& rows) {
    const auto answer = app.api().sendJson("POST", "/rest/v1/" + table, app.user().accessToken, rows,
                                           {{"Prefer", "return=minimal"}});
    if (answer.status != 201)
        throw std::runtime_error("storing " + table.toStdString() + " failed: " + answer.body.toStdString());
}

// `count` rows of `table`, the i-th (from 1) made by `row`.
void storeMany(AppFixture& app, const QString& table, int count, const std::function<QJsonObject(int)>& row) {
    // Every row is built before anything is sent, so a table's rows arrive in one request;
    // `user_id` goes in after `row(i)` and replaces any value the row gave.
    QJsonArray rows;
    for (int i = 1; i <= count; ++i) {
        QJsonObject values = row(i);
        values.insert("user_id", app.user().id);
        rows.append(values);
    }
    storeRows(app, table, rows);
}

// Indexed by `i % 5`, so for i from 1 to 1,200 each status falls to exactly 240 rows; "Interested"
// takes i = 5, 10, … 1200.
const QStringList kStatuses{"Interested", "Applied", "In Contact", "Interviewing", "Offer Received"};

// A company without a status, which no status figure counts.
QString oneCompany(AppFixture& app) {
    // Gives the new row's id as a string; the seeds use it as the `company_id` of every dependent
    // row.
    return app.insertCompany({{"name", "The Company"}, {"status", QJsonValue()}}).value("id").toString();
}

// The current UTC time moved by `seconds` in ISO form with milliseconds; a positive value lies
// ahead of now.
QString utcIn(qint64 seconds) {
    return QDateTime::currentDateTimeUtc().addSecs(seconds).toString(Qt::ISODateWithMs);
}

// Every text any role of any row of the item views under `root` holds, and the views' rows in all.
struct Listed {
    int rows = 0;
    QSet<QString> texts;
};

// A null root gives zero rows and an empty set, so a poll made before the page exists simply fails
// and is retried.
Listed listedUnder(QWidget* root) {
    Listed listed;
    if (!root)
        return listed;
    for (const QAbstractItemView* view : root->findChildren<QAbstractItemView*>()) {
        const QAbstractItemModel* model = view->model();
        // a drop-down's list lives in a popup of its own
        if (!model || view->window() != root->window())
            continue;
        // Rows add up over every view found, so two views showing the same records count them
        // twice; the exact comparison in `everyRowIsListed` would then fail.
        listed.rows += model->rowCount();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            // Roles 0 through `Qt::UserRole + 63` are read and only string values kept, so a
            // record's name is found whether it is shown as display text, a tooltip or a custom
            // role.
            for (int role = 0; role < Qt::UserRole + 64; ++role) {
                const QVariant value = index.data(role);
                if (value.typeId() == QMetaType::QString)
                    listed.texts.insert(value.toString());
            }
        }
    }
    return listed;
}

// Selects the tab with that label on the page's tab bar; false when there is none.
bool selectTab(QWidget* page, const QString& label) {
    // Looks through every tab bar under the page and selects the first matching label; false lets
    // `waitFor` retry until the page has built its tabs.
    for (QTabBar* tabs : page->findChildren<QTabBar*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == label) {
                tabs->setCurrentIndex(i);
                return true;
            }
    return false;
}

// The rows of the page's row lists, and whether one of them holds the row of `key`.
std::pair<int, bool> rowListRows(QWidget* page, const QString& key) {
    int rows = 0;
    bool found = false;
    // Hidden lists are skipped, so the rows of tabs not shown do not count toward the total.
    for (vorlin::RowList* list : page->findChildren<vorlin::RowList*>()) {
        if (!list->isVisible())
            continue;
        rows += list->rowCount();
        // Once one list holds the key, `found` stays true and `rowWidget` is no longer called.
        found = found || list->rowWidget(key);
    }
    return {rows, found};
}

// Matches visible buttons named "statTile" or "statCard" whose `figureLabel` property equals
// `label`, and reads `figureValue` as an int; -1 means no such figure is shown yet.
int figureValue(QWidget* screen, const QString& label) {
    for (auto* button : screen->findChildren<QAbstractButton*>())
        if ((button->objectName() == "statTile" || button->objectName() == "statCard") &&
            button->isVisible() && button->property("figureLabel").toString() == label)
            return button->property("figureValue").toInt();
    return -1;
}

} // namespace

class TestWholeLists : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each case gives the seed, the route to open, the exact number of rows the screen must list
    // and the text of the last record.
    void everyRowIsListed_data() {
        QTest::addColumn<Seed>("seed");
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("last");

        QTest::newRow("companies") << Seed([](AppFixture& app) {
            storeMany(app, "companies", 1200, [](int i) {
                return QJsonObject{{"name", numbered("Company", i)},
                                   {"status", kStatuses[i % 5]},
                                   {"updated_at", localStamp(-i)}};
            });
        }) << "/companies" << 1200 << numbered("Company", 1200);
        QTest::newRow("contacts") << Seed([](AppFixture& app) {
            storeMany(app, "contacts", 1200, [](int i) {
                return QJsonObject{{"name", numbered("Contact", i)}};
            });
        }) << "/contacts" << 1200 << numbered("Contact", 1200);
        QTest::newRow("applications") << Seed([](AppFixture& app) {
            const QString company = oneCompany(app);
            storeMany(app, "applications", 1200, [&](int i) {
                return QJsonObject{{"company_id", company},
                                   {"role_title", numbered("Role", i)},
                                   {"status", "Applied"},
                                   {"applied_at", localStamp(-i * 60)}};
            });
        }) << "/applications" << 1200 << numbered("Role", 1200);
        QTest::newRow("interviews") << Seed([](AppFixture& app) {
            const QString company = oneCompany(app);
            // Interviews start an hour ahead, a minute apart: i = 1200 falls 3600 + 72000 = 75600
            // seconds, or 21 hours, from now.
            storeMany(app, "interviews", 1200, [&](int i) {
                return QJsonObject{{"company_id", company},
                                   {"round", numbered("Round", i)},
                                   {"scheduled_at", utcIn(3600 + i * 60)}};
            });
        }) << "/interviews" << 1200 << numbered("Round", 1200);
        QTest::newRow("offers") << Seed([](AppFixture& app) {
            const QString company = oneCompany(app);
            storeMany(app, "offers", 1200, [&](int i) {
                return QJsonObject{
                    {"company_id", company}, {"role_title", numbered("Offer", i)}, {"status", "pending"}};
            });
        }) << "/offers" << 1200 << numbered("Offer", 1200);
        // completed items are kept: this table passes a page first; the list shows the 1,500 pending
        QTest::newRow("actions") << Seed([](AppFixture& app) {
            // Items with `i % 6 == 1` (1, 7, … 1795) are completed: 300 of the 1,800, leaving
            // 1,500 pending. The last, i = 1800, has 1800 % 6 == 0, so it is pending and must be
            // listed.
            storeMany(app, "action_items", 1800, [](int i) {
                return QJsonObject{{"title", numbered("Action", i)},
                                   {"due_date", localStamp(86400 + i * 60)},
                                   {"completed", i % 6 == 1}};
            });
        }) << "/actions" << 1500 << numbered("Action", 1800);
        QTest::newRow("resumes") << Seed([](AppFixture& app) {
            storeMany(app, "resumes", 1200, [](int i) {
                return QJsonObject{{"title", numbered("Resume", i)}, {"content", "# CV"}};
            });
        }) << "/resumes" << 1200 << numbered("Resume", 1200);
    }
    void everyRowIsListed() {
        QFETCH(Seed, seed);
        QFETCH(QString, location);
        QFETCH(int, rows);
        QFETCH(QString, last);
        // The fixture's name carries the data tag, so each case gets its own name.
        AppFixture app("whole-" + QString(QTest::currentDataTag()));
        // Rows are stored before `start()`, so the screen's first load has to read all of them.
        seed(app);
        app.start();
        app.router()->go(location);
        Listed listed;
        // Polls for up to 30 seconds until at least `rows` rows are listed and the last record's
        // text is among them; `listed` keeps the last poll for the failure message.
        const bool whole = waitFor(
            [&] {
                listed = listedUnder(app.currentPage());
                return listed.rows >= rows && listed.texts.contains(last);
            },
            30000);
        // On failure, logs each request the proxy saw, with its target cut to 160 characters, to
        // show which reads were made.
        if (!whole)
            for (const auto& r : app.proxy().requests)
                qWarning() << r.method << r.target.left(160);
        QVERIFY2(whole, qPrintable(QString("%1 rows listed, the last %2")
                                       .arg(listed.rows)
                                       .arg(listed.texts.contains(last) ? "among them" : "missing")));
        // Exact, so duplicated or extra rows fail as well as missing ones.
        QCOMPARE(listed.rows, rows);
    }

    // A company's tabs and the profile's: the row of the 1,200th record is there, among 1,200 and more
    // (section headers count too).
    void everyTabRowIsListed_data() {
        QTest::addColumn<PageSeed>("seed");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("last"); // a filter naming the last record
        // Captures `table` and `row` by value because the returned seed is stored as test data and
        // runs after this function has returned; the inner `[&]` is safe because `storeMany` calls
        // it at once.
        const auto companyRows = [](const QString& table, const std::function<QJsonObject(int)>& row) {
            return PageSeed([table, row](AppFixture& app) {
                const QString company = oneCompany(app);
                storeMany(app, table, 1200, [&](int i) {
                    QJsonObject values = row(i);
                    values.insert("company_id", company);
                    return values;
                });
                // The seed gives the route of the one company all 1,200 rows belong to.
                return "/companies/" + company;
            });
        };
        QTest::newRow("company actions")
            << companyRows(
                   "action_items",
                   [](int i) {
                       // The 1,200th item is completed (1200 % 4 == 0), so its row has to be found
                       // where completed items are shown.
                       return QJsonObject{{"title", numbered("Action", i)}, {"completed", i % 4 == 0}};
                   })
            << "Actions"
            << "action_items"
            << "title=eq." + numbered("Action", 1200);
        QTest::newRow("company applications")
            << companyRows("applications",
                           [](int i) {
                               return QJsonObject{{"role_title", numbered("Role", i)},
                                                  {"applied_at", localStamp(-i * 60)}};
                           })
            << "Applications"
            << "applications"
            << "role_title=eq." + numbered("Role", 1200);
        QTest::newRow("company interviews")
            << companyRows(
                   "interviews",
                   [](int i) {
                       return QJsonObject{{"round", numbered("Round", i)}, {"scheduled_at", utcIn(i * 60)}};
                   })
            << "Interviews"
            << "interviews"
            << "round=eq." + numbered("Round", 1200);
        QTest::newRow("company offers")
            << companyRows(
                   "offers",
                   [](int i) {
                       return QJsonObject{{"role_title", numbered("Offer", i)}, {"status", "pending"}};
                   })
            << "Offers"
            << "offers"
            << "role_title=eq." + numbered("Offer", 1200);
        QTest::newRow("skills") << PageSeed([](AppFixture& app) {
            storeMany(app, "skills", 1200, [](int i) {
                // Odd i goes to "Tools", even to "Languages", so the tab shows two sections of 600
                // each.
                return QJsonObject{{"name", numbered("Skill", i)},
                                   {"category", i % 2 ? "Tools" : "Languages"}};
            });
            return QString("/profile");
        }) << "Skills"
                                << "skills"
                                << "name=eq." + numbered("Skill", 1200);
        QTest::newRow("job history") << PageSeed([](AppFixture& app) {
            storeMany(app, "job_history", 1200, [](int i) {
                return QJsonObject{
                    {"company", numbered("Employer", i)}, {"title", "Engineer"}, {"order_index", i}};
            });
            return QString("/profile");
        }) << "Job History"
                                     << "job_history"
                                     << "company=eq." + numbered("Employer", 1200);
        QTest::newRow("interview questions") << PageSeed([](AppFixture& app) {
            // seeded already: the starter questions are not added to these
            app.api().sendJson("PATCH", "/rest/v1/profiles?id=eq." + app.user().id, app.user().accessToken,
                               QJsonObject{{"interview_prep_seeded", true}});
            storeMany(app, "interview_questions", 1200, [](int i) {
                return QJsonObject{
                    {"prompt", numbered("Question", i)}, {"category", "general"}, {"position", i}};
            });
            return QString("/profile");
        }) << "Interview Prep"
                                             << "interview_questions"
                                             << "prompt=eq." + numbered("Question", 1200);
    }
    void everyTabRowIsListed() {
        QFETCH(PageSeed, seed);
        QFETCH(QString, tab);
        QFETCH(QString, table);
        QFETCH(QString, last);
        // Spaces in the data tag become dashes in the fixture's name.
        AppFixture app("whole-" + QString(QTest::currentDataTag()).replace(' ', '-'));
        const QString location = seed(app);
        // Splits the filter at its first '='. For "title=eq.Action 1200", `eq` is 5, the column
        // part is "title=" and the value "eq.Action 1200" is percent-encoded with '.' kept, giving
        // "eq.Action%201200".
        const qsizetype eq = last.indexOf('=');
        const QJsonArray named =
            app.rows(table, "select=id&" + last.left(eq + 1) +
                                QString::fromLatin1(QUrl::toPercentEncoding(last.mid(eq + 1), ".")));
        // Exactly one stored row must match, so the key refers to one record.
        QCOMPARE(named.size(), 1);
        const QString key = named.first().toObject().value("id").toString();
        app.start();
        app.router()->go(location);
        // Retries until the page exists and its tab bar offers `tab`.
        QVERIFY(waitFor([&] { return app.currentPage() && selectTab(app.currentPage(), tab); }, 20000));
        std::pair<int, bool> shown;
        const bool whole = waitFor(
            [&] {
                shown = rowListRows(app.currentPage(), key);
                // At least 1,200, not exactly, since section headers are rows of the lists too.
                return shown.first >= 1200 && shown.second;
            },
            60000);
        QVERIFY2(whole, qPrintable(QString("%1 rows, the last %2")
                                       .arg(shown.first)
                                       .arg(shown.second ? "among them" : "missing")));
    }

    // The pickers offer every record: companies in the application dialog, contacts in the link dialog.
    void everyPickerOffersTheLast() {
        AppFixture app("whole-pickers");
        storeMany(app, "companies", 1200, [](int i) {
            return QJsonObject{{"name", numbered("Company", i)}};
        });
        app.start();
        app.router()->go("/applications");
        QVERIFY(waitFor(
            [&] {
                // Clicks whichever add control is visible, the button before the floating one; the
                // same poll returns true, so only one click is made.
                QWidget* page = app.currentPage();
                auto* add = page ? findNamed<QWidget>(page, "addApplicationButton") : nullptr;
                auto* fab = page ? findNamed<QWidget>(page, "addApplicationFab") : nullptr;
                QWidget* shown = add && add->isVisible() ? add : (fab && fab->isVisible() ? fab : nullptr);
                if (shown)
                    click(shown);
                return shown != nullptr;
            },
            20000));
        QComboBox* picker = nullptr;
        QVERIFY(waitFor(
            [&] {
                // Searches the whole window, because the dialog's picker need not sit under the
                // page; the last box with at least 1,200 items is kept.
                for (QComboBox* box : app.window()->findChildren<QComboBox*>())
                    if (box->count() >= 1200)
                        picker = box;
                return picker != nullptr;
            },
            30000));
        // Exact, so a placeholder or duplicate entry would fail.
        QCOMPARE(picker->count(), 1200);
        // The company's name is looked up under the tooltip role of the picker's items.
        QVERIFY(picker->findData(numbered("Company", 1200), Qt::ToolTipRole) >= 0);
    }

    void theContactPickerOffersTheLast() {
        AppFixture app("whole-contact-picker");
        const QString company = oneCompany(app);
        storeMany(app, "contacts", 1200, [](int i) { return QJsonObject{{"name", numbered("Contact", i)}}; });
        app.start();
        app.router()->go("/companies/" + company);
        QVERIFY(
            waitFor([&] { return app.currentPage() && selectTab(app.currentPage(), "Contacts"); }, 20000));
        QPushButton* add = nullptr;
        QVERIFY(waitFor(
            [&] {
                // Takes the floating button of the visible tab page, which is where the link
                // dialog opens from.
                for (auto* tab : app.currentPage()->findChildren<vorlin::CompanyTabPage*>())
                    if (tab->isVisible() && tab->floatingButton() && tab->floatingButton()->isVisible())
                        add = tab->floatingButton();
                return add != nullptr;
            },
            20000));
        click(add);
        Listed offered;
        const bool whole = waitFor(
            [&] {
                // Reads the views under the parent of each "linkContactList" widget; with more
                // than one, the last found is kept.
                for (QWidget* dialog : app.window()->findChildren<QWidget*>("linkContactList"))
                    offered = listedUnder(dialog->parentWidget());
                return offered.rows >= 1200 && offered.texts.contains(numbered("Contact", 1200));
            },
            30000);
        QVERIFY2(whole, qPrintable(QString("%1 offered").arg(offered.rows)));
        QCOMPARE(offered.rows, 1200);
    }

    // 1,200 companies each with a pending action (and 300 done ones): every company shows its badge.
    void everyPendingBadgeShows() {
        AppFixture app("whole-badges");
        storeMany(app, "companies", 1200, [](int i) {
            return QJsonObject{{"name", numbered("Company", i)}};
        });
        // Ids are read in name order in two reads, the first 1,000 and then from offset 1,000,
        // since one read gives at most 1,000 rows.
        const QJsonArray companies = app.rows("companies", "select=id&order=name.asc&limit=1000");
        QJsonArray ids = companies;
        for (const QJsonValue& more : app.rows("companies", "select=id&order=name.asc&offset=1000"))
            ids.append(more);
        QCOMPARE(ids.size(), 1200);
        // Item i goes to company `(i - 1) % 1200`: items 1 to 1,200 give each company one pending
        // item, and items 1,201 to 1,500 are completed ones on the first 300 companies again.
        storeMany(app, "action_items", 1500, [&](int i) {
            return QJsonObject{{"title", numbered("Action", i)},
                               {"company_id", ids.at((i - 1) % 1200).toObject().value("id")},
                               {"completed", i > 1200}};
        });
        app.start();
        app.router()->go("/companies");
        int badges = 0;
        const bool whole = waitFor(
            [&] {
                badges = 0;
                for (const QAbstractItemView* view : app.currentPage()->findChildren<QAbstractItemView*>()) {
                    const QAbstractItemModel* model = view->model();
                    for (int row = 0; model && row < model->rowCount(); ++row)
                        badges += model->index(row, 0).data(vorlin::CompanyRows::PendingRole).toBool();
                }
                // Exactly 1,200 true `PendingRole` values over all views, one per company.
                return badges == 1200;
            },
            30000);
        QVERIFY2(whole, qPrintable(QString("%1 badges").arg(badges)));
    }

    // 1,200 companies in five statuses: 240 of each, which the first 1,000 rows would not give.
    void theDashboardsFiguresAreTrue() {
        AppFixture app("whole-dashboard");
        storeMany(app, "companies", 1200, [](int i) {
            return QJsonObject{{"name", numbered("Company", i)}, {"status", kStatuses[i % 5]}};
        });
        // The added company has no status, so the five status figures stay at 240.
        const QString company = oneCompany(app);
        storeMany(app, "action_items", 1500, [](int i) {
            // Due from one day plus i minutes in the past with no `completed` value given; the
            // test expects all 1,500 in "Overdue".
            return QJsonObject{{"title", numbered("Action", i)}, {"due_date", localStamp(-86400 - i * 60)}};
        });
        storeMany(app, "interviews", 1200, [&](int) {
            // All interviews are a minute ahead, so all 1,200 are expected in "This Week".
            return QJsonObject{{"company_id", company}, {"scheduled_at", utcIn(60)}};
        });
        storeMany(app, "offers", 1200, [&](int) {
            return QJsonObject{{"company_id", company}, {"status", "pending"}};
        });
        app.start();
        app.router()->go("/dashboard");
        QWidget* screen = nullptr;
        QVERIFY(waitFor(
            [&] {
                screen = qobject_cast<vorlin::DashboardScreen*>(app.currentPage());
                // The "Offers" figure appearing marks the dashboard as shown; the other figures
                // are still polled below.
                return screen && figureValue(screen, "Offers") >= 0;
            },
            30000));
        // Retries for up to 20 seconds, since a figure can be shown before its whole count has
        // been read.
        QTRY_COMPARE_WITH_TIMEOUT(figureValue(screen, "Interviewing"), 240, 20000);
        QCOMPARE(figureValue(screen, "In Contact"), 240);
        QCOMPARE(figureValue(screen, "Overdue"), 1500);
        QCOMPARE(figureValue(screen, "This Week"), 1200);
        QCOMPARE(figureValue(screen, "Offers"), 1200);
    }

    void theAnalyticsChartsAreTrue() {
        AppFixture app("whole-analytics");
        storeMany(app, "companies", 1200, [](int i) {
            return QJsonObject{{"name", numbered("Company", i)}, {"status", kStatuses[i % 5]}};
        });
        const QString company = oneCompany(app);
        storeMany(app, "interviews", 1200, [&](int i) {
            // Odd i is "passed" and even i "rejected": 600 of each.
            return QJsonObject{{"company_id", company}, {"outcome", i % 2 ? "passed" : "rejected"}};
        });
        app.start();
        app.router()->go("/analytics");
        QWidget* chart = nullptr;
        QVERIFY(waitFor(
            [&] {
                auto* screen = qobject_cast<vorlin::AnalyticsScreen*>(app.currentPage());
                chart = screen ? findNamed<QWidget>(screen, "pipelineChart") : nullptr;
                return chart && chart->isVisible();
            },
            30000));
        // One bar per status, each holding 240 of the 1,200 companies.
        QTRY_COMPARE_WITH_TIMEOUT(chart->property("barValues").toList(),
                                  QVariantList({240.0, 240.0, 240.0, 240.0, 240.0}), 20000);
        // every company but the 240 "Interested" ones
        QCOMPARE(findNamed<vorlin::StyledText>(app.currentPage(), "appliedCount")->text(), QString("961"));
    }
};

QTEST_MAIN(TestWholeLists)
#include "test_whole_lists.moc"
