/*
 * Test helpers that reach the companies list and drive it through widgets found by object name.
 * openCompanies routes to the list and then polls bodyPage until content shows. bodyPage and
 * resultsPage both read the current page of the "companiesBody" stacked widget: bodyPage folds
 * every page other than loading or failure into "companiesContent", and resultsPage gives the
 * actual page name only in that case. The chip and sort helpers pump pending events after acting,
 * so callers see the result at once. The chip, sort and row helpers throw std::runtime_error when
 * no matching chip, sort entry or row exists.
 */
#include "list_helpers.h"

#include "widgets/styled_text.h"
#include "widgets/vorlin_chip.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>

#include <stdexcept>

using vorlin::CompaniesListScreen;

namespace {

// Turns a failed check into a std::runtime_error carrying `what`. This lets helpers that return a
// value fail, which QVERIFY cannot do outside a void function.
void require(bool condition, const char* what) {
    if (!condition)
        throw std::runtime_error(what);
}

} // namespace

CompaniesListScreen* openCompanies(AppFixture& app) {
    // The route is changed before the cast. While another page is still current, the cast yields
    // null and the first check throws.
    app.router()->go(QStringLiteral("/companies"));
    auto* screen = qobject_cast<CompaniesListScreen*>(app.currentPage());
    require(screen != nullptr, "the companies list is not the current page");
    // A false result from waitFor becomes the throw. Loading and failure pages keep the predicate
    // false, while the rows, no-matches and empty pages all count as loaded.
    require(waitFor([screen] { return bodyPage(screen) == QLatin1String("companiesContent"); }),
            "the companies list did not load");
    return screen;
}

namespace {

// Gives the object name of the body's current page, or an empty string when the stack or its
// current page cannot be found.
QString shownPart(const CompaniesListScreen* screen) {
    auto* body = findNamed<QStackedWidget>(screen, QStringLiteral("companiesBody"));
    return body && body->currentWidget() ? body->currentWidget()->objectName() : QString();
}

} // namespace

// For example, a current page named "companiesRows" yields "companiesContent", while
// "companiesLoading" comes back unchanged. An empty name also passes through, so callers can tell
// when no body was found.
QString bodyPage(const CompaniesListScreen* screen) {
    const QString part = shownPart(screen);
    if (part.isEmpty() || part == QLatin1String("companiesLoading") ||
        part == QLatin1String("companiesFailure"))
        return part;
    return QStringLiteral("companiesContent");
}

// During loading or failure this returns an empty string rather than the loading or failure page's
// name.
QString resultsPage(const CompaniesListScreen* screen) {
    const QString part = bodyPage(screen);
    return part == QLatin1String("companiesContent") ? shownPart(screen) : QString();
}

QListView* companiesList(const CompaniesListScreen* screen) {
    return findNamed<QListView>(screen, QStringLiteral("companiesList"));
}

QStringList shownNames(const CompaniesListScreen* screen) {
    QStringList names;
    // Only the rows page is read. No-matches, empty, loading and failure all give an empty list.
    if (resultsPage(screen) != QLatin1String("companiesRows"))
        return names;
    // Reads the display data of column 0 in model order, which is the order a QListView shows top
    // to bottom.
    const QAbstractItemModel* model = companiesList(screen)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QString matchCountLine(const CompaniesListScreen* screen) {
    auto* line = findNamed<vorlin::StyledText>(screen, QStringLiteral("companiesCount"));
    // Uses isVisibleTo the window rather than isVisible. The result then depends on whether the
    // line is hidden inside the screen, not on whether the window itself is shown.
    return line && line->isVisibleTo(screen->window()) ? line->text() : QString();
}

void clickStatusChip(CompaniesListScreen* screen, const QString& status) {
    const auto chips = screen->findChildren<vorlin::VorlinChip*>();
    for (vorlin::VorlinChip* chip : chips) {
        // Labels are compared exactly, case included, and the first matching chip wins.
        if (chip->label() == status) {
            chip->click();
            // Runs the events queued by the click so the filtered list is in place before the
            // caller inspects it.
            QCoreApplication::processEvents();
            return;
        }
    }
    throw std::runtime_error("no chip " + status.toStdString());
}

void chooseSort(CompaniesListScreen* screen, const QString& value) {
    click(findNamed<QWidget>(screen, QStringLiteral("sortButton")));
    auto* menu = findNamed<QMenu>(screen, QStringLiteral("sortMenu"));
    require(menu && menu->isVisible(), "the sort menu did not open");
    for (QAction* action : menu->actions()) {
        // Entries are matched by their data value, not by their shown text.
        if (action->data().toString() == value) {
            // The menu is hidden before the action is triggered, so the sort runs with the menu
            // closed, as after a real pick.
            menu->hide();
            action->trigger();
            QCoreApplication::processEvents();
            return;
        }
    }
    throw std::runtime_error("no sort entry " + value.toStdString());
}

void typeSearch(CompaniesListScreen* screen, const QString& text) {
    auto* field = findNamed<QLineEdit>(screen, QStringLiteral("companySearchField"));
    // The search button is clicked only when the field is hidden. A second call types into the
    // open field and adds to its existing text.
    if (!field->isVisible())
        click(findNamed<QWidget>(screen, QStringLiteral("searchButton")));
    QTest::keyClicks(field, text);
    QCoreApplication::processEvents();
}

void clickRow(CompaniesListScreen* screen, const QString& name) {
    QListView* list = companiesList(screen);
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() == name) {
            // Scrolls first so the row lies inside the viewport; visualRect would otherwise give a
            // rect outside the visible area and the click would miss it.
            list->scrollTo(index);
            const QRect rect = list->visualRect(index);
            // The middle of the row's card part (rows carry the list's padding at the ends).
            const QPoint point(rect.center().x(), rect.top() + (row == 0 ? 12 : 1) + 22);
            // The click goes to the viewport, which is the widget that receives a QListView's
            // mouse events.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, point);
            return;
        }
    }
    throw std::runtime_error("no row " + name.toStdString());
}
