/*
 * Tests the navigation shell: how a location maps to the selected destination, which layout each
 * window width gets, which rail and bar buttons are checked, and how clicks drive a Router built
 * by shellConfig. The fakes and the light theme are installed once, before every test. Most tests
 * build an AppShell around an empty QStackedWidget and look only at its own widgets. The router
 * tests instead find the shell's buttons under the router's widget and follow the router's
 * location. The screenshot test writes pictures only when VORLIN_SHOTS_DIR is set.
 */
#include "app/app_shell.h"
#include "core/app_theme.h"
#include "core/vorlin_colors.h"

#include <platform/fakes.h>
#include <routing/router.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>

using namespace vorlin;
using kit::routing::Route;
using kit::routing::RouterState;

namespace {

// Each navigation destination, plus three deeper paths, gets a bare QLabel page. All of them sit
// inside one ShellRoute whose builder wraps the navigator in an AppShell, so clicks on the shell's
// buttons change the router's location. The router starts at /dashboard.
kit::routing::RouterConfig shellConfig() {
    std::vector<Route> routes;
    for (const auto& d : navDestinations())
        routes.push_back(Route{.path = d.route, .builder = [](const RouterState&) { return new QLabel; }});
    for (const char* extra : {"/companies/:id", "/profile", "/settings/notifications"})
        routes.push_back(Route{.path = QString::fromLatin1(extra),
                               .builder = [](const RouterState&) { return new QLabel; }});
    return {.routes = {kit::routing::ShellRoute{
                .builder = [](QWidget* navigator, const RouterState&) { return new AppShell(navigator); },
                .routes = routes}},
            .initialLocation = QStringLiteral("/dashboard")};
}

// Looks a shell button up by object name anywhere under root and returns null when there is none,
// so callers verify the result before they click it.
QAbstractButton* item(QWidget* root, const QString& name) {
    return root->findChild<QAbstractButton*>(name);
}

} // namespace

class TestAppShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once for the whole class, so each test starts on the light palette; screenshots
    // switches themes and restores light when it ends.
    void initTestCase() {
        kit::platform::installFakes();
        applyTheme(*qApp, VorlinColors::light());
    }

    // The rows expect a deeper path to select its parent's index: /companies/3f2a gives 1,
    // /settings/notifications gives 9 and /resumes/new gives 8. Paths outside the list, such as
    // /profile, /profile/import and /nowhere, fall back to 0.
    void selectedIndex_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<int>("index");
        QTest::newRow("dashboard") << "/dashboard" << 0;
        QTest::newRow("company detail") << "/companies/3f2a" << 1;
        QTest::newRow("profile outside the list") << "/profile" << 0;
        QTest::newRow("profile import") << "/profile/import" << 0;
        QTest::newRow("settings sub page") << "/settings/notifications" << 9;
        QTest::newRow("resume builder") << "/resumes/new" << 8;
        QTest::newRow("unknown") << "/nowhere" << 0;
    }
    void selectedIndex() {
        QFETCH(QString, location);
        QFETCH(int, index);
        QCOMPARE(selectedNavIndex(location), index);
    }

    // Each row sits on one side of a boundary. Below 600 only the bottom bar shows, from 600 to
    // 899 a collapsed rail shows, and from 900 up the rail is extended.
    void layoutByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("rail");
        QTest::addColumn<bool>("extended");
        QTest::newRow("599") << 599 << false << false;
        QTest::newRow("600") << 600 << true << false;
        QTest::newRow("899") << 899 << true << false;
        QTest::newRow("900") << 900 << true << true;
    }
    void layoutByWidth() {
        QFETCH(int, width);
        QFETCH(bool, rail);
        QFETCH(bool, extended);
        // The navigator is an empty stack, so only the shell's own layout is under test.
        AppShell shell(new QStackedWidget);
        shell.resize(width, 700);
        shell.show();
        // The checks below run only once the window is exposed at the requested width.
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        QCOMPARE(shell.showsRail(), rail);
        QCOMPARE(shell.railExtended(), extended);
        QCOMPARE(shell.findChild<QWidget*>("navigationRail")->isVisible(), rail);
        QCOMPARE(shell.findChild<QWidget*>("bottomNavigationBar")->isVisible(), !rail);
    }

    // The bar has 5 buttons against the rail's 10, so one location can check differently named
    // buttons in each: /settings/notifications expects nav_settings on the rail but bar_interviews
    // on the bar.
    void highlightedDestination_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("railItem");
        QTest::addColumn<QString>("barItem");
        QTest::newRow("company detail") << "/companies/abc"
                                        << "nav_companies"
                                        << "bar_companies";
        QTest::newRow("profile") << "/profile"
                                 << "nav_dashboard"
                                 << "bar_dashboard";
        QTest::newRow("settings/notifications") << "/settings/notifications"
                                                << "nav_settings"
                                                << "bar_interviews";
    }
    void highlightedDestination() {
        QFETCH(QString, location);
        QFETCH(QString, railItem);
        QFETCH(QString, barItem);
        AppShell shell(new QStackedWidget);
        shell.setLocation(location);
        const auto rail = shell.findChildren<QAbstractButton*>(QRegularExpression("^nav_"));
        QCOMPARE(rail.size(), 10);
        // Each button must be checked exactly when its name is the expected one, so exactly one
        // rail button is checked.
        for (auto* b : rail)
            QCOMPARE(b->isChecked(), b->objectName() == railItem);
        const auto bar = shell.findChildren<QAbstractButton*>(QRegularExpression("^bar_"));
        QCOMPARE(bar.size(), 5);
        for (auto* b : bar)
            QCOMPARE(b->isChecked(), b->objectName() == barItem);
    }

    // After go and push there is a page to pop. Clicking the highlighted companies destination
    // must then land on /companies with nothing left to pop, which means a choice replaces the
    // location instead of pushing onto it.
    void choosingDestinationReplacesLocation() {
        kit::routing::Router router(shellConfig());
        QWidget* root = router.widget();
        root->resize(1000, 700);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        router.go(QStringLiteral("/companies"));
        router.push(QStringLiteral("/companies/42"));
        QCOMPARE(router.currentLocation(), QStringLiteral("/companies/42"));
        QVERIFY(router.canPop());

        auto* companies = item(root, QStringLiteral("nav_companies"));
        QVERIFY(companies && companies->isChecked());
        QTest::mouseClick(companies, Qt::LeftButton);
        QCOMPARE(router.currentLocation(), QStringLiteral("/companies"));
        QVERIFY(!router.canPop());

        QTest::mouseClick(item(root, QStringLiteral("nav_offers")), Qt::LeftButton);
        QCOMPARE(router.currentLocation(), QStringLiteral("/offers"));
        QVERIFY(item(root, QStringLiteral("nav_offers"))->isChecked());
        QVERIFY(!item(root, QStringLiteral("nav_companies"))->isChecked());

        // The highlighted destination again: the same place, still highlighted.
        QTest::mouseClick(item(root, QStringLiteral("nav_offers")), Qt::LeftButton);
        QCOMPARE(router.currentLocation(), QStringLiteral("/offers"));
        QVERIFY(item(root, QStringLiteral("nav_offers"))->isChecked());
    }

    // At a height of 500 the shell must neither grow the window nor hide a destination. The rail's
    // destinations scroll inside railDestinations, and each one is scrolled to, checked for full
    // visibility and clicked.
    void lowWindowKeepsItsHeightAndEveryDestination() {
        kit::routing::Router router(shellConfig());
        QWidget* root = router.widget();
        root->resize(1000, 500);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QCOMPARE(root->size(), QSize(1000, 500));
        QVERIFY(root->minimumSizeHint().height() <= 500);
        auto* scroll = root->findChild<QScrollArea*>(QStringLiteral("railDestinations"));
        QVERIFY(scroll);
        for (const NavDestination& d : navDestinations()) {
            // The button's name is nav_ followed by the route without its slash, so /offers gives
            // nav_offers.
            auto* button = item(root, QStringLiteral("nav_") + d.route.mid(1));
            QVERIFY(button);
            // With zero margins the area scrolls just far enough. The button's rectangle, mapped
            // into the viewport, must then lie wholly inside it; on failure the message gives the
            // route, the position and size, and the viewport size.
            scroll->ensureWidgetVisible(button, 0, 0);
            const QRect shown = QRect(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
            QVERIFY2(scroll->viewport()->rect().contains(shown),
                     qPrintable(d.route + QStringLiteral(" %1,%2 %3x%4 in %5x%6")
                                              .arg(shown.x())
                                              .arg(shown.y())
                                              .arg(shown.width())
                                              .arg(shown.height())
                                              .arg(scroll->viewport()->width())
                                              .arg(scroll->viewport()->height())));
            QTest::mouseClick(button, Qt::LeftButton);
            QCOMPARE(router.currentLocation(), d.route);
        }
        // Clicking every destination must not have resized the window.
        QCOMPARE(root->size(), QSize(1000, 500));
    }

    // With VORLIN_SHOTS_DIR set, pictures of the shell for a person to look at.
    void screenshots() {
        const QString dir = qEnvironmentVariable("VORLIN_SHOTS_DIR");
        if (dir.isEmpty())
            QSKIP("VORLIN_SHOTS_DIR not set");
        for (bool dark : {false, true}) {
            applyTheme(*qApp, dark ? VorlinColors::dark() : VorlinColors::light());
            // By the thresholds in layoutByWidth, these three widths show the extended rail, the
            // collapsed rail and the bottom bar. A file is named like shell-light-1100.png.
            for (int width : {1100, 760, 420}) {
                // A fresh router for each picture, so every shot starts from /companies with no
                // history.
                kit::routing::Router router(shellConfig());
                router.go(QStringLiteral("/companies"));
                router.widget()->resize(width, 640);
                router.widget()->show();
                QVERIFY(QTest::qWaitForWindowExposed(router.widget()));
                router.widget()->grab().save(
                    QStringLiteral("%1/shell-%2-%3.png").arg(dir, dark ? "dark" : "light").arg(width));
            }
        }
        applyTheme(*qApp, VorlinColors::light());
    }

    void contactButtonOpensContactPage() {
        // A local handle to the fakes, so the link opener's record of opened links can be read.
        auto fakes = kit::platform::installFakes();
        AppShell shell(new QStackedWidget);
        shell.resize(1000, 700);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell));
        auto* contact = shell.findChild<QAbstractButton*>("contactDeveloperButton");
        QVERIFY(contact);
        QCOMPARE(contact->toolTip(), QStringLiteral("Contact Developer"));
        QTest::mouseClick(contact, Qt::LeftButton);
        // QTRY_COMPARE polls until exactly one link has been opened or the wait times out, so the
        // opening need not happen within the click.
        QTRY_COMPARE(fakes.linkOpener->opened.size(), 1);
        QCOMPARE(fakes.linkOpener->opened.first().scheme(), QStringLiteral("https"));
    }
};

QTEST_MAIN(TestAppShell)
#include "test_app_shell.moc"
