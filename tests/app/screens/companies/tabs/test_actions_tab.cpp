// A company's Actions tab and its "Add Action" dialog, through the widgets in the whole application
// against the local backend.
#include "app_fixture.h"
#include "list_helpers.h"
#include "tab_helpers.h"

#include "core/dates.h"
#include "core/vorlin_colors.h"
#include "screens/companies/tabs/actions_tab.h"
#include "widgets/empty_state.h"
#include "widgets/form_fields.h"
#include "widgets/icon_text_button.h"
#include "widgets/priority_badge.h"
#include "widgets/row_list.h"
#include "widgets/styled_text.h"

#include <ui/progress_ring.h>
#include <ui/snack_bar.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QUuid>
#include <QWheelEvent>

using vorlin::StyledText;
using vorlin::VorlinColors;

namespace {

// A fixed English (United States) locale, so expected texts such as "Mar 1, 2030" do not change
// with the machine's locale.
const QLocale us(QLocale::English, QLocale::UnitedStates);

// The due-date stamp the app is expected to send for a chosen day; for example, 2030-03-01 gives
// "2030-03-01T00:00:00.000".
QString midnight(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("T00:00:00.000");
}

// Stores action items of the company from entries "title|priority|due|done" (due "yyyy-MM-dd" or empty,
// done "x" for completed), the first one created last so that the fetch gives them in the listed order.
QStringList insertActions(AppFixture& app, const QString& companyId, const QStringList& entries) {
    QStringList ids;
    for (int i = 0; i < entries.size(); ++i) {
        const QStringList parts = entries[i].split(QLatin1Char('|'));
        const bool done = parts.value(3) == QLatin1String("x");
        // An empty priority or due field becomes JSON null rather than an empty string. Entry i
        // gets the created_at offset -60 * (i + 1): -60 for the first entry, -120 for the second,
        // and so on. Each later entry is therefore older.
        QJsonObject row{
            {"company_id", companyId},
            {"title", parts[0]},
            {"priority", parts.value(1).isEmpty() ? QJsonValue() : QJsonValue(parts[1])},
            {"due_date", parts.value(2).isEmpty() ? QJsonValue() : QJsonValue(parts[2] + "T00:00:00")},
            {"completed", done},
            {"completed_at", done ? QJsonValue(localStamp(-3600)) : QJsonValue()},
            {"created_at", localStamp(-60 * (i + 1))}};
        // The returned ids follow the order of the entries.
        ids << app.insertRow("action_items", row)["id"].toString();
    }
    return ids;
}

// Opens the company's page at its Actions tab and waits for the first load.
QWidget* openActionsTab(AppFixture& app, const QString& companyName = QStringLiteral("Acme")) {
    QWidget* tab = showCompanyTab(openCompanyPage(app, companyName), QStringLiteral("Actions"));
    // showCompanyTab returns the visible page of the tab body, and that page must be the
    // ActionsTab itself.
    if (!qobject_cast<vorlin::ActionsTab*>(tab))
        throw std::runtime_error("the Actions tab did not show");
    // Polls the loading page at most 2000 times with 5 ms waits, about ten seconds in all. It
    // returns as soon as that page is hidden, whichever of rows, empty state or error then shows.
    for (int i = 0; i < 2000; ++i) {
        if (!findNamed<QWidget>(tab, "actionsLoading")->isVisible())
            return tab;
        QTest::qWait(5);
    }
    throw std::runtime_error("the Actions tab kept loading");
}

// The shown body: "actionsLoading", "actionsError", "actionsEmpty" or "actionsRefreshable" (the rows).
QString bodyPage(QWidget* tab) {
    // Takes the first QStackedWidget found under the tab. This overload takes a QWidget, unlike
    // the list helper's overload on the companies screen.
    return tab->findChild<QStackedWidget*>()->currentWidget()->objectName();
}

// The rows top to bottom: "#TITLE" for a section header, else the item's title.
QStringList shownRows(QWidget* tab) {
    QStringList rows;
    if (bodyPage(tab) != QLatin1String("actionsRefreshable"))
        return rows;
    // madeRows holds only the rows the list has built. On a long list this gives the built window
    // of rows, not every item. Built rows that are neither headers nor tiles are skipped.
    for (QWidget* row : findNamed<vorlin::RowList>(tab, "actionsList")->madeRows()) {
        if (row->objectName() == QLatin1String("actionsSectionHeader"))
            rows << "#" + findNamed<StyledText>(row, "actionsSectionTitle")->text();
        else if (row->objectName() == QLatin1String("actionTile"))
            rows << findNamed<StyledText>(row, "actionTitle")->text();
    }
    return rows;
}

QWidget* tileOf(QWidget* tab, const QString& title) {
    // Only visible tiles are matched; the result is null when no visible tile has that title.
    for (QWidget* tile : tab->findChildren<QWidget*>("actionTile"))
        if (tile->isVisible() && findNamed<StyledText>(tile, "actionTitle")->text() == title)
            return tile;
    return nullptr;
}

int cardX(QWidget* tile) {
    // The card's x offset inside its tile: 0 at rest and negative while the row is dragged to the
    // left.
    return findNamed<QWidget>(tile, "actionTileCard")->x();
}

QList<QJsonObject> bodies(AppFixture& app, const QByteArray& method) {
    QList<QJsonObject> found;
    // The JSON bodies of the proxied requests to action_items with that method, in the order the
    // proxy recorded them.
    for (const ProxiedRequest& r : app.proxy().matching(method, "/rest/v1/action_items"))
        found << r.json().toObject();
    return found;
}

// The tab's fetches of the company's items.
int fetches(AppFixture& app, const QString& companyId) {
    int n = 0;
    // Counts only GETs whose company_id parameter is "eq.<id>", so each load or reload of the tab
    // adds exactly one.
    for (const ProxiedRequest& r : app.proxy().matching("GET", "/rest/v1/action_items"))
        n += r.param("company_id") == "eq." + companyId ? 1 : 0;
    return n;
}

QStringList sortedKeys(const QJsonObject& object) {
    // Sorted so a body's key set can be compared with one fixed, alphabetical list.
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

// Opens the "Add Action" dialog and returns its content.
QWidget* openAddDialog(QWidget* tab) {
    click(findNamed<QWidget>(tab, "actionsFab"));
    // The returned widget is the content found inside the dialog card. Tests that compare against
    // topDialog therefore use dialog->parentWidget() as the card.
    return findNamed<QWidget>(waitForDialog(tab), "addActionDialog");
}

void pickPriority(QWidget* dialog, const QString& value) {
    auto* menu = findNamed<QComboBox>(dialog, "actionPriorityField");
    // Matches by item data such as "high", not by shown text such as "High". An unknown value
    // gives index -1, which clears the selection.
    menu->setCurrentIndex(menu->findData(value));
}

vorlin::DateFieldRow* dueRow(QWidget* dialog) {
    return findNamed<vorlin::DateFieldRow>(dialog, "actionDueDateField");
}

// Picks `day` in the date picker opened from the dialog's due-date row, after checking its range.
void pickDueDate(QWidget* dialog, const QDate& day) {
    click(dueRow(dialog));
    const DatePickerState picker = datePickerState(dialog);
    const QDate today = QDate::currentDate();
    // The picker opens bounded from today to 365 days ahead and preselects tomorrow.
    QCOMPARE(picker.first, today);
    QCOMPARE(picker.last, today.addDays(365));
    QCOMPARE(picker.selected, today.addDays(1));
    answerDatePicker(dialog, day);
    // Polled because the row's text changes only after the picker closes. For example, 2030-03-01
    // shows as "Mar 1, 2030".
    QTRY_COMPARE(dueRow(dialog)->shownText(), us.toString(day, "MMM d, yyyy"));
}

void sendWheel(QWidget* tile, int angleX) {
    // Sends a purely angle-based horizontal wheel event, with no pixel delta and no scroll phase,
    // at the tile's centre, straight to the tile.
    const QPointF at(tile->width() / 2.0, tile->height() / 2.0);
    QWheelEvent event(at, tile->mapToGlobal(at), QPoint(), QPoint(angleX, 0), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(tile, &event);
}

} // namespace

// Each slot builds its own AppFixture, seeds rows through it, starts the app at the companies list
// and drives the Actions tab. The fixture's proxy records every request and can hold or replace
// the replies.
class TestActionsTab : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void listsPendingThenCompleted_data() {
        // Each entry uses the "title|priority|due|done" form of insertActions, listed newest
        // first. Expected rows mark section headers as "#PENDING" and "#COMPLETED".
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("priorities high, medium, low, none")
            << QStringList{"Low|low", "None|", "High|high", "Medium|medium"}
            << QStringList{"#PENDING", "High", "Medium", "Low", "None"};
        QTest::newRow("dated before undated, by date")
            << QStringList{"Open 1|medium", "Mar 3|medium|2030-03-03", "Open 2|medium",
                           "Mar 1|medium|2030-03-01"}
            << QStringList{"#PENDING", "Mar 1", "Mar 3", "Open 1", "Open 2"};
        // "Other" has an earlier date than "Low soon" but sorts after it, because its unknown rank
        // counts as none. It still sorts above "None", which has the same rank but no date.
        QTest::newRow("rank before date; an unknown priority ranks with none")
            << QStringList{"Other|urgent|2029-01-01", "Low soon|low|2030-01-01", "High open|high", "None|"}
            << QStringList{"#PENDING", "High open", "Low soon", "Other", "None"};
        // Completed items keep the fetched order, newest first, whatever their priority or date.
        QTest::newRow("completed in fetched order below pending")
            << QStringList{"Done late|high||x", "Todo|low", "Done early|low|2030-01-01|x"}
            << QStringList{"#PENDING", "Todo", "#COMPLETED", "Done late", "Done early"};
        QTest::newRow("only completed")
            << QStringList{"Done A|||x", "Done B|high||x"} << QStringList{"#COMPLETED", "Done A", "Done B"};
        QTest::newRow("nothing") << QStringList{} << QStringList{};
    }
    void listsPendingThenCompleted() {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, expected);
        AppFixture app(QStringLiteral("actions-list"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        insertActions(app, companyId, actions);
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        // With no items, no header rows are shown at all.
        QCOMPARE(shownRows(tab), expected);
        if (expected.isEmpty()) {
            QCOMPARE(bodyPage(tab), QStringLiteral("actionsEmpty"));
            auto* empty = findNamed<vorlin::EmptyState>(tab, "actionsEmpty");
            QCOMPARE(empty->title(), QStringLiteral("No actions yet"));
            QCOMPARE(empty->message(), QStringLiteral("Add action items to track follow-ups and tasks."));
            // The empty state carries no button of its own; adding goes through the floating
            // button.
            QVERIFY(!empty->actionButton());
        }
        // The tab fetched the company's items exactly once while opening.
        QCOMPARE(fetches(app, companyId), 1);
    }

    void rowShowsTheItem_data() {
        QTest::addColumn<int>("dueInDays"); // -1000 for none
        QTest::addColumn<bool>("completed");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("priority");
        QTest::addColumn<bool>("overdue");
        QTest::newRow("due today's midnight: overdue") << 0 << false << "Bring the portfolio"
                                                       << "high" << true;
        QTest::newRow("due yesterday, completed: never overdue") << -1 << true << ""
                                                                 << "low" << false;
        QTest::newRow("due tomorrow") << 1 << false << ""
                                      << "" << false;
        QTest::newRow("no due date") << -1000 << false << "Ask about the team"
                                     << "medium" << false;
    }
    void rowShowsTheItem() {
        QFETCH(int, dueInDays);
        QFETCH(bool, completed);
        QFETCH(QString, description);
        QFETCH(QString, priority);
        QFETCH(bool, overdue);
        AppFixture app(QStringLiteral("actions-row"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // With -1000 the date is still computed, but due_date is never stored, because the insert
        // below skips that value.
        const QDate due = QDate::currentDate().addDays(dueInDays);
        QJsonObject row{{"company_id", companyId},
                        {"title", "Send thank-you note"},
                        {"description", description.isEmpty() ? QJsonValue() : QJsonValue(description)},
                        {"priority", priority.isEmpty() ? QJsonValue() : QJsonValue(priority)},
                        {"completed", completed}};
        if (dueInDays != -1000)
            row.insert("due_date", midnight(due));
        app.insertRow("action_items", row);
        app.start(QStringLiteral("/companies"));
        QWidget* tile = tileOf(openActionsTab(app), "Send thank-you note");
        QVERIFY(tile);
        // tokens gives the palette in effect for the tile, so the colour checks follow the active
        // theme.
        const VorlinColors& palette = vorlin::tokens(tile);

        QCOMPARE(findNamed<QAbstractButton>(tile, "actionCheckbox")->isChecked(), completed);
        auto* title = findNamed<StyledText>(tile, "actionTitle");
        QCOMPARE(title->property("struckThrough").toBool(), completed);
        // A completed title is struck through and dimmed to ink3; a pending one uses ink.
        QCOMPARE(title->currentColor(), completed ? palette.ink3() : palette.ink());

        auto* shownDescription = findNamed<StyledText>(tile, "actionDescription");
        // An empty description produces no description widget at all, rather than an empty one.
        // The due line and the priority badge below follow the same rule.
        QCOMPARE(shownDescription != nullptr, !description.isEmpty());
        if (shownDescription)
            QCOMPARE(shownDescription->text(), description);

        auto* dueLine = findNamed<StyledText>(tile, "actionDue");
        QCOMPARE(dueLine != nullptr, dueInDays != -1000);
        if (dueLine) {
            // The due line omits the year; for example, a due of 2030-03-01 reads "Due Mar 1". A
            // past date on a pending item switches the line to the danger colour.
            QCOMPARE(dueLine->text(), "Due " + us.toString(due, "MMM d"));
            QCOMPARE(dueLine->currentColor(), overdue ? palette.danger() : palette.ink3());
        }

        auto* badge = findNamed<vorlin::PriorityBadge>(tile, "actionPriority");
        QCOMPARE(badge != nullptr, !priority.isEmpty());
        if (badge)
            QCOMPARE(badge->priority(), std::optional<QString>(priority));
    }

    void toggleWritesCompletedAndItsTime_data() {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("space"); // Space on the focused check box instead of a click
        QTest::newRow("tick") << false << false << false;
        QTest::newRow("untick") << true << false << false;
        QTest::newRow("failed write") << false << true << false;
        QTest::newRow("tick with space") << false << false << true;
        QTest::newRow("untick with space") << true << false << true;
    }
    void toggleWritesCompletedAndItsTime() {
        QFETCH(bool, completed);
        QFETCH(bool, fails);
        QFETCH(bool, space);
        AppFixture app(QStringLiteral("actions-toggle"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        const QString id =
            insertActions(app, companyId, {completed ? "Call Ana|high||x" : "Call Ana|high"})[0];
        // hold keeps PATCH requests at the proxy until release(), so the tab can be checked while
        // the write is still pending.
        app.proxy().hold = [](const ProxiedRequest& r) { return r.is("PATCH", "/rest/v1/action_items"); };
        if (fails)
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("PATCH", "/rest/v1/action_items"))
                    return CannedReply{500, R"({"message":"update refused"})"};
                return std::nullopt;
            };
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        const QStringList before = shownRows(tab);
        auto* checkbox = findNamed<QAbstractButton>(tileOf(tab, "Call Ana"), "actionCheckbox");
        // The moment every tick path stamps: the application's clock.
        const QDateTime clicked(QDate::currentDate(), QTime(9, 41, 7, 123));
        // The app's clock returns `clicked`, so completed_at can be predicted. The scope guard
        // restores the default clock even when a check returns early.
        vorlin::dates::setClock([clicked] { return clicked; });
        const auto restoreClock = qScopeGuard([] { vorlin::dates::setClock({}); });
        if (space) {
            // Space can only reach the box if the box accepts focus from the Tab key.
            QVERIFY(checkbox->focusPolicy() & Qt::TabFocus);
            // The focused box shows the theme's focus ring round it.
            QCOMPARE(focusRingFault(checkbox, vorlin::tokens(checkbox).ring()), QString());
            QTest::keyClick(checkbox, Qt::Key_Space);
        } else {
            click(checkbox);
        }
        // The held PATCH is already recorded, so exactly one body is waited for before the reply
        // is released.
        QTRY_COMPARE(bodies(app, "PATCH").size(), 1);
        // The box keeps the stored state until the item is fetched again.
        QCOMPARE(checkbox->isChecked(), completed);

        const ProxiedRequest patch = app.proxy().matching("PATCH", "/rest/v1/action_items")[0];
        QCOMPARE(patch.param("id"), "eq." + id);
        const QJsonObject body = patch.json().toObject();
        // Only completed and completed_at are sent. Ticking stamps the clock's time, for example
        // today at 09:41:07.123; unticking sends null.
        QCOMPARE(sortedKeys(body), (QStringList{"completed", "completed_at"}));
        QCOMPARE(body["completed"], QJsonValue(!completed));
        if (completed) {
            QVERIFY(body["completed_at"].isNull());
        } else {
            QCOMPARE(body["completed_at"].toString(), vorlin::dates::toIso(clicked));
        }

        // Lets the held PATCH through, either to the backend or to the canned failure.
        app.proxy().release();
        if (fails) {
            QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Error: update refused"));
            // A short pause so that any refetch would already be recorded when the fetches are
            // counted.
            QTest::qWait(50);
            QCOMPARE(fetches(app, companyId), 1);
            QCOMPARE(shownRows(tab), before);
            return;
        }
        const QStringList after =
            completed ? QStringList{"#PENDING", "Call Ana"} : QStringList{"#COMPLETED", "Call Ana"};
        QTRY_COMPARE(shownRows(tab), after);
        // The tile is looked up again because the refetch may have built a new one.
        auto* shown = findNamed<QAbstractButton>(tileOf(tab, "Call Ana"), "actionCheckbox");
        QCOMPARE(shown->isChecked(), !completed);
        // The keyboard goes on from the box it ticked, in the row shown anew.
        if (space)
            QVERIFY(shown->hasFocus());
        // The stored row now agrees with the shown box.
        QCOMPARE(app.rows("action_items", "id=eq." + id)[0].toObject()["completed"], QJsonValue(!completed));
    }

    // A tick on a long tab makes the ticked row alone again: every other row keeps its widget, the list
    // stays where it was scrolled to and the keyboard stays on the ticked box. Undoing it does the same.
    void tickRemakesOnlyTheTickedRow() {
        AppFixture app(QStringLiteral("actions-tick-long"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        QJsonArray rows;
        // 300 items: every 10th completed, every 2nd high priority and every 3rd with a
        // description. The created_at offset -i makes Item 000 the newest.
        for (int i = 0; i < 300; ++i)
            rows.append(QJsonObject{{"user_id", app.user().id},
                                    {"company_id", companyId},
                                    {"title", QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0'))},
                                    {"description", i % 3 == 0 ? QJsonValue("Ask first") : QJsonValue()},
                                    {"priority", i % 2 == 0 ? QJsonValue("high") : QJsonValue()},
                                    {"completed", i % 10 == 0},
                                    {"created_at", localStamp(-i)}});
        // All the rows go in one bulk POST with return=minimal; status 201 means they were
        // created.
        QCOMPARE(app.api()
                     .sendJson("POST", "/rest/v1/action_items", app.user().accessToken, rows,
                               {{"Prefer", "return=minimal"}})
                     .status,
                 201);
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        auto* list = findNamed<vorlin::RowList>(tab, "actionsList");
        // 302 rows: the 300 items plus the PENDING and COMPLETED headers.
        QCOMPARE(list->rowCount(), 302);
        // Only the rows near the view are made.
        QVERIFY2(list->madeRows().size() < 60, qPrintable(QString::number(list->madeRows().size())));
        QScrollBar* bar = list->verticalScrollBar();
        // Scrolled a third of the way down, so the checks run away from both ends of the list.
        bar->setValue(bar->maximum() / 3);
        QTest::qWait(20);
        const int scrolled = bar->value();
        QVERIFY(scrolled > 0);

        QString tickedTitle;
        for (const bool undo : {false, true}) {
            QWidget* ticked = nullptr;
            for (QWidget* row : list->madeRows()) {
                auto* box = findNamed<QAbstractButton>(row, "actionCheckbox");
                // Picks the first built row whose box matches this round's state (unticked in the
                // first round, ticked in the second). The row must also sit more than 100 px below
                // the scroll position and more than 150 px above the viewport's bottom edge.
                if (box && box->isChecked() == undo && row->y() > scrolled + 100 &&
                    row->y() < scrolled + list->viewport()->height() - 150) {
                    ticked = row;
                    break;
                }
            }
            if (undo) // the ticked row is now among the completed ones, out of view
                ticked = tileOf(tab, tickedTitle);
            QVERIFY(ticked);
            const QString title = findNamed<StyledText>(ticked, "actionTitle")->text();
            tickedTitle = title;
            // A QPointer turns null when its row is deleted, which the check after the tick would
            // catch.
            QList<QPointer<QWidget>> others;
            for (QWidget* row : list->madeRows())
                if (row != ticked)
                    others << row;
            const int before = fetches(app, companyId);
            auto* box = findNamed<QAbstractButton>(ticked, "actionCheckbox");
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            // Each tick causes exactly one refetch of the company's items.
            QTRY_COMPARE(fetches(app, companyId), before + 1);
            // The ticked item's tile is a new widget, not the one that was clicked.
            QTRY_VERIFY(tileOf(tab, title) && tileOf(tab, title) != ticked);
            QWidget* shown = tileOf(tab, title);
            QCOMPARE(findNamed<QAbstractButton>(shown, "actionCheckbox")->isChecked(), !undo);
            QVERIFY(findNamed<QAbstractButton>(shown, "actionCheckbox")->hasFocus());
            QTest::qWait(20);
            // Every other built row kept its widget and is still shown.
            for (const QPointer<QWidget>& row : others)
                QVERIFY(row && row->isVisible());
            const QList<QWidget*> made = list->madeRows();
            // The built rows are the same as before apart from the one that was replaced.
            QCOMPARE(made.size(), others.size() + 1);
            // The scroll position is unchanged.
            QCOMPARE(bar->value(), scrolled);
        }
    }

    void swipeToTheLeftDeletesAtOnce_data() {
        QTest::addColumn<qreal>("share"); // of the row's width; negative is to the left
        QTest::addColumn<bool>("wheel");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("deletes");
        QTest::addColumn<QString>("menu"); // the row's context menu instead of a drag: "mouse" or "key"
        // A drag of 0.6 of the width deletes and 0.2 does not, so the threshold lies somewhere
        // between the two.
        QTest::newRow("drag past the threshold") << -0.6 << false << false << true << "";
        QTest::newRow("short drag springs back") << -0.2 << false << false << false << "";
        QTest::newRow("drag to the right does nothing") << 0.6 << false << false << false << "";
        // Wheel and touchpad scrolling never swipe a row away.
        QTest::newRow("sideways wheel burst to the left") << -0.6 << true << false << false << "";
        QTest::newRow("sideways wheel burst to the right") << 0.6 << true << false << false << "";
        // deletes is true here because the DELETE is still sent; the failure then brings the row
        // back.
        QTest::newRow("failed delete brings the row back") << -0.6 << false << true << true << "";
        // The desktop's form of the swipe: Delete in the row's context menu.
        QTest::newRow("right click, Delete") << 0.0 << false << false << true << "mouse";
        QTest::newRow("menu key, Delete") << 0.0 << false << false << true << "key";
        QTest::newRow("menu key, failed delete") << 0.0 << false << true << true << "key";
    }
    void swipeToTheLeftDeletesAtOnce() {
        QFETCH(qreal, share);
        QFETCH(bool, wheel);
        QFETCH(bool, fails);
        QFETCH(bool, deletes);
        QFETCH(QString, menu);
        AppFixture app(QStringLiteral("actions-swipe"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        // ids[1] belongs to "Drop", the row that is swiped or deleted from its menu.
        const QStringList ids = insertActions(app, companyId, {"Keep|high", "Drop|low"});
        if (fails)
            app.proxy().intercept = [](const ProxiedRequest& r) -> std::optional<CannedReply> {
                if (r.is("DELETE", "/rest/v1/action_items"))
                    return CannedReply{500, R"({"message":"delete refused"})"};
                return std::nullopt;
            };
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        QWidget* tile = tileOf(tab, "Drop");
        QVERIFY(tile);
        const int width = tile->width();
        // For example, share -0.6 on a 500 px row gives a distance of -300 px.
        const int distance = qRound(share * width);

        if (!menu.isEmpty()) {
            auto* checkbox = findNamed<QAbstractButton>(tile, "actionCheckbox");
            // The mouse menu is asked for on the title, and the keyboard menu on the focused check
            // box, as the menu key would send it.
            QWidget* target = menu == "mouse" ? findNamed<QWidget>(tile, "actionTitle") : checkbox;
            if (menu == "key")
                checkbox->setFocus();
            const QPoint at = target->rect().center();
            QContextMenuEvent event(menu == "mouse" ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard,
                                    at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &event);
            auto* rowMenu = tile->findChild<QMenu*>("actionTileMenu");
            QVERIFY(rowMenu);
            QTRY_VERIFY(rowMenu->isVisible());
            auto* remove = rowMenu->findChild<QAction*>("actionTileDelete");
            QVERIFY(remove);
            QCOMPARE(remove->text(), QStringLiteral("Delete"));
            // The action is triggered directly and the menu is closed after it, instead of
            // clicking inside a popup.
            remove->trigger();
            rowMenu->close();
        } else if (wheel) {
            // Twelve sideways wheel events, each worth the whole distance, must still leave the
            // card at rest.
            for (int step = 1; step <= 12; ++step)
                sendWheel(tile, distance);
            QCOMPARE(cardX(tile), 0);
        } else {
            const int y = tile->height() / 2;
            // The drag starts 20 px inside the edge it moves away from, so the whole path stays
            // over the tile.
            const QPoint start(share < 0 ? width - 20 : 20, y);
            QTest::mousePress(tile, Qt::LeftButton, {}, start);
            // Five steps of a fifth each, ending at the full distance.
            for (int step = 1; step <= 5; ++step)
                QTest::mouseMove(tile, start + QPoint(distance * step / 5, 0));
            // While held, the row follows the pointer to the left only.
            QCOMPARE(cardX(tile), std::min(0, distance));
            // The release happens at the full distance, the point where the threshold decides.
            QTest::mouseRelease(tile, Qt::LeftButton, {}, start + QPoint(distance, 0));
        }

        if (!deletes) {
            // Without a delete the card springs back, and a short wait then confirms that no
            // DELETE went out.
            QTRY_COMPARE(cardX(tile), 0);
            QTest::qWait(100);
            QCOMPARE(app.proxy().count("DELETE", "/rest/v1/action_items"), 0);
            QCOMPARE(shownRows(tab), (QStringList{"#PENDING", "Keep", "Drop"}));
            return;
        }
        QTRY_COMPARE(app.proxy().count("DELETE", "/rest/v1/action_items"), 1);
        // The delete goes out at once, without a confirmation dialog.
        QVERIFY(!topDialog(tab));
        QCOMPARE(app.proxy().matching("DELETE", "/rest/v1/action_items")[0].param("id"), "eq." + ids[1]);
        if (fails) {
            QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Error: delete refused"));
            QTRY_COMPARE(shownRows(tab), (QStringList{"#PENDING", "Keep", "Drop"}));
            // The restored row is at rest, and no refetch followed the failure.
            QCOMPARE(cardX(tileOf(tab, "Drop")), 0);
            QCOMPARE(fetches(app, companyId), 1);
            return;
        }
        // A successful delete refetches once, and the backend now holds only "Keep".
        QTRY_COMPARE(fetches(app, companyId), 2);
        QTRY_COMPARE(shownRows(tab), (QStringList{"#PENDING", "Keep"}));
        QCOMPARE(app.rows("action_items", "id=eq." + ids[1]).size(), 0);
        QCOMPARE(app.rows("action_items", "id=eq." + ids[0]).size(), 1);
    }

    void addDialogSendsTheRow_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("priority"); // empty keeps the default
        QTest::addColumn<QString>("due");      // "", "pick" or "pick and clear"
        QTest::addColumn<QJsonObject>("expected");
        const QDate day = QDate::currentDate().addDays(3);
        // Spaces around the title are trimmed, a blank description is sent as null, and the
        // priority defaults to medium.
        QTest::newRow("defaults, blank description") << "  Call Ana  "
                                                     << "   "
                                                     << ""
                                                     << ""
                                                     << QJsonObject{{"title", "Call Ana"},
                                                                    {"description", QJsonValue()},
                                                                    {"priority", "medium"},
                                                                    {"due_date", QJsonValue()}};
        // The description is trimmed to "Two links", and the picked day is sent as its midnight
        // stamp.
        QTest::newRow("everything, a picked day") << "Send portfolio"
                                                  << " Two links \n"
                                                  << "high"
                                                  << "pick"
                                                  << QJsonObject{{"title", "Send portfolio"},
                                                                 {"description", "Two links"},
                                                                 {"priority", "high"},
                                                                 {"due_date", midnight(day)}};
        QTest::newRow("a picked day cleared again") << "Prep"
                                                    << ""
                                                    << "low"
                                                    << "pick and clear"
                                                    << QJsonObject{{"title", "Prep"},
                                                                   {"description", QJsonValue()},
                                                                   {"priority", "low"},
                                                                   {"due_date", QJsonValue()}};
    }
    void addDialogSendsTheRow() {
        QFETCH(QString, title);
        QFETCH(QString, description);
        QFETCH(QString, priority);
        QFETCH(QString, due);
        QFETCH(QJsonObject, expected);
        AppFixture app(QStringLiteral("actions-add"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        QWidget* dialog = openAddDialog(tab);
        // The Add dialog is 400 px wide.
        QCOMPARE(dialog->width(), 400);
        QCOMPARE(findNamed<StyledText>(dialog, "addActionTitle")->text(), QStringLiteral("Add Action"));
        auto* titleField = findNamed<QLineEdit>(dialog, "actionTitleField");
        // Polled because focus reaches the title field only after the dialog has opened.
        QTRY_VERIFY(titleField->hasFocus());
        auto* priorityMenu = findNamed<QComboBox>(dialog, "actionPriorityField");
        QStringList choices;
        for (int i = 0; i < priorityMenu->count(); ++i)
            choices << priorityMenu->itemText(i);
        QCOMPARE(choices, (QStringList{"Low", "Medium", "High"}));
        QCOMPARE(priorityMenu->currentText(), QStringLiteral("Medium"));
        QCOMPARE(dueRow(dialog)->shownText(), QStringLiteral("Set due date"));
        // The due row's clear button shows only once a day is set.
        QVERIFY(!dueRow(dialog)->clearButton()->isVisible());

        QTest::keyClicks(titleField, title);
        // setPlainText fills the field without typing; any trimming happens when the dialog saves.
        findNamed<QPlainTextEdit>(dialog, "actionDescriptionField")->setPlainText(description);
        if (!priority.isEmpty())
            pickPriority(dialog, priority);
        if (due.startsWith("pick")) {
            const QDate day = QDate::currentDate().addDays(3);
            pickDueDate(dialog, day);
            QCOMPARE(dueRow(dialog)->shownText(), us.toString(day, "MMM d, yyyy"));
            QVERIFY(dueRow(dialog)->clearButton()->isVisible());
            if (due == QLatin1String("pick and clear")) {
                // Opens at tomorrow again; dismissed, the chosen day stays.
                click(dueRow(dialog));
                QCOMPARE(datePickerState(dialog).selected, QDate::currentDate().addDays(1));
                answerDatePicker(dialog, QDate());
                // Once the picker is cancelled, the Add dialog's card is on top again.
                QTRY_VERIFY(topDialog(dialog) == dialog->parentWidget());
                QCOMPARE(dueRow(dialog)->shownText(), us.toString(day, "MMM d, yyyy"));
                click(dueRow(dialog)->clearButton());
                QCOMPARE(dueRow(dialog)->shownText(), QStringLiteral("Set due date"));
                QVERIFY(!dueRow(dialog)->clearButton()->isVisible());
            }
        }
        click(findNamed<QWidget>(dialog, "addActionSave"));
        // The dialog closes only after a successful save.
        QVERIFY(waitForNoDialog(tab));

        const QList<QJsonObject> posts = bodies(app, "POST");
        QCOMPARE(posts.size(), 1);
        QJsonObject body = posts[0];
        // The app sends exactly ten fields: its own id, the user, the company, completed,
        // auto_generated, created_at, and the four form fields.
        QCOMPARE(sortedKeys(body),
                 (QStringList{"auto_generated", "company_id", "completed", "created_at", "description",
                              "due_date", "id", "priority", "title", "user_id"}));
        const QUuid id(body["id"].toString());
        QVERIFY(!id.isNull());
        // The id is a random, version 4 UUID.
        QCOMPARE(id.version(), QUuid::Random);
        QCOMPARE(body["user_id"].toString(), app.user().id);
        QCOMPARE(body["company_id"].toString(), companyId);
        QCOMPARE(body["completed"], QJsonValue(false));
        QCOMPARE(body["auto_generated"], QJsonValue(false));
        // Only the four form fields differ between the data rows; the other fields were checked
        // above.
        for (const QString& key : expected.keys())
            QCOMPARE(body[key], expected[key]);

        // Saved, the tab fetches again and shows the new item.
        QTRY_VERIFY(shownRows(tab).contains(expected["title"].toString()));
    }

    void titleOfSpacesSendsNothing() {
        AppFixture app(QStringLiteral("actions-add-blank"));
        app.insertCompany({{"name", "Acme"}});
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        QWidget* dialog = openAddDialog(tab);
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "   ");
        auto* add = findNamed<QPushButton>(dialog, "addActionSave");
        // A title of only spaces sends no request, sets no busy state and shows no message. The
        // dialog stays on top with Add still enabled.
        click(add);
        QTest::qWait(100);
        QCOMPARE(app.proxy().count("POST", "/rest/v1/action_items"), 0);
        QCOMPARE(topDialog(tab), dialog->parentWidget());
        QVERIFY(add->isEnabled());
        QVERIFY(!kit::ui::isButtonBusy(add));
        QCOMPARE(kit::ui::shownSnackBarText(tab), QString());
    }

    void failedAddKeepsTheDialogAndItsInput() {
        AppFixture app(QStringLiteral("actions-add-fail"));
        const QString companyId = app.insertCompany({{"name", "Acme"}})["id"].toString();
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app);
        QWidget* dialog = openAddDialog(tab);
        auto* add = findNamed<QPushButton>(dialog, "addActionSave");
        auto* cancel = findNamed<QPushButton>(dialog, "addActionCancel");
        bool busyWhileSending = false;
        int ringDiameter = 0;
        bool cancelEnabled = false;
        // The intercept runs while the POST is in flight, so it records the dialog's state during
        // sending: Add busy and disabled, the size of its progress ring, and Cancel still enabled.
        // It then answers 403.
        app.proxy().intercept = [&](const ProxiedRequest& r) -> std::optional<CannedReply> {
            if (!r.is("POST", "/rest/v1/action_items"))
                return std::nullopt;
            busyWhileSending = kit::ui::isButtonBusy(add) && !add->isEnabled();
            auto* ring = add->findChild<kit::ui::ProgressRing*>();
            ringDiameter = ring ? ring->width() : 0;
            cancelEnabled = cancel->isEnabled();
            return CannedReply{403, R"({"message":"insert refused"})"};
        };
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "Call Ana");
        findNamed<QPlainTextEdit>(dialog, "actionDescriptionField")->setPlainText("About the offer");
        pickPriority(dialog, "high");
        const QDate day = QDate::currentDate().addDays(10);
        pickDueDate(dialog, day);
        click(add);
        QTRY_COMPARE(kit::ui::shownSnackBarText(tab), QStringLiteral("Error: insert refused"));
        QVERIFY(busyWhileSending);
        // The progress ring inside the Add button is 16 px wide.
        QCOMPARE(ringDiameter, 16);
        QVERIFY(cancelEnabled);
        QTRY_VERIFY(add->isEnabled());
        QVERIFY(!kit::ui::isButtonBusy(add));
        // After the failure the card stays on top with every field as entered, and no refetch
        // happened.
        QCOMPARE(topDialog(tab), dialog->parentWidget());
        QCOMPARE(findNamed<QLineEdit>(dialog, "actionTitleField")->text(), QStringLiteral("Call Ana"));
        QCOMPARE(findNamed<QPlainTextEdit>(dialog, "actionDescriptionField")->toPlainText(),
                 QStringLiteral("About the offer"));
        QCOMPARE(findNamed<QComboBox>(dialog, "actionPriorityField")->currentData().toString(),
                 QStringLiteral("high"));
        QCOMPARE(dueRow(dialog)->shownText(), us.toString(day, "MMM d, yyyy"));
        QCOMPARE(fetches(app, companyId), 1);
    }

    void screenshots_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void screenshots() {
        QFETCH(QString, theme);
        // A fixed 1180 by 800 window, so the shots always have the same size.
        AppFixture app(QStringLiteral("actions-shots"), QSize(1180, 800));
        // The theme comes from the fake preferences, which are set before the app starts.
        app.fakes().preferences->values.insert(QStringLiteral("theme_mode"), theme);
        const QString companyId = app.insertCompany({{"name", "Acme Robotics"}})["id"].toString();
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const QString soon = QDate::currentDate().addDays(4).toString("yyyy-MM-dd");
        // A mix of rows dated today or four days ahead, undated rows and completed rows. A long
        // title with a description follows below.
        insertActions(app, companyId,
                      {"Follow up with the recruiter|high|" + today,
                       "Prepare system design notes|medium|" + soon, "Research the team|low",
                       "Ask about relocation|", "Send thank-you note|medium|" + today + "|x",
                       "Submit application|high||x"});
        app.insertRow("action_items",
                      {{"company_id", companyId},
                       {"title", "Review the offer letter with a mentor before Friday"},
                       {"description", "Compare base, equity and the signing bonus against the "
                                       "other two offers and the market data"},
                       {"priority", "high"},
                       {"due_date", soon + "T00:00:00"},
                       {"completed", false},
                       {"created_at", localStamp(-10)}});
        app.start(QStringLiteral("/companies"));
        QWidget* tab = openActionsTab(app, "Acme Robotics");
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        // Images are written only when VORLIN_SHOTS_DIR is set; every grab is still checked to be
        // non-null.
        auto save = [&](const QString& name) {
            QCoreApplication::processEvents();
            const QImage shot = app.window()->grab().toImage();
            QVERIFY(!shot.isNull());
            if (!dir.isEmpty()) {
                QDir().mkpath(dir);
                QVERIFY(shot.save(QDir(dir).filePath(name + "-" + theme + ".png")));
            }
        };
        save("actions-tab");

        // A row held half-way through a swipe.
        QWidget* tile = tileOf(tab, "Research the team");
        const QPoint start(tile->width() - 20, tile->height() / 2);
        QTest::mousePress(tile, Qt::LeftButton, {}, start);
        // Four steps of a twelfth each hold the card a third of the width to the left when the
        // shot is taken.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(tile, start - QPoint(tile->width() * step / 12, 0));
        save("actions-swipe");
        // Released at a third, the swipe springs back, as the cardX wait confirms before the
        // dialog opens.
        QTest::mouseRelease(tile, Qt::LeftButton, {}, start - QPoint(tile->width() / 3, 0));
        QTRY_COMPARE(cardX(tile), 0);

        QWidget* dialog = openAddDialog(tab);
        QTest::keyClicks(findNamed<QLineEdit>(dialog, "actionTitleField"), "Email the hiring manager");
        findNamed<QPlainTextEdit>(dialog, "actionDescriptionField")
            ->setPlainText("Mention the portfolio link");
        pickPriority(dialog, "high");
        click(dueRow(dialog));
        // Called only to wait for the picker to open before the shot.
        datePickerState(dialog);
        save("date-picker");
        answerDatePicker(dialog, QDate());
        QTRY_VERIFY(!topDialog(tab)->findChild<QWidget*>("datePicker"));
        // Picks a day five days ahead, which also checks the picker's range again, for the final
        // shot of the filled dialog.
        pickDueDate(dialog, QDate::currentDate().addDays(5));
        save("actions-add-dialog");
    }
};

// Generates main, which runs every private slot; each _data slot feeds the rows of its test.
QTEST_MAIN(TestActionsTab)
#include "test_actions_tab.moc"
