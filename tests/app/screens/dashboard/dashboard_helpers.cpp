/*
 * Seeds companies, interviews and action items through AppFixture and finds the dashboard's
 * figures and sections by object name. Each insert helper starts from the caller's extra columns,
 * sets its own columns over them, stores the row and returns its id. Interview times are stored as
 * UTC text, action due dates as local text, and an invalid time or an empty company id is stored
 * as JSON null. The finders read the live widget tree: a figure is a visible stat tile or card
 * matched on its figureLabel property, and a section's rows are read only while its rows page is
 * the one shown.
 */
#include "dashboard_helpers.h"

#include "widget_helpers.h"

#include "core/dates.h"
#include "screens/dashboard/dashboard_screen.h"
#include "widgets/grouped_card.h"
#include "widgets/styled_text.h"

#include <stdexcept>

QDateTime localAt(const QDate& day, int days, QTime time) {
    return QDateTime(day.addDays(days), time);
}

QString localText(const QDateTime& time) {
    return vorlin::dates::toIso(time.toLocalTime());
}

QString utcText(const QDateTime& time) {
    return vorlin::dates::toIso(time.toUTC());
}

QString insertCompanyNamed(AppFixture& app, const QString& name, const QJsonValue& status) {
    return app.insertCompany({{"name", name}, {"status", status}})["id"].toString();
}

QString insertInterview(AppFixture& app, const QString& companyId, const QDateTime& at,
                        const QJsonObject& extra) {
    // The extras are copied first, so the fixed columns set below replace any keys of the same
    // name in them.
    QJsonObject row = extra;
    row.insert("company_id", companyId);
    row.insert("scheduled_at", at.isValid() ? QJsonValue(utcText(at)) : QJsonValue());
    return app.insertRow("interviews", row)["id"].toString();
}

QString insertAction(AppFixture& app, const QString& title, const QDateTime& due, bool completed,
                     const QString& companyId, const QJsonObject& extra) {
    QJsonObject row = extra;
    row.insert("title", title);
    row.insert("due_date", due.isValid() ? QJsonValue(localText(due)) : QJsonValue());
    row.insert("completed", completed);
    row.insert("company_id", companyId.isEmpty() ? QJsonValue() : QJsonValue(companyId));
    return app.insertRow("action_items", row)["id"].toString();
}

vorlin::DashboardScreen* openDashboard(AppFixture& app) {
    app.router()->go("/dashboard");
    vorlin::DashboardScreen* screen = nullptr;
    // waitFor can end without its condition holding, so the check is repeated below and throws
    // rather than handing back a null screen.
    waitFor([&] {
        screen = qobject_cast<vorlin::DashboardScreen*>(app.currentPage());
        return screen && figure(screen, "Overdue");
    });
    if (!screen || !figure(screen, "Overdue"))
        throw std::runtime_error("the dashboard's figures did not show");
    return screen;
}

QAbstractButton* figure(vorlin::DashboardScreen* screen, const QString& label) {
    // Only visible buttons match, so a tile hidden by the other layout is never returned in place
    // of the shown card.
    for (auto* button : screen->findChildren<QAbstractButton*>())
        if ((button->objectName() == "statTile" || button->objectName() == "statCard") &&
            button->isVisible() && button->property("figureLabel").toString() == label)
            return button;
    return nullptr;
}

QString sectionPage(vorlin::DashboardScreen* screen, const QString& section) {
    auto* box = findNamed<QWidget>(screen, section);
    auto* content = findNamed<QWidget>(box, "sectionContent");
    // isVisibleTo(content) picks the page the section shows even while the window itself is not on
    // screen.
    for (QWidget* page : content->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (page->isVisibleTo(content))
            return page->objectName();
    return {};
}

QStringList rowTitles(vorlin::DashboardScreen* screen, const QString& section) {
    QStringList titles;
    // While the section shows its loading, error or empty page the list is empty rather than read
    // from a stale card.
    if (sectionPage(screen, section) != "sectionRows")
        return titles;
    auto* card = findNamed<vorlin::GroupedCard>(findNamed<QWidget>(screen, section), "sectionRows");
    for (QWidget* row : card->items())
        titles << findNamed<vorlin::StyledText>(row, "rowTitle")->text();
    return titles;
}
