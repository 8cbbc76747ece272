/*
 * Drives a Router that builds pages from a route table, using global and per-route redirects,
 * shell routes whose pages stack inside a shell's own navigator, pushes that finish with a popped
 * result, and leave guards and a change check that can hold a leave open. start() builds the same
 * table for most tests. The global redirect reads `signedIn`, a chain of redirects reads
 * `chainLength`, and a Notifier both triggers refresh() and answers every question a guard asks. A
 * push's task is run detached by watch(), which fills a shared Outcome once the push ends. Widgets
 * are often deleted later, so tests flush deferred deletes or use QTRY before they check
 * QPointers.
 */
#include <async/async.h>
#include <routing/change_check.h>
#include <routing/router.h>

#include <QCoroSignal>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace kit::routing;

namespace {

// Shell that puts a search field above the router's navigator and records every location the
// router tells it, so tests can see which location the shell was last given.
class TestShell : public ShellWidget {
    Q_OBJECT
public:
    // Adding the navigator to this layout makes the shell its parent, so the shell's pages show
    // inside the shell.
    explicit TestShell(QWidget* navigator) {
        auto* layout = new QVBoxLayout(this);
        field = new QLineEdit;
        layout->addWidget(field);
        layout->addWidget(navigator);
    }
    void setLocation(const QString& location) override { told << location; }
    // Empty when the router has told this shell nothing yet.
    QString lastTold() const { return told.isEmpty() ? QString() : told.last(); }

    QLineEdit* field = nullptr;
    QStringList told;
};

// One int signal used two ways: as the refresh trigger, and as the answer to a guard's question,
// where nonzero means leave.
class Notifier : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void changed(int value);
};

// Builder for every route. It stores the matched pattern in "builtFor" so a test can tell which
// route built the page. The buttons find their router with Router::of() from the button itself, so
// the page needs no pointer to it. Back pops with a result, Elsewhere goes to /other, and the
// arrow is set as the page's back button, which the back key presses.
QWidget* makePage(const RouterState& state) {
    auto* page = new QWidget;
    page->setProperty("builtFor", state.fullPath);
    auto* layout = new QVBoxLayout(page);
    auto* input = new QLineEdit;
    input->setObjectName("input");
    layout->addWidget(input);
    auto* back = new QPushButton("Back");
    back->setObjectName("back");
    // The button is the context object, so the connection goes away together with the button.
    QObject::connect(back, &QPushButton::clicked, back,
                     [back] { Router::of(back)->pop(QVariant("from button")); });
    layout->addWidget(back);
    auto* elsewhere = new QPushButton("Elsewhere");
    elsewhere->setObjectName("elsewhere");
    QObject::connect(elsewhere, &QPushButton::clicked, elsewhere,
                     [elsewhere] { Router::of(elsewhere)->go("/other"); });
    layout->addWidget(elsewhere);
    auto* arrow = new QPushButton("<");
    arrow->setObjectName("arrow");
    setBackButton(arrow);
    QObject::connect(arrow, &QPushButton::clicked, arrow, [arrow] { Router::of(arrow)->back(); });
    layout->addWidget(arrow);
    return page;
}

// Shared by the test and the detached coroutine; `done` stays false until the push's task
// finishes, and an empty `value` means the push ended without a result.
struct Outcome {
    bool done = false;
    std::optional<QVariant> value;
};

QCoro::Task<void> record(QCoro::Task<std::optional<QVariant>> task, std::shared_ptr<Outcome> outcome) {
    outcome->value = co_await std::move(task);
    outcome->done = true;
}

// Returns at once; the coroutine fills the Outcome when the push ends, and the shared_ptr keeps it
// alive for whichever side finishes last.
std::shared_ptr<Outcome> watch(QCoro::Task<std::optional<QVariant>> task) {
    auto outcome = std::make_shared<Outcome>();
    kit::async::runDetached(record(std::move(task), outcome), "push");
    return outcome;
}

