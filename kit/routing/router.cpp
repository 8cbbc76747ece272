/*
 * Keeps a stack of pages on a root stacked widget; each item is a single page or a shell widget
 * whose own stacked navigator holds that shell's pages. Locations are resolved by matching routes
 * in order and following redirects. go() replaces the stack, push() adds a page whose result a
 * coroutine awaits, and pop() removes the top, each finishing in settle(), which tells shells
 * their location, emits locationChanged and resumes pushes that have completed. Before go(),
 * maybePop() or closing the window removes pages, the leave guards that hold work ask the user in
 * turn, and only one such question runs at a time. A shortcut for the platform's Back keys clicks
 * the current page's marked back button.
 */
#include "router.h"

#include "path_pattern.h"

#include <async/async.h>

#include <QAbstractButton>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QShortcut>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kit::routing {

namespace {

// Set by setBackButton() and looked for by pressBackButton().
constexpr char kBackButtonProperty[] = "kitBackButton";

// The pending result of one pushed page.
struct PushCompletion {
    bool done = false;
    std::optional<QVariant> result;
    std::coroutine_handle<> waiter;

    // Only the first completion counts, so a page dropped twice cannot overwrite its result. The
    // waiter is taken out before it is resumed, so it is resumed at most once.
    void complete(std::optional<QVariant> value) {
        if (done)
            return;
        done = true;
        result = std::move(value);
        if (waiter)
            std::exchange(waiter, {}).resume();
    }
};

// When the push is already done, await_ready() skips suspension. The result is moved out, so it
// can be read only once.
class PushAwaiter {
public:
    explicit PushAwaiter(std::shared_ptr<PushCompletion> completion)
        : m_completion(std::move(completion)) {}
    bool await_ready() const noexcept { return m_completion->done; }
    void await_suspend(std::coroutine_handle<> waiter) noexcept { m_completion->waiter = waiter; }
    std::optional<QVariant> await_resume() { return std::move(m_completion->result); }

private:
    std::shared_ptr<PushCompletion> m_completion;
};

// The shared completion keeps the result alive after the page and the router are gone.
QCoro::Task<std::optional<QVariant>> awaitPush(std::shared_ptr<PushCompletion> completion) {
    co_return co_await PushAwaiter(std::move(completion));
}

// Carries its router so Router::of() can find it from any widget inside; the QPointer makes a
// deleted router read as null.
class RootNavigator : public QStackedWidget {
    Q_OBJECT
public:
    RootNavigator(Router* router, QWidget* parent)
        : QStackedWidget(parent)
        , m_router(router) {
        setObjectName(QStringLiteral("rootNavigator"));
    }
    Router* router() const { return m_router; }

    // Run when the navigator may have moved into another window.
    std::function<void()> onPlaced;

protected:
    bool event(QEvent* event) override {
        // onPlaced runs after the base class has handled the event, so window() already reflects
        // the new parent.
        const bool placed = event->type() == QEvent::ParentChange || event->type() == QEvent::Show;
        const bool handled = QStackedWidget::event(event);
        if (placed && onPlaced)
            onPlaced();
        return handled;
    }

private:
    QPointer<Router> m_router;
};

// Used when there is no error builder or it returns null. Plain text format keeps the error, which
// may contain a location, from being read as rich text.
QWidget* defaultErrorPage(const RouterState& state) {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(state.error);
    text->setObjectName(QStringLiteral("routerErrorText"));
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    layout->addWidget(text);
    return page;
}

// Asks each guard that still holds work, one after the other; false at the first that keeps its page.
QCoro::Task<bool> askAll(QList<QPointer<QObject>> guards) {
    // Work is checked again right before each question, since an earlier answer may have changed
    // it; guards after the first refusal are not asked.
    for (const QPointer<QObject>& guard : guards)
        if (detail::guardHoldsWork(guard) && !co_await detail::askGuard(guard))
            co_return false;
    co_return true;
}

// The widget is taken off the navigator first so it is no longer current; deleteLater() defers
// deletion to the event loop, so a widget whose own signal led here is not deleted under it.
void retire(QStackedWidget* navigator, QWidget* widget) {
    if (!widget)
        return;
    if (navigator)
        navigator->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

} // namespace

void setBackButton(QAbstractButton* button) {
    if (button)
        button->setProperty(kBackButtonProperty, true);
}

struct Router::Private {
    // Shell routes are flattened in config order, so match() tries every route in the order the
    // config lists them.
    struct FlatRoute {
        Route route;
        int shell = -1; // index into `shells`, -1 at top level
    };
    struct Resolved {
        RouterState state;
        int route = -1; // -1: the error page
    };
    struct Page {
        RouterState state;
        int route = -1;
        QPointer<QWidget> widget;
        std::shared_ptr<PushCompletion> completion; // only for pushed pages
    };
    // One item of the root navigator: a single page, or a shell with its pages.
    struct Entry {
        // -1 marks a single top-level page without a navigator; pages then has exactly one
        // element.
        int shell = -1;
        QPointer<ShellWidget> shellWidget;
        QPointer<QStackedWidget> navigator;
        std::vector<Page> pages;
        // The matchedLocation last passed to the shell's setLocation(), so settle() tells a shell
        // only about changes.
        QString toldLocation;

        QWidget* widget() const {
            return shell >= 0 ? static_cast<QWidget*>(shellWidget.data()) : pages.front().widget.data();
        }
    };
    using Completions = std::vector<std::pair<std::shared_ptr<PushCompletion>, std::optional<QVariant>>>;

    Router* q = nullptr;
    std::vector<FlatRoute> routes;
    std::vector<ShellBuilder> shells;
    Redirect redirect;
    PageBuilder errorBuilder;
    std::function<QCoro::Task<bool>(QWidget*)> askToDropChanges;
    int redirectLimit = 5;
    QPointer<RootNavigator> root;
    std::vector<Entry> entries;
    QString emittedLocation;
    QPointer<QWidget> watchedWindow;
    // A leave guard is asking the user; other leaves that need one are dropped meanwhile.
    bool asking = false;
    // The window closes after its pages let it.
    bool closing = false;

    // Moves the close filter to the root's current window; it is called at construction and
    // whenever the root is re-parented or shown.
    void watchWindow() {
        QWidget* window = root ? root->window() : nullptr;
        if (window == watchedWindow)
            return;
        if (watchedWindow)
            watchedWindow->removeEventFilter(q);
        watchedWindow = window;
        if (window)
            window->installEventFilter(q);
    }

    // The pages in the stack, the top-most first.
    std::vector<QPointer<QWidget>> allPages() const {
        std::vector<QPointer<QWidget>> pages;
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry)
            for (auto page = entry->pages.rbegin(); page != entry->pages.rend(); ++page)
                pages.push_back(page->widget);
        return pages;
    }

    // The entry that goTo(resolved) keeps (-1 for none) and, for a shell's, whether its bottom page
    // stays.
    std::pair<int, bool> keptBy(const Resolved& resolved) const {
        const int shell = shellOf(resolved.route);
        if (shell >= 0) {
            for (int i = 0; i < int(entries.size()); ++i)
                if (entries[i].shell == shell)
                    return {i, !entries[i].pages.empty() && showsSame(entries[i].pages.front(), resolved)};
            return {-1, false};
        }
        if (!entries.empty() && entries.front().shell < 0 &&
            showsSame(entries.front().pages.front(), resolved))
            return {0, true};
        return {-1, false};
    }

    // The pages that goTo(resolved) removes, the top-most first.
    std::vector<QPointer<QWidget>> removedBy(const Resolved& resolved) const {
        const auto [kept, keepBase] = keptBy(resolved);
        std::vector<QPointer<QWidget>> removed;
        for (int i = int(entries.size()) - 1; i >= 0; --i) {
            const std::vector<Page>& pages = entries[i].pages;
            for (int k = int(pages.size()) - 1; k >= 0; --k)
                if (i != kept || (k > 0 && entries[i].shell >= 0) || !keepBase)
                    removed.push_back(pages[k].widget);
        }
        return removed;
    }

    // Order follows the given pages, top-most first, so the top page's guards ask first.
    static QList<QPointer<QObject>> guardsHoldingWork(const std::vector<QPointer<QWidget>>& pages) {
        QList<QPointer<QObject>> guards;
        for (const QPointer<QWidget>& page : pages)
            for (const QPointer<QObject>& guard : detail::leaveGuardsIn(page))
                if (detail::guardHoldsWork(guard))
                    guards.append(guard);
        return guards;
    }