// Delivers pending deferred deletions now, so QPointers to removed pages and shells are null
// before the next check.
void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestRouter : public QObject {
    Q_OBJECT

    bool signedIn = true;
    // /chain/n redirects to /chain/n+1 while n is below this; 0 means /chain/0 stays where it is.
    int chainLength = 0;
    // One entry per redirect call, "global:" or "route:" followed by the matched location, in the
    // order the router calls them.
    QStringList redirectLog;
    // Left null unless a test sets it, in which case the router uses its own error page.
    PageBuilder errorBuilder;
    Notifier notifier;
    // Held by pointer so cleanup() can destroy the router, with its widgets, before the next test
    // builds one.
    std::unique_ptr<Router> router;
    // A leave guard's answers: 1 lets the page go, 0 keeps it.
    Notifier answers;
    int asked = 0;
    // A guard whose holdsWork returns false is never asked, as the "without work" rows check.
    bool holdsWork = true;
    // Pages' typed text is watched; the question counts in `askedAboutChanges` and waits for `answers`.
    bool watchChanges = false;
    int askedAboutChanges = 0;

    // Gives a widget inside `page` a guard that asks (counted in `asked`) until `answers` answers.
    void guard(QWidget* page) {
        // Guards the page's input field, not the page, so the field counts as having a guard of
        // its own.
        setLeaveGuard(input(page), {.holdsWork = [this] { return holdsWork; },
                                    .ask = [this]() -> QCoro::Task<bool> {
                                        ++asked;
                                        // The question stays open until the test emits
                                        // answers.changed; 1 lets the page go and 0 keeps it.
                                        co_return co_await qCoro(&answers, &Notifier::changed) != 0;
                                    }});
    }

    void start() {
        RouterConfig config;
        // Logs before deciding, so the log shows every evaluation, including those that return no
        // redirect.
        config.redirect = [this](const RouterState& state) -> std::optional<QString> {
            redirectLog << "global:" + state.matchedLocation;
            if (!signedIn && state.matchedLocation != "/login")
                return QString("/login");
            return std::nullopt;
        };
        config.errorBuilder = errorBuilder;
        // Set only when a test asks for it, so the other tests never meet a change question.
        if (watchChanges)
            config.askToDropChanges = [this](QWidget*) -> QCoro::Task<bool> {
                ++askedAboutChanges;
                co_return co_await qCoro(&answers, &Notifier::changed) != 0;
            };
        // With chainLength 2: /chain/0 goes to /chain/1, then /chain/2, where n is no longer below
        // 2 and the chain stops.
        auto chain = [this](const RouterState& state) -> std::optional<QString> {
            const int n = state.pathParameter("n").toInt();
            if (n < chainLength)
                return QString("/chain/%1").arg(n + 1);
            return std::nullopt;
        };
        // Order matters: /items/new is listed before /items/:id, so the literal wins over the
        // parameter. "/" has only a redirect and no builder.
        config.routes = {
            Route{.path = "/",
                  .redirect = [this](const RouterState& state) -> std::optional<QString> {
                      redirectLog << "route:" + state.matchedLocation;
                      return QString("/home");
                  }},
            Route{.path = "/login", .builder = makePage},
            Route{.path = "/other", .builder = makePage},
            Route{.path = "/chain/:n", .builder = makePage, .redirect = chain},
            ShellRoute{
                .builder = [](QWidget* navigator, const RouterState&) { return new TestShell(navigator); },
                .routes = {Route{.path = "/home", .builder = makePage},
                           Route{.path = "/items", .builder = makePage},
                           Route{.path = "/items/new", .builder = makePage},
                           Route{.path = "/items/:id", .builder = makePage}}},
        };
        // Building the router already lands it on /home, the location
        // globalRedirectThenRouteRedirect checks straight after start().
        router = std::make_unique<Router>(std::move(config));
        // Each notifier.changed makes the router evaluate its current location again, as
        // refreshReevaluatesCurrentLocation checks.
        router->refreshOn(&notifier, &Notifier::changed);
    }

    // Searches all of the router's widgets, so it finds the shell even under a top-level page
    // pushed over it, and gives null when no shell exists.
    TestShell* shell() const { return router->widget()->findChild<TestShell*>(); }
    // The router's widget is the root navigator; its count is how many pages are stacked at the
    // top level.
    int rootCount() const { return static_cast<QStackedWidget*>(router->widget())->count(); }
    QLineEdit* input(QWidget* page) const { return page->findChild<QLineEdit*>("input"); }

private Q_SLOTS:
    // Runs before every data row, so the fields start the same whatever the last row changed.
    void init() {
        signedIn = true;
        chainLength = 0;
        redirectLog.clear();
        errorBuilder = nullptr;
        asked = 0;
        holdsWork = true;
        watchChanges = false;
        askedAboutChanges = 0;
    }

    // The router's pages in a shown window, on /items with /items/7 pushed over it.
    void startOnAPushedPage(QWidget& window) {
        watchChanges = true;
        start();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(router->widget());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        router->go("/items");
        watch(router->push("/items/7"));
        input(router->currentPage())->setFocus();
    }

    // Leaves the way `how` names: the arrow (back), the back key, a go or closing the window.
    void leave(const QString& how, QWidget& window) {
        // "back key" sends Alt+Left to the focused widget; the last branch closes the whole
        // window.
        if (how == "arrow")
            router->currentPage()->findChild<QPushButton*>("arrow")->click();
        else if (how == "back key")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::AltModifier);
        else if (how == "go")
            router->go("/other");
        else
            window.close();
    }

    // The router goes first and its deferred deletions are flushed next, so no page from this test
    // is left for the next one.
    void cleanup() {
        router.reset();
        flushDeletes();
    }

    // An empty fullPath marks a location no route matches: a trailing empty segment, an extra
    // segment, an unknown path or a path without a leading slash.
    void matchesWholePathInTableOrder_data() {
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("fullPath"); // empty: the error page
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("tab");
        QTest::newRow("literal listed before parameter") << "/items/new"
                                                         << "/items/new"
                                                         << ""
                                                         << "";
        QTest::newRow("parameter") << "/items/42"
                                   << "/items/:id"
                                   << "42"
                                   << "";
        QTest::newRow("parameter decoded") << "/items/a%20b"
                                           << "/items/:id"
                                           << "a b"
                                           << "";
        QTest::newRow("query kept apart") << "/items/42?tab=notes"
                                          << "/items/:id"
                                          << "42"
                                          << "notes";
        QTest::newRow("query on a literal") << "/items/new?tab=x"
                                            << "/items/new"
                                            << ""
                                            << "x";
        QTest::newRow("shorter path") << "/items"
                                      << "/items"
                                      << ""
                                      << "";
        QTest::newRow("empty parameter segment") << "/items/"
                                                 << ""
                                                 << ""
                                                 << "";
        QTest::newRow("one segment too many") << "/items/a/b"
                                              << ""
                                              << ""
                                              << "";
        QTest::newRow("unknown") << "/nowhere"
                                 << ""
                                 << ""
                                 << "";
        QTest::newRow("relative") << "items"
                                  << ""
                                  << ""
                                  << "";
    }

    void matchesWholePathInTableOrder() {
        QFETCH(QString, location);
        QFETCH(QString, fullPath);
        QFETCH(QString, id);
        QFETCH(QString, tab);
        start();
        router->go(location);

        // Query parameters are parsed apart from the path and path parameters are percent-decoded,
        // so "a%20b" gives "a b".
        const RouterState state = router->currentState();
        QCOMPARE(state.location, location);
        QCOMPARE(state.fullPath, fullPath);
        QCOMPARE(state.pathParameter("id"), id);
        QCOMPARE(state.queryParameter("tab"), tab);
        QWidget* page = router->currentPage();
        // Every page, the error page too, carries the full location with its query, both as
        // kLocationProperty and as its object name.
        QCOMPARE(page->property(kLocationProperty).toString(), location);
        QCOMPARE(page->objectName(), location);
        if (fullPath.isEmpty()) {
            auto* text = page->findChild<QLabel*>("routerErrorText");
            QVERIFY(text);
            // The router's own error page puts "Page not found: " before the location, in a
            // centred label.
            QCOMPARE(text->text(), "Page not found: " + location);
            QCOMPARE(text->alignment(), Qt::AlignCenter);
        } else {
            QCOMPARE(page->property("builtFor").toString(), fullPath);
        }
    }

    void customErrorBuilder() {
        // The custom builder gets the message in state.error; the router still sets the location
        // property on whatever it returns.
        errorBuilder = [](const RouterState& state) {
            auto* label = new QLabel(state.error);
            label->setObjectName("customError");
            return static_cast<QWidget*>(label);
        };
        start();
        router->go("/nowhere");
        auto* page = qobject_cast<QLabel*>(router->currentPage());
        QVERIFY(page);
        QCOMPARE(page->objectName(), "customError");
        QCOMPARE(page->text(), "Page not found: /nowhere");
        QCOMPARE(page->property(kLocationProperty).toString(), "/nowhere");
    }

    // Traces of the log. Signed in, "/": global passes, the route redirects to /home, and global
    // runs again on /home. Signed out, "/": global sends to /login before the route redirect is
    // reached, then passes /login.
    void globalRedirectThenRouteRedirect_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("location");
        QTest::addColumn<QString>("landed");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("route redirect after the global one")
            << true << "/"
            << "/home" << QStringList{"global:/", "route:/", "global:/home"};
        QTest::newRow("global redirect comes first") << false << "/"
                                                     << "/login" << QStringList{"global:/", "global:/login"};
        QTest::newRow("guarded shell page") << false << "/items/3"
                                            << "/login" << QStringList{"global:/items/3", "global:/login"};
        QTest::newRow("no redirect") << false << "/login"
                                     << "/login" << QStringList{"global:/login"};
    }

    void globalRedirectThenRouteRedirect() {
        QFETCH(bool, signedIn);
        QFETCH(QString, location);
        QFETCH(QString, landed);
        QFETCH(QStringList, log);
        start();
        QCOMPARE(router->currentLocation(), "/home");
        // Clears what start() logged while landing on /home, so only this go is compared.
        redirectLog.clear();
        // Changed only after start(), so the first landing is /home even in the signed-out rows.
        this->signedIn = signedIn;

        router->go(location);
        QCOMPARE(router->currentLocation(), landed);
        QCOMPARE(redirectLog, log);
    }

    // Five redirects in a row are allowed, /chain/0 through /chain/5; a sixth gives the error
    // page.
    void redirectLimit_data() {
        QTest::addColumn<int>("chainLength");
        QTest::addColumn<QString>("landed"); // empty: the error page
        QTest::newRow("five in a row") << 5 << "/chain/5";
        QTest::newRow("six in a row") << 6 << "";
    }

    void redirectLimit() {
        QFETCH(int, chainLength);
        QFETCH(QString, landed);
        start();
        this->chainLength = chainLength;
        router->go("/chain/0");
        if (!landed.isEmpty()) {
            QCOMPARE(router->currentLocation(), landed);
            QCOMPARE(router->currentState().fullPath, "/chain/:n");
            return;
        }
        // On too many redirects the location stays the one asked for, and the error page says why.
        QCOMPARE(router->currentLocation(), "/chain/0");
        auto* text = router->currentPage()->findChild<QLabel*>("routerErrorText");
        QVERIFY(text);
        QVERIFY2(text->text().startsWith("Too many redirects"), qPrintable(text->text()));
    }

    void refreshReevaluatesCurrentLocation_data() {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("landed");
        QTest::newRow("condition unchanged") << true << "/items/3";
        QTest::newRow("signed out") << false << "/login";
    }

    // A refresh that changes nothing keeps everything: same page with its typed text, same shell,
    // the pushed stack and no locationChanged. One that redirects replaces both page and shell and
    // reports one move.
    void refreshReevaluatesCurrentLocation() {
        QFETCH(bool, signedIn);
        QFETCH(QString, landed);
        start();
        router->go("/items");
        router->push("/items/3");
        QPointer<QWidget> page = router->currentPage();
        QPointer<TestShell> frame = shell();
        QTest::keyClicks(input(page), "draft");
        QSignalSpy moves(router.get(), &Router::locationChanged);

        this->signedIn = signedIn;
        Q_EMIT notifier.changed(1);
        // The old page and shell are deleted later, so pending deletions are flushed before the
        // QPointers are checked.
        flushDeletes();

        QCOMPARE(router->currentLocation(), landed);
        if (signedIn) {
            QCOMPARE(router->currentPage(), page.data());
            QCOMPARE(input(page)->text(), "draft");
            QCOMPARE(shell(), frame.data());
            QVERIFY(router->canPop());
            QCOMPARE(moves.count(), 0);
        } else {
            QVERIFY(page.isNull());
            QVERIFY(frame.isNull());
            QCOMPARE(moves.count(), 1);
        }
    }

    void pushCompletesWithPoppedResult_data() {
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QVariant>("result"); // invalid: popped without a result
        QTest::newRow("shell page, result") << "/items/7" << QVariant("saved");
        QTest::newRow("shell page, no result") << "/items/7" << QVariant();
        QTest::newRow("top-level page, result") << "/other" << QVariant(3);
    }

    // The push's task finishes during pop() itself, with no event loop turn, and gives the popped
    // value, or nothing when pop gets none.
    void pushCompletesWithPoppedResult() {
        QFETCH(QString, pushed);
        QFETCH(QVariant, result);
        start();
        router->go("/items");
        auto outcome = watch(router->push(pushed));
        QCOMPARE(router->currentLocation(), pushed);
        QVERIFY(!outcome->done);

        router->pop(result.isValid() ? std::optional(result) : std::nullopt);
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value.has_value(), result.isValid());
        if (result.isValid())
            QCOMPARE(*outcome->value, result);
        QCOMPARE(router->currentLocation(), "/items");
    }

    void pushedOverPageKeepsItAlive_data() {
        QTest::addColumn<QString>("pushed");
        QTest::newRow("shell navigator") << "/items/1";
        QTest::newRow("root navigator") << "/other";
    }

    // A page covered by a push is kept alive with its text. The popped page is deleted later and
    // not during pop(), so it still exists straight after the pop.
    void pushedOverPageKeepsItAlive() {
        QFETCH(QString, pushed);
        start();
        router->go("/items");
        QPointer<QWidget> below = router->currentPage();
        QTest::keyClicks(input(below), "typed");

        router->push(pushed);
        QPointer<QWidget> top = router->currentPage();
        QVERIFY(top != below);
        flushDeletes();
        QVERIFY(below);

        router->pop();
        QCOMPARE(router->currentPage(), below.data());
        QCOMPARE(input(below)->text(), "typed");
        QVERIFY(top); // deleted later, not while popping
        QTRY_VERIFY(top.isNull());
        QVERIFY(below);
    }

    // Shell routes push onto the shell's "shellNavigator" and top-level routes onto
    // "rootNavigator"; rootPages counts the root's stack, and shellLocation is what the shell was
    // last told.
    void pushStacksOnMatchingNavigator_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("pushed");
        QTest::addColumn<QString>("navigator");
        QTest::addColumn<int>("rootPages");
        QTest::addColumn<QString>("shellLocation");
        QTest::newRow("shell page from shell page") << "/items"
                                                    << "/items/1"
                                                    << "shellNavigator" << 1 << "/items/1";
        QTest::newRow("top-level page from shell page") << "/items"
                                                        << "/other"
                                                        << "rootNavigator" << 2 << "/items";
        QTest::newRow("shell page from top-level page") << "/other"
                                                        << "/items/1"
                                                        << "shellNavigator" << 2 << "/items/1";
    }

    void pushStacksOnMatchingNavigator() {
        QFETCH(QString, from);
        QFETCH(QString, pushed);
        QFETCH(QString, navigator);
        QFETCH(int, rootPages);
        QFETCH(QString, shellLocation);
        start();
        router->go(from);
        // From /other this deletes the /home shell that start() made, so frameBefore is null and
        // the shell checks below skip it.
        flushDeletes();
        QPointer<TestShell> frameBefore = shell();

        router->push(pushed);
        QCOMPARE(router->currentPage()->parentWidget()->objectName(), navigator);
        QCOMPARE(rootCount(), rootPages);
        QVERIFY(shell());
        QCOMPARE(shell()->lastTold(), shellLocation);
        if (frameBefore)
            QCOMPARE(shell(), frameBefore.data());

        router->pop();
        QCOMPARE(router->currentLocation(), from);
        QCOMPARE(rootCount(), 1);
        // After the pop the shell is told the location it is back on.
        if (frameBefore)
            QCOMPARE(frameBefore->lastTold(), from);
    }

    // A go between shell locations keeps the shell and its field's text and replaces only the
    // page; a go to a top-level location deletes the shell later and leaves one root page.
    void goKeepsShellBetweenShellLocations() {
        start();
        router->go("/items");
        QPointer<TestShell> frame = shell();
        QPointer<QWidget> list = router->currentPage();
        QTest::keyClicks(frame->field, "search");

        router->go("/items/5");
        flushDeletes();
        QCOMPARE(shell(), frame.data());
        QCOMPARE(frame->field->text(), "search");
        // "/home" comes from start(), so the shell has been told every location since it was
        // built.
        QCOMPARE(frame->told, (QStringList{"/home", "/items", "/items/5"}));
        QVERIFY(list.isNull());

        router->go("/other");
        QTRY_VERIFY(frame.isNull());
        QCOMPARE(rootCount(), 1);
    }

    // The root navigator is made in the widget given, and a shell's page is built once its shell stands
    // there: nothing is moved into another parent (and styled again) after it was built.
    void shellPageIsBuiltInItsShell_data() {
        QTest::addColumn<QString>("start");
        QTest::newRow("first page") << "/home";
        QTest::newRow("after a page outside the shell") << "/login";
    }
    // The root widget has the host as parent from construction, and the /home builder checks that
    // the shell already sits under the host when the page is built.
    void shellPageIsBuiltInItsShell() {
        QFETCH(QString, start);
        QWidget host;
        bool shellStood = false;
        RouterConfig config;
        config.initialLocation = start;
        config.rootParent = &host;
        config.routes = {
            Route{.path = "/login", .builder = makePage},
            ShellRoute{
                .builder = [](QWidget* navigator, const RouterState&) { return new TestShell(navigator); },
                .routes = {Route{.path = "/home",
                                 .builder = [&](const RouterState& state) -> QWidget* {
                                     shellStood = host.findChild<TestShell*>() != nullptr;
                                     return makePage(state);
                                 }}}},
        };
        Router router(std::move(config));
        QCOMPARE(router.widget()->parentWidget(), &host);
        router.go("/home");
        QVERIFY(shellStood);
        QCOMPARE(router.currentPage()->window(), &host);
    }

    // A go ends every pending push without a value. Going back to the location under the pushes
    // keeps its page rather than building it again.
    void goRemovesPushedPagesWithoutResult() {
        start();
        router->go("/items");
        QPointer<QWidget> base = router->currentPage();
        auto first = watch(router->push("/items/1"));
        QPointer<QWidget> firstPage = router->currentPage();
        auto second = watch(router->push("/other"));
        QPointer<QWidget> secondPage = router->currentPage();

        router->go("/items");
        QVERIFY(first->done && !first->value);
        QVERIFY(second->done && !second->value);
        QCOMPARE(router->currentPage(), base.data()); // same location: the page stays
        QVERIFY(!router->canPop());
        QTRY_VERIFY(firstPage.isNull() && secondPage.isNull());
        QVERIFY(base);
    }

    // Four moves: push /items/1, push /other, pop to /items/1, pop to /home. The pop with nothing
    // to pop only logs a warning, stays at /home and adds no move.
    void canPopFollowsStack() {
        start();
        QSignalSpy moves(router.get(), &Router::locationChanged);
        QVERIFY(!router->canPop());
        router->push("/items/1");
        QVERIFY(router->canPop());
        router->push("/other");
        QVERIFY(router->canPop());
        router->pop();
        router->pop();
        QVERIFY(!router->canPop());

        QTest::ignoreMessage(QtWarningMsg, "Router: nothing to pop at /home");
        router->pop();
        QCOMPARE(router->currentLocation(), "/home");
        QCOMPARE(moves.count(), 4);
        QCOMPARE(moves.at(1).at(0).toString(), "/other");
        QCOMPARE(moves.at(3).at(0).toString(), "/home");
    }

    void pushReplacementReplacesTopPage_data() {
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("rootPages");
        QTest::newRow("by a shell page") << "/items/2" << 1;
        QTest::newRow("by a top-level page") << "/other" << 2;
    }

    // The replaced page's push ends without a value, and the replacement's push gets the later
    // pop's result. A top-level replacement leaves the shell told /items, while a shell
    // replacement tells the shell its own location.
    void pushReplacementReplacesTopPage() {
        QFETCH(QString, replacement);
        QFETCH(int, rootPages);
        start();
        router->go("/items");
        auto first = watch(router->push("/items/1"));
        QPointer<QWidget> firstPage = router->currentPage();

        auto second = watch(router->pushReplacement(replacement));
        QVERIFY(first->done && !first->value);
        QCOMPARE(router->currentLocation(), replacement);
        QCOMPARE(rootCount(), rootPages);
        QCOMPARE(shell()->lastTold(), rootPages == 1 ? replacement : QString("/items"));
        QTRY_VERIFY(firstPage.isNull());

        router->pop(QVariant(3));
        QCOMPARE(second->value, std::optional(QVariant(3)));
        QCOMPARE(router->currentLocation(), "/items");
        QVERIFY(!router->canPop());
    }

    void navigatesFromPageOwnButton_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("landed");
        QTest::addColumn<QVariant>("result");
        QTest::newRow("pop") << "back"
                             << "/items" << QVariant("from button");
        QTest::newRow("go") << "elsewhere"
                            << "/other" << QVariant();
    }

    // A page's own button can pop or go. The page survives its click, since it is deleted later,
    // which keeps the click handler's own widget alive while it runs.
    void navigatesFromPageOwnButton() {
        QFETCH(QString, button);
        QFETCH(QString, landed);
        QFETCH(QVariant, result);
        start();
        router->go("/items");
        auto outcome = watch(router->push("/items/9"));
        QPointer<QWidget> page = router->currentPage();

        page->findChild<QPushButton*>(button)->click();
        QVERIFY(page);
        QCOMPARE(router->currentLocation(), landed);
        QVERIFY(outcome->done);
        QCOMPARE(outcome->value.has_value(), result.isValid());
        if (result.isValid())
            QCOMPARE(*outcome->value, result);
        QTRY_VERIFY(page.isNull());
    }

    // Each way of leaving runs twice: once answered "keep" and once "leave".
    void leaveGuardAsksBeforeTheUserLeaves_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("leave");
        for (const char* how : {"go", "back", "close"}) {
            QTest::newRow(QByteArray(how).append(" kept").constData()) << how << false;
            QTest::newRow(QByteArray(how).append(" left").constData()) << how << true;
        }
    }
    void leaveGuardAsksBeforeTheUserLeaves() {
        QFETCH(QString, how);
        QFETCH(bool, leave);
        start();
        router->widget()->show();
        router->go("/items");
        watch(router->push("/items/7"));
        guard(router->currentPage());
        // A page below the top one asks too when a go removes it.
        guard(shell()->findChild<QStackedWidget*>("shellNavigator")->widget(0));

        if (how == "go")
            router->go("/other");
        else if (how == "back")
            router->back();
        else
            QVERIFY(!router->widget()->close());
        QCOMPARE(asked, 1);
        QCOMPARE(router->currentLocation(), QString("/items/7"));
        // Asked again while the first question is open: nothing more happens.
        router->go("/other");
        router->back();
        QCOMPARE(asked, 1);

        emit answers.changed(leave ? 1 : 0);
        if (!leave) {
            QTest::qWait(20);
            QCOMPARE(router->currentLocation(), QString("/items/7"));
            QVERIFY(router->widget()->isVisible());
            QCOMPARE(asked, 1);
            return;
        }
        // A go removes the page below too, so its guard asks next. A back removes only the top
        // page, so one question is enough. A close asks both pages.
        if (how == "go") {
            // The page below asks next; its answer completes the leave.
            QTRY_COMPARE(asked, 2);
            emit answers.changed(1);
            QTRY_COMPARE(router->currentLocation(), QString("/other"));
        } else if (how == "back") {
            QTRY_COMPARE(router->currentLocation(), QString("/items"));
            QCOMPARE(asked, 1);
        } else {
            QTRY_COMPARE(asked, 2);
            emit answers.changed(1);
            QTRY_VERIFY(!router->widget()->isVisible());
        }
    }

    void leavingWithoutWorkOrByTheProgramAsksNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("holds");
        QTest::addColumn<QString>("location");
        QTest::newRow("go without work") << "go" << false << "/other";
        QTest::newRow("back without work") << "back" << false << "/items";
        QTest::newRow("pop") << "pop" << true << "/items";
        QTest::newRow("redirect") << "redirect" << true << "/login";
        QTest::newRow("push over it") << "push" << true << "/items/8";
    }
    // Guards ask only when their page holds work and the user leaves; pop, a redirect from a
    // refresh and a push over the page leave or cover it without asking, even with work.
    void leavingWithoutWorkOrByTheProgramAsksNothing() {
        QFETCH(QString, how);
        QFETCH(bool, holds);
        QFETCH(QString, location);
        start();
        router->go("/items");
        watch(router->push("/items/7"));
        guard(router->currentPage());
        holdsWork = holds;
        if (how == "go") {
            router->go("/other");
        } else if (how == "back") {
            router->back();
        } else if (how == "pop") {
            router->pop();
        } else if (how == "push") {
            watch(router->push("/items/8"));
        } else {
            signedIn = false;
            emit notifier.changed(1);
        }
        QCOMPARE(router->currentLocation(), location);
        QCOMPARE(asked, 0);
    }

    // A page's typed text is watched without any registration: leaving it changed asks, and "keep" keeps
    // the page with its text; text typed and erased, or filled in by the program, asks nothing.
    void changedTextAsksBeforeLeaving_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("asks");
        for (const char* how : {"arrow", "back key", "go", "close"}) {
            QTest::addRow("%s, typed", how) << how << "typed" << true;
            QTest::addRow("%s, typed and erased", how) << how << "erased" << false;
            QTest::addRow("%s, set by the program", how) << how << "program" << false;
            QTest::addRow("%s, untouched", how) << how << "none" << false;
        }
        QTest::newRow("go, a page below typed") << "go"
                                                << "below" << true;
    }
    void changedTextAsksBeforeLeaving() {
        QFETCH(QString, how);
        QFETCH(QString, edit);
        QFETCH(bool, asks);
        QWidget window;
        startOnAPushedPage(window);
        QPointer<QWidget> top = router->currentPage();
        QLineEdit* field = input(top);
        if (edit == "typed") {
            QTest::keyClicks(field, "Ada");
        } else if (edit == "erased") {
            QTest::keyClicks(field, "Ada");
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(field, Qt::Key_Backspace);
        } else if (edit == "program") {
            // The End key that follows moves the cursor without changing the text, so a key press
            // alone does not count as typing.
            field->setText("Filled in");
            QTest::keyClick(field, Qt::Key_End);
        } else if (edit == "below") {
            QWidget* below = shell()->findChild<QStackedWidget*>("shellNavigator")->widget(0);
            // Setting the text by program is not counted; only the typed "x" makes the page below
            // changed, and only a go removes that page.
            input(below)->setText("");
            QTest::keyClicks(input(below), "x");
        }
        const QString typed = field->text();

        leave(how, window);
        QTest::qWait(20);
        if (!asks) {
            QCOMPARE(askedAboutChanges, 0);
            if (how == "close")
                QVERIFY(!window.isVisible());
            else
                QTRY_VERIFY(top.isNull());
            return;
        }
        // Answering 0 keeps the page with its text and the window open; leaving again asks again,
        // and answering 1 lets it go.
        QCOMPARE(askedAboutChanges, 1);
        emit answers.changed(0);
        QTest::qWait(20);
        QVERIFY(top);
        QCOMPARE(router->currentPage(), top.data());
        QCOMPARE(field->text(), typed);
        QVERIFY(window.isVisible());

        leave(how, window);
        QTRY_COMPARE(askedAboutChanges, 2);
        emit answers.changed(1);
        if (how == "close")
            QTRY_VERIFY(!window.isVisible());
        else
            QTRY_VERIFY(top.isNull());
    }

    // What a page marks as no work, what it stored, and what a guard of its own answers for ask nothing
    // of the change check; a value of the page's own counts as an input.
    void changeCheckLeavesSomeInputsAlone_data() {
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<int>("changeQuestions");
        QTest::addColumn<int>("ownQuestions");
        QTest::newRow("ignored field") << "ignored" << 0 << 0;
        QTest::newRow("accepted after typing") << "accepted" << 0 << 0;
        QTest::newRow("typed again after accepting") << "accepted, typed again" << 1 << 0;
        QTest::newRow("own guard of the field") << "own guard" << 0 << 1;
        QTest::newRow("own guard of the page") << "page guard" << 0 << 1;
        QTest::newRow("own value changed") << "own value" << 1 << 0;
    }
    // An ignored field is never checked. Accepting makes the current text the baseline, so only
    // text typed after that counts. A guard of the field or the page asks instead of the change
    // check. A page value from setInputValue counts as an input.
    void changeCheckLeavesSomeInputsAlone() {
        QFETCH(QString, setUp);
        QFETCH(int, changeQuestions);
        QFETCH(int, ownQuestions);
        QWidget window;
        startOnAPushedPage(window);
        QWidget* page = router->currentPage();
        QLineEdit* field = input(page);
        QString chips;
        if (setUp == "ignored")
            ignoreChanges(field);
        else if (setUp == "own guard")
            guard(page);
        else if (setUp == "page guard")
            setLeaveGuard(page, {.holdsWork = [] { return true; },
                                 .ask = [this]() -> QCoro::Task<bool> {
                                     ++asked;
                                     co_return co_await qCoro(&answers, &Notifier::changed) != 0;
                                 }});
        else if (setUp == "own value")
            setInputValue(page, [&chips] { return chips; });
        QTest::keyClicks(field, "Ada");
        if (setUp.startsWith("accepted"))
            acceptChanges(field);
        if (setUp == "accepted, typed again")
            QTest::keyClicks(field, "!");
        // The field is typed and then erased back to empty, so only the page's own value, which
        // becomes "Ada", differs from what it was.
        if (setUp == "own value") {
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClick(field, Qt::Key_Backspace);
            chips = "Ada";
        }
        router->go("/other");
        QTest::qWait(20);
        QCOMPARE(askedAboutChanges, changeQuestions);
        QCOMPARE(asked, ownQuestions);
        // The go waits only while a question is open, so an answer is sent only when one was
        // asked.
        if (changeQuestions + ownQuestions > 0)
            emit answers.changed(1);
        QTRY_COMPARE(router->currentLocation(), QString("/other"));
    }

    // The back key presses the top page's shown back arrow while the focus is among the router's pages,
    // never from outside them (an overlay over the window) nor with the arrow hidden; Backspace is the
    // fields'.
    void backKeyPressesTheShownBackArrow_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("goesBack");
        QTest::newRow("in a field") << "field" << true;
        QTest::newRow("in the shell") << "shell" << true;
        QTest::newRow("outside the pages") << "outside" << false;
        QTest::newRow("arrow hidden") << "hidden" << false;
        QTest::newRow("backspace") << "backspace" << false;
    }
    // Alt+Left goes back from the page's field or from the shell's field. It does nothing from the
    // overlay button, which is in the window but outside the router's widgets, or when the arrow
    // is hidden; Backspace is left to the field.
    void backKeyPressesTheShownBackArrow() {
        QFETCH(QString, where);
        QFETCH(bool, goesBack);
        QWidget window;
        auto* outside = new QPushButton("Overlay", &window);
        startOnAPushedPage(window);
        QWidget* page = router->currentPage();
        QWidget* focus = input(page);
        if (where == "shell")
            focus = shell()->field;
        else if (where == "outside")
            focus = outside;
        else if (where == "hidden")
            page->findChild<QPushButton*>("arrow")->hide();
        focus->setFocus();
        // Focus moves through the event loop, so the test waits until it lands before sending the
        // key.
        QTRY_COMPARE(QApplication::focusWidget(), focus);
        if (where == "backspace")
            QTest::keyClick(focus, Qt::Key_Backspace);
        else
            QTest::keyClick(focus, Qt::Key_Left, Qt::AltModifier);
        QTest::qWait(20);
        QCOMPARE(router->currentLocation(), goesBack ? QString("/items") : QString("/items/7"));
    }

    // of() finds the router from any widget in the router's window, including an overlay outside
    // the router's widget; a widget in another window and nullptr give null.
    void ofFindsRouterInItsWindow() {
        start();
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(router->widget());
        auto* overlay = new QWidget(&window);
        QWidget stranger;

        QCOMPARE(Router::of(input(router->currentPage())), router.get());
        QCOMPARE(Router::of(overlay), router.get());
        QCOMPARE(Router::of(&stranger), nullptr);
        QCOMPARE(Router::of(nullptr), nullptr);
    }

    // Deleting the root widget ends the pending push without a value. Later go and refresh calls
    // change nothing, and the router reports no page and nothing to pop.
    void pendingPushEndsWhenRootWidgetIsDestroyed() {
        start();
        auto outcome = watch(router->push("/other"));
        delete router->widget();
        QVERIFY(outcome->done && !outcome->value);
        router->go("/items");
        router->refresh();
        QVERIFY(!router->canPop());
        QCOMPARE(router->currentPage(), nullptr);
    }
};

// Needs a full QApplication because these tests build and show widgets and send them keys.
QTEST_MAIN(TestRouter)
#include "test_router.moc"