    int shellOf(int route) const { return route >= 0 ? routes[route].shell : -1; }

    static Resolved failure(const QString& location, const QString& error) {
        Resolved resolved{RouterState::forLocation(location)};
        resolved.state.error = error;
        return resolved;
    }

    // The first matching route wins; no match gives route -1 with a "Page not found" error.
    Resolved match(const QString& location) const {
        Resolved resolved{RouterState::forLocation(location)};
        for (int i = 0; i < int(routes.size()); ++i) {
            if (auto parameters = matchPath(routes[i].route.path, resolved.state.matchedLocation)) {
                resolved.route = i;
                resolved.state.fullPath = routes[i].route.path;
                resolved.state.pathParameters = std::move(*parameters);
                return resolved;
            }
        }
        resolved.state.error = QStringLiteral("Page not found: %1").arg(location);
        return resolved;
    }

    // The global redirect runs first; a route's own redirect runs only when the global one answers
    // nothing or the same location. A redirect to the current location ends the chain.
    Resolved resolve(const QString& location) const {
        QStringList chain{location};
        Resolved current = match(location);
        for (;;) {
            const QString& here = current.state.location;
            std::optional<QString> next;
            if (redirect)
                next = redirect(current.state);
            if ((!next || *next == here) && current.route >= 0 && routes[current.route].route.redirect)
                next = routes[current.route].route.redirect(current.state);
            if (!next || *next == here)
                break;
            chain << *next;
            // The chain starts with the location itself, so with a limit of 5 the sixth redirect
            // in a row fails, and the failure is reported against the first location.
            if (chain.size() - 1 > redirectLimit)
                return failure(location, QStringLiteral("Too many redirects: %1").arg(chain.join(u" -> ")));
            current = match(*next);
        }
        // A redirect-only route reached without a further redirect becomes an error page.
        if (current.route >= 0 && !routes[current.route].route.builder)
            return failure(current.state.location,
                           QStringLiteral("No page for %1").arg(current.state.location));
        return current;
    }

    // Falls back from the route's builder to the error builder, then to the default page, so it
    // always yields a widget. Every page gets a change guard, which guardPageChanges() skips when
    // askToDropChanges is empty.
    Page build(const Resolved& resolved) const {
        QWidget* widget = nullptr;
        if (resolved.route >= 0)
            widget = routes[resolved.route].route.builder(resolved.state);
        else if (errorBuilder)
            widget = errorBuilder(resolved.state);
        if (!widget) {
            RouterState state = resolved.state;
            if (state.error.isEmpty())
                state.error = QStringLiteral("No page for %1").arg(state.location);
            widget = defaultErrorPage(state);
        }
        widget->setProperty(kLocationProperty, resolved.state.location);
        if (widget->objectName().isEmpty())
            widget->setObjectName(resolved.state.location);
        detail::guardPageChanges(widget, askToDropChanges);
        return Page{resolved.state, resolved.route, widget, nullptr};
    }

    // An entry of the shell with its navigator, still without a page.
    Entry shellEntry(int shell, const RouterState& state) const {
        Entry entry;
        entry.shell = shell;
        auto* navigator = new QStackedWidget;
        navigator->setObjectName(QStringLiteral("shellNavigator"));
        entry.navigator = navigator;
        entry.shellWidget = shells[shell](navigator, state);
        if (!entry.shellWidget)
            throw std::logic_error("shell builder returned no widget");
        return entry;
    }

    // A page goes into its shell once the shell stands: a widget moved into another parent after it was
    // styled is styled again, with all its children.
    Entry makeEntry(Page page) const {
        const int shell = shellOf(page.route);
        Entry entry = shell >= 0 ? shellEntry(shell, page.state) : Entry{};
        // The page joins the navigator only after the shell exists.
        if (shell >= 0)
            entry.navigator->addWidget(page.widget);
        entry.pages.push_back(std::move(page));
        return entry;
    }

    // The entry of a location, built in place on the root navigator: a shell first, then its page in it.
    Entry makeEntryOnRoot(const Resolved& resolved) {
        const int shell = shellOf(resolved.route);
        if (shell < 0) {
            Entry entry = makeEntry(build(resolved));
            root->addWidget(entry.widget());
            return entry;
        }
        Entry entry = shellEntry(shell, resolved.state);
        root->addWidget(entry.shellWidget);
        try {
            entry.pages.push_back(build(resolved));
        } catch (...) {
            retire(root, entry.shellWidget);
            throw;
        }
        entry.navigator->addWidget(entry.pages.front().widget);
        return entry;
    }

    // Adds the entry's widget to the root, shows it, and makes the entry the top of the stack.
    void showOnRoot(Entry entry) {
        QWidget* widget = entry.widget();
        root->addWidget(widget);
        root->setCurrentWidget(widget);
        entries.push_back(std::move(entry));
    }

    // Where push() puts a page: on the shell's navigator when the shell is on top and the page belongs
    // to it, otherwise on the root navigator.
    void place(Page page) {
        const int shell = shellOf(page.route);
        if (shell >= 0 && !entries.empty() && entries.back().shell == shell) {
            Entry& top = entries.back();
            top.navigator->addWidget(page.widget);
            top.navigator->setCurrentWidget(page.widget);
            top.pages.push_back(std::move(page));
            return;
        }
        showOnRoot(makeEntry(std::move(page)));
    }

    // The completion is only collected here; settle() resumes it once the stack is consistent
    // again.
    static void drop(Page& page, QStackedWidget* navigator, Completions& done,
                     std::optional<QVariant> result = std::nullopt) {
        retire(navigator, page.widget);
        if (page.completion)
            done.emplace_back(page.completion, std::move(result));
    }

    // Retiring the shell widget takes every page inside it along; each pushed page of the entry
    // completes with the same result.
    void drop(Entry& entry, Completions& done, std::optional<QVariant> result = std::nullopt) {
        if (entry.shell < 0) {
            drop(entry.pages.front(), root, done, std::move(result));
            return;
        }
        retire(root, entry.shellWidget);
        for (Page& page : entry.pages)
            if (page.completion)
                done.emplace_back(page.completion, result);
    }

    // The error counts too, so a refresh that now fails differently is rebuilt.
    static bool showsSame(const Page& page, const Resolved& resolved) {
        return page.route == resolved.route && page.state.location == resolved.state.location &&
               page.state.error == resolved.state.error;
    }

    // Takes the kept entry out (or builds a new one), trims it to its base or rebuilds its base,
    // then makes it the only entry and drops all the others.
    void goTo(const Resolved& resolved) {
        Completions done;
        const int shell = shellOf(resolved.route);
        const auto [keptIndex, keepBase] = keptBy(resolved);
        std::optional<Entry> kept;
        if (keptIndex >= 0) {
            kept = std::move(entries[keptIndex]);
            entries.erase(entries.begin() + keptIndex);
        }

        if (!kept) {
            kept = makeEntryOnRoot(resolved);
        } else if (shell >= 0) {
            std::vector<Page>& pages = kept->pages;
            // old takes every page above the base, or all of them when the base does not stay;
            // resize() then removes their moved-from slots.
            std::vector<Page> old(std::make_move_iterator(pages.begin() + (keepBase ? 1 : 0)),
                                  std::make_move_iterator(pages.end()));
            pages.resize(keepBase ? 1 : 0);
            if (!keepBase) {
                pages.push_back(build(resolved));
                kept->navigator->addWidget(pages.front().widget);
            }
            kept->navigator->setCurrentWidget(pages.front().widget);
            for (Page& page : old)
                drop(page, kept->navigator, done);
        }

        std::vector<Entry> old = std::move(entries);
        entries.clear();
        // The index check avoids adding a widget that is already on the root.
        if (root->indexOf(kept->widget()) < 0)
            root->addWidget(kept->widget());
        root->setCurrentWidget(kept->widget());
        entries.push_back(std::move(*kept));
        // The other entries are dropped only after the kept one is current, so the root never
        // shows a retired widget.
        for (Entry& entry : old)
            drop(entry, done);
        settle(std::move(done));
    }

    // Tells shells and listeners what is on top now, then completes the removed pages' pushes. Reads
    // the live stack each time, as any of these calls may navigate again.
    void settle(Completions done) {
        // setLocation() may navigate again, so each round searches the live entries from the start
        // and ends when every shell has been told the matchedLocation of its top page.
        // toldLocation is updated before the call, so no shell is told the same location twice.
        for (;;) {
            auto it = std::find_if(entries.begin(), entries.end(), [](const Entry& e) {
                return e.shell >= 0 && e.pages.back().state.matchedLocation != e.toldLocation;
            });
            if (it == entries.end())
                break;
            it->toldLocation = it->pages.back().state.matchedLocation;
            const QPointer<ShellWidget> shell = it->shellWidget;
            const QString location = it->toldLocation;
            if (shell)
                shell->setLocation(location);
        }
        // locationChanged is emitted only when the top location differs from the last one emitted.
        if (!entries.empty()) {
            const QString location = entries.back().pages.back().state.location;
            if (location != emittedLocation) {
                emittedLocation = location;
                Q_EMIT q->locationChanged(location);
            }
        }
        // Completions come last, so the code awaiting a push sees the final stack.
        for (auto& [completion, result] : done)
            completion->complete(std::move(result));
    }

    // Empties the stack without deleting any widget; each pending push completes with nothing.
    Completions takeAll() {
        Completions done;
        for (const Entry& entry : entries)
            for (const Page& page : entry.pages)
                if (page.completion)
                    done.emplace_back(page.completion, std::nullopt);
        entries.clear();
        return done;
    }
};

// Flattens shell routes into d->routes with their shell index, in config order.
Router::Router(RouterConfig config, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>()) {
    d->q = this;
    d->redirect = std::move(config.redirect);
    d->errorBuilder = std::move(config.errorBuilder);
    d->redirectLimit = config.redirectLimit;
    d->askToDropChanges = std::move(config.askToDropChanges);
    for (RouteEntry& entry : config.routes) {
        if (auto* route = std::get_if<Route>(&entry)) {
            d->routes.push_back({std::move(*route), -1});
            continue;
        }
        auto& shell = std::get<ShellRoute>(entry);
        const int index = int(d->shells.size());
        d->shells.push_back(std::move(shell.builder));
        for (Route& route : shell.routes)
            d->routes.push_back({std::move(route), index});
    }
    // Throws std::invalid_argument for a route that has neither a builder nor a redirect.
    for (const auto& flat : d->routes)
        if (!flat.route.builder && !flat.route.redirect)
            throw std::invalid_argument("route " + flat.route.path.toStdString() +
                                        " has no builder and no redirect");

    d->root = new RootNavigator(this, config.rootParent);
    d->root->onPlaced = [this] { d->watchWindow(); };
    // Plain Backspace, the Back key of some platforms, stays with the fields.
    QList<QKeySequence> backKeys = QKeySequence::keyBindings(QKeySequence::Back);
    backKeys.removeAll(QKeySequence(Qt::Key_Backspace));
    auto* backKey = new QShortcut(d->root);
    backKey->setKeys(backKeys);
    // The shortcut fires only while focus lies within the root navigator.
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, [this] { pressBackButton(); });
    d->watchWindow();
    // When the root is destroyed by its parent, pending pushes complete with nothing.
    connect(d->root, &QObject::destroyed, this, [this] {
        for (auto& [completion, result] : d->takeAll())
            completion->complete(std::move(result));
    });
    // The initial location is shown at once, so a page exists as soon as the constructor returns.
    d->goTo(d->resolve(config.initialLocation));
}

Router::~Router() {
    Private::Completions done = d->takeAll();
    if (d->root) {
        // Disconnecting first keeps the destroyed handler from running inside the destructor;
        // completions are resumed only after the widgets are gone.
        disconnect(d->root, nullptr, this, nullptr);
        delete d->root;
    }
    for (auto& [completion, result] : done)
        completion->complete(std::move(result));
}

// Walks up to a RootNavigator; failing that, takes the first router found anywhere in the widget's
// window.
Router* Router::of(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (auto* root = qobject_cast<const RootNavigator*>(w))
            return root->router();
    if (!widget)
        return nullptr;
    // In-window overlays sit beside the root navigator rather than below it.
    for (auto* root : widget->window()->findChildren<RootNavigator*>())
        if (root->router())
            return root->router();
    return nullptr;
}

QWidget* Router::widget() const {
    return d->root;
}

// Without guards holding work the change happens at once. While another question is open, this
// call is dropped.
void Router::go(const QString& location) {
    if (!d->root)
        return;
    const Private::Resolved resolved = d->resolve(location);
    const QList<QPointer<QObject>> guards = Private::guardsHoldingWork(d->removedBy(resolved));
    if (guards.isEmpty()) {
        d->goTo(resolved);
        return;
    }
    if (d->asking)
        return;
    d->asking = true;
    QPointer<Router> self(this);
    kit::async::runDetached(
        [self, location, guards]() -> QCoro::Task<void> {
            const bool leave = co_await askAll(guards);
            if (!self)
                co_return;
            self->d->asking = false;
            // Resolved again: the answer may have taken a while.
            if (leave && self->d->root)
                self->d->goTo(self->d->resolve(location));
        },
        QStringLiteral("Router: leaving for ") + location);
}

// With no root the push completes at once with nothing; settle({}) tells shells and listeners
// about the new top.
QCoro::Task<std::optional<QVariant>> Router::push(const QString& location) {
    auto completion = std::make_shared<PushCompletion>();
    if (!d->root) {
        completion->done = true;
        return awaitPush(std::move(completion));
    }
    Private::Page page = d->build(d->resolve(location));
    page.completion = completion;
    d->place(std::move(page));
    d->settle({});
    return awaitPush(std::move(completion));
}

// Replaces the top page without asking guards, in one of three ways, depending on where the new
// page belongs.
QCoro::Task<std::optional<QVariant>> Router::pushReplacement(const QString& location) {
    auto completion = std::make_shared<PushCompletion>();
    if (!d->root || d->entries.empty()) {
        completion->done = true;
        return awaitPush(std::move(completion));
    }
    Private::Page page = d->build(d->resolve(location));
    page.completion = completion;
    Private::Completions done;
    Private::Entry& top = d->entries.back();
    // Same shell on top: the new page takes the old one's slot in that shell's navigator.
    if (top.shell >= 0 && top.shell == d->shellOf(page.route)) {
        Private::Page old = std::exchange(top.pages.back(), std::move(page));
        top.navigator->addWidget(top.pages.back().widget);
        top.navigator->setCurrentWidget(top.pages.back().widget);
        Private::drop(old, top.navigator, done);
    } else if (top.pages.size() > 1) {
        Private::Page old = std::move(top.pages.back());
        top.pages.pop_back();
        // The navigator is copied before place(), which may grow entries and invalidate the top
        // reference.
        QPointer<QStackedWidget> navigator = top.navigator;
        navigator->setCurrentWidget(top.pages.back().widget);
        d->place(std::move(page));
        Private::drop(old, navigator, done);
    } else {
        Private::Entry old = std::move(top);
        d->entries.pop_back();
        d->place(std::move(page));
        d->drop(old, done);
    }
    d->settle(std::move(done));
    return awaitPush(std::move(completion));
}

// Pops without asking guards; the result goes to the popped page's push, or to every pushed page
// of a popped shell entry.
void Router::pop(std::optional<QVariant> result) {
    if (!d->root)
        return;
    if (!canPop()) {
        qWarning("Router: nothing to pop at %s", qUtf8Printable(currentLocation()));
        return;
    }
    Private::Completions done;
    Private::Entry& top = d->entries.back();
    if (top.pages.size() > 1) {
        Private::Page old = std::move(top.pages.back());
        top.pages.pop_back();
        top.navigator->setCurrentWidget(top.pages.back().widget);
        Private::drop(old, top.navigator, done, std::move(result));
    } else {
        Private::Entry old = std::move(top);
        d->entries.pop_back();
        // canPop() guarantees that another entry remains below.
        d->root->setCurrentWidget(d->entries.back().widget());
        d->drop(old, done, std::move(result));
    }
    d->settle(std::move(done));
}

// Asks only the top page's guards. After the answer it pops only when the same page is still on
// top and can be popped, and it returns false otherwise.
QCoro::Task<bool> Router::maybePop(std::optional<QVariant> result) {
    QPointer<Router> self(this);
    if (!d->root || !canPop() || d->asking)
        co_return false;
    const QPointer<QWidget> top = currentPage();
    const QList<QPointer<QObject>> guards = Private::guardsHoldingWork({top});
    if (!guards.isEmpty()) {
        d->asking = true;
        const bool leave = co_await askAll(guards);
        if (!self)
            co_return false;
        self->d->asking = false;
        if (!leave || !top || self->currentPage() != top || !self->canPop())
            co_return false;
    }
    self->pop(std::move(result));
    co_return true;
}

// Runs detached; the result of maybePop() is dropped.
void Router::back() {
    kit::async::runDetached(
        [self = QPointer<Router>(this)]() -> QCoro::Task<void> {
            if (self)
                co_await self->maybePop();
        },
        QStringLiteral("Router: back"));
}

bool Router::eventFilter(QObject* watched, QEvent* event) {
    // Only Close events of the watched window are handled, and not the close that this filter
    // sends itself.
    if (event->type() != QEvent::Close || watched != d->watchedWindow || d->closing)
        return QObject::eventFilter(watched, event);
    const std::vector<QPointer<QWidget>> pages = d->allPages();
    // The guards outside every page (those of open dialogs) ask first, the top-most first.
    QList<QPointer<QObject>> guards;
    const QList<QPointer<QObject>> all = detail::leaveGuardsIn(d->watchedWindow);
    // Guards outside every page are taken in reverse findChildren() order; the pages' guards
    // follow, top-most first.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        auto* owner = qobject_cast<QWidget*>((*it)->parent());
        const bool inPage = std::any_of(pages.begin(), pages.end(), [owner](const QPointer<QWidget>& page) {
            return page && owner && (page == owner || page->isAncestorOf(owner));
        });
        if (!inPage && detail::guardHoldsWork(*it))
            guards.append(*it);
    }
    guards += Private::guardsHoldingWork(pages);
    if (guards.isEmpty())
        return QObject::eventFilter(watched, event);
    // Ignoring the event keeps the window open until the answers come in.
    event->ignore();
    if (d->asking)
        return true;
    d->asking = true;
    QPointer<Router> self(this);
    kit::async::runDetached(
        [self, guards]() -> QCoro::Task<void> {
            const bool leave = co_await askAll(guards);
            if (!self)
                co_return;
            self->d->asking = false;
            const QPointer<QWidget> window = self->d->watchedWindow;
            if (!leave || !window)
                co_return;
            // closing is set around close() so the filter lets this close through; self is checked
            // again because closing may delete the router.
            self->d->closing = true;
            window->close();
            if (self)
                self->d->closing = false;
        },
        QStringLiteral("Router: closing the window"));
    return true;
}

void Router::pressBackButton() {
    QWidget* page = currentPage();
    if (!page)
        return;
    // Clicks the first marked button in findChildren() order that is visible within the page and
    // enabled.
    for (auto* button : page->findChildren<QAbstractButton*>())
        if (button->property(kBackButtonProperty).toBool() && button->isVisibleTo(page) &&
            button->isEnabled()) {
            button->click();
            return;
        }
}

bool Router::canPop() const {
    // False only for an empty stack or a single entry holding one page.
    return d->entries.size() > 1 || (!d->entries.empty() && d->entries.back().pages.size() > 1);
}

QString Router::currentLocation() const {
    return currentState().location;
}

RouterState Router::currentState() const {
    return d->entries.empty() ? RouterState{} : d->entries.back().pages.back().state;
}

QWidget* Router::currentPage() const {
    return d->entries.empty() ? nullptr : d->entries.back().pages.back().widget;
}

// Resolves the top location again, as redirects may now answer differently. It does nothing when
// the result shows the same page, and otherwise replaces the stack through goTo() without asking
// guards.
void Router::refresh() {
    if (!d->root || d->entries.empty())
        return;
    const Private::Page& top = d->entries.back().pages.back();
    Private::Resolved resolved = d->resolve(top.state.location);
    if (Private::showsSame(top, resolved))
        return;
    d->goTo(resolved);
}

} // namespace kit::routing

#include "router.moc"
