/*
 * Tests the kit::state provider container through Qt Test slots: each test declares its providers
 * as locals, reads or listens to them through a ProviderContainer, and checks caching,
 * invalidation, disposal, overrides and error handling. Asynchronous creations await Gate objects
 * from gate.h, so a test decides when and how each fetch settles, and opening a gate resumes the
 * awaiting creation right away. Fetches counts how often a creation ran and gives each run its own
 * gate, so gates[i] is the i-th fetch. nextTurn flushes posted events, which is when queued
 * auto-dispose checks run. Data-driven slots pair a _data table with a body that reads its row
 * through QFETCH or QTEST.
 */
#include "gate.h"

#include <state/state.h>

#include <QCoro/QCoroTimer>
#include <QTest>

#include <tuple>

using namespace kit::state;
using namespace std::chrono_literals;

namespace {

// Runs what was queued for the next event-loop turn (auto-dispose checks).
void nextTurn() {
    // Delivers only events already posted, synchronously, so queued work such as auto-dispose
    // checks runs here without a running event loop.
    QCoreApplication::sendPostedEvents();
}

namespace cycles {
// The extern declaration lets `second` name `first` before it is defined, so the two providers can
// watch each other and form a cycle.
extern const Provider<int> first;
const Provider<int> second{[](Ref& ref) { return ref.watch(first) + 1; }, {.name = "second"}};
const Provider<int> first{[](Ref& ref) { return ref.watch(second) + 1; }, {.name = "first"}};
// The lambda captures nothing and names the namespace-scope object directly, so the provider
// watches itself.
const Provider<int> self{[](Ref& ref) { return ref.watch(self) + 1; }, {.name = "self"}};
// The same extern trick builds a cycle that runs through a future provider; the test expects it to
// surface as an error inside the AsyncValue, not as a throwing read.
extern const FutureProvider<int> asyncFirst;
// valueOr(0) gives 0 while asyncFirst has no value yet.
const Provider<int> asyncSecond{[](Ref& ref) { return ref.watch(asyncFirst).valueOr(0); }};
const FutureProvider<int> asyncFirst{[](Ref& ref) -> QCoro::Task<int> { co_return ref.watch(asyncSecond); }};
} // namespace cycles

// Has equality and operator< but no qHash, so a family keyed by it can only rely on ordering.
struct OrderedKey {
    int id;
    QString kind;
    bool operator==(const OrderedKey&) const = default;
    bool operator<(const OrderedKey& other) const {
        // std::tie compares id first, then kind, so {1, "company"} < {2, "company"}.
        return std::tie(id, kind) < std::tie(other.id, other.kind);
    }
};

// Has equality and qHash but no operator<, so a family keyed by it must rely on hashing.
struct HashedKey {
    int id;
    QString kind;
    bool operator==(const HashedKey&) const = default;
    // Hashes the same fields that == compares, so equal keys land in the same bucket.
    friend size_t qHash(const HashedKey& key, size_t seed = 0) { return qHashMulti(seed, key.id, key.kind); }
};

// A notifier whose built state is whatever `start` holds; increments change it only until the next
// rebuild, and `builds` counts rebuilds.
class Counter : public Notifier<int> {
public:
    explicit Counter(const StateProvider<int>* start)
        : m_start(start) {}
    int build(Ref& ref) override {
        ++builds;
        // Watching `start` makes a change to it rebuild this notifier and discard earlier
        // increments.
        return ref.watch(*m_start);
    }
    // Reads the current state and sets it plus one; setState is what notifies dependents.
    void increment() { setState(state() + 1); }
    int builds = 0;

private:
    // Not owned; the StateProvider must outlive the notifier.
    const StateProvider<int>* m_start;
};

// Ignores `start` entirely; used as an override to show that overrideWith swaps the notifier
// class.
class FixedCounter : public Counter {
public:
    using Counter::Counter;
    // Always 100, whatever `start` holds.
    int build(Ref&) override { return 100; }
};

// Every build is one fetch on a new gate appended to the caller's deque, so fetches[i] belongs to
// the i-th build.
class TodoList : public AsyncNotifier<QStringList> {
public:
    explicit TodoList(std::deque<Gate<QStringList>>* fetches)
        : m_fetches(fetches) {}
    QCoro::Task<QStringList> build(Ref&) override { return m_fetches->emplace_back().wait(); }
    // Waits for the list, then appends.
    QCoro::Task<void> add(QString item) {
        // Holding a shared_ptr to itself keeps the notifier alive while the coroutine is suspended
        // on future(), even if the container lets go of it meanwhile.
        auto self = shared_from_this();
        // future() waits for the current build, so add() called before the first fetch settles
        // appends to the fetched list, not to nothing.
        QStringList items = co_await future();
        // The notifier may have been disposed while waiting; then the result is dropped instead of
        // set.
        if (!mounted())
            co_return;
        items << item;
        setState(AsyncValue<QStringList>::data(items));
    }

private:
    // Not owned; the deque belongs to the test and must outlive the notifier.
    std::deque<Gate<QStringList>>* m_fetches;
};

// Signal source the stream provider connects to; a non-empty `latest` is replayed to each new
// subscription.
class AuthEvents : public QObject {
    Q_OBJECT
public:
    QString latest;
Q_SIGNALS:
    void event(const QString& name);
    void failed(const QString& message);
};

// `a` and `equalToA` must be equal keys built differently, `b` a different key. Each fresh build
// returns the next count: read(a) builds 1, read(equalToA) reuses that state, read(b) builds 2;
// invalidating the family then rebuilds b as 3 and a as 4, in read order.
template <class K> void checkFamilyKeys(const K& a, const K& equalToA, const K& b) {
    int builds = 0;
    const ProviderFamily<int, K> family{[&](Ref&, const K&) { return ++builds; }};
    ProviderContainer container;
    // Equal keys must yield the very same provider object, checked by address.
    QCOMPARE(&family(a), &family(equalToA));
    QVERIFY(&family(a) != &family(b));
    QCOMPARE(container.read(family(a)), 1);
    QCOMPARE(container.read(family(equalToA)), 1);
    QCOMPARE(container.read(family(b)), 2);
    // Invalidating the family itself resets every member's value, not just one key.
    container.invalidate(family);
    QCOMPARE(container.read(family(b)), 3);
    QCOMPARE(container.read(family(a)), 4);
}

// How refreshRules provokes a refetch.
enum class Trigger { Invalidate, DependencyChange };
// How a fetch becomes outdated in staleResultsAreDropped.
enum class Stale { OldResultFirst, OldResultLast, Disposed, ContainerGone };

} // namespace

// Lets QTest::addColumn and QFETCH carry these enums.
Q_DECLARE_METATYPE(Trigger)
Q_DECLARE_METATYPE(Stale)

class TestState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives an AsyncValue and the flags and error text it must report.
    void asyncValueStates_data() {
        QTest::addColumn<AsyncValue<int>>("value");
        QTest::addColumn<bool>("loading");
        QTest::addColumn<bool>("hasValue");
        QTest::addColumn<bool>("hasError");
        QTest::addColumn<bool>("refreshing");
        QTest::addColumn<QString>("errorText");
        QTest::newRow("loading") << AsyncValue<int>::loading() << true << false << false << false << "";
        QTest::newRow("data") << AsyncValue<int>::data(3) << false << true << false << false << "";
        // A refreshing value counts as loading and as having a value at the same time.
        QTest::newRow("refreshing") << AsyncValue<int>::refreshing(3) << true << true << false << true << "";
        // The error text is taken from the exception's message.
        QTest::newRow("error") << AsyncValue<int>::fromError(std::runtime_error("offline")) << false << false
                               << true << false << "offline";
    }
    void asyncValueStates() {
        QFETCH(AsyncValue<int>, value);
        QFETCH(bool, hasValue);
        QFETCH(bool, hasError);
        QFETCH(QString, errorText);
        QTEST(value.isLoading(), "loading");
        QCOMPARE(value.hasValue(), hasValue);
        QCOMPARE(value.hasError(), hasError);
        QTEST(value.isRefreshing(), "refreshing");
        QCOMPARE(value.errorText(), errorText);
        // Falls back to -1 whenever there is no value, including during an error.
        QCOMPARE(value.valueOr(-1), hasValue ? 3 : -1);
        // value() without data rethrows the stored error if there is one, and throws logic_error
        // while plainly loading.
        if (hasValue)
            QCOMPARE(value.value(), 3);
        else if (hasError)
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, value.value());
        else
            QVERIFY_THROWS_EXCEPTION(std::logic_error, value.value());
    }

    void plainProviderRecomputesWhenAWatchedValueChanges() {
        int builds = 0;
        const StateProvider<int> base{[](Ref&) { return 1; }};
        // `builds` counts how often `doubled` is computed.
        const Provider<int> doubled{[&](Ref& ref) {
            ++builds;
            return ref.watch(base) * 2;
        }};
        // read() takes a one-off value without depending on `base`, so readOnce keeps returning 1
        // after `base` changes.
        const Provider<int> readOnce{[&](Ref& ref) { return ref.read(base); }};
        ProviderContainer container;
        QCOMPARE(container.read(doubled), 2);
        // The second read is served from the cached value: `builds` stays at 1.
        QCOMPARE(container.read(doubled), 2);
        QCOMPARE(container.read(readOnce), 1);
        QCOMPARE(builds, 1);

        // Marks `doubled` stale; with no listener, the recomputation waits for the next read.
        container.notifier(base)->set(5);
        QCOMPARE(builds, 1); // nobody watches `doubled`: it waits for the next read
        QCOMPARE(container.read(doubled), 10);
        QCOMPARE(builds, 2);
        QCOMPARE(container.read(readOnce), 1);
    }

    // A creation that throws caches its error: the second read rethrows without rebuilding, and
    // only invalidate lets the next read try again.
    void plainProviderErrorIsRethrownUntilInvalidated() {
        int builds = 0;
        bool fail = true;
        const Provider<int> flaky{[&](Ref&) {
            ++builds;
            if (fail)
                throw std::runtime_error("broken");
            return 7;
        }};
        ProviderContainer container;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(flaky));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, container.read(flaky));
        QCOMPARE(builds, 1);
        fail = false;
        // Without this, the read below would still rethrow, even with `fail` now false.
        container.invalidate(flaky);
        QCOMPARE(container.read(flaky), 7);
        QCOMPARE(builds, 2);
    }

    void cyclesAreDetected_data() {
        QTest::addColumn<QString>("which");
        QTest::newRow("provider watching itself") << "self";
        QTest::newRow("two providers watching each other") << "pair";
        QTest::newRow("through a future provider") << "future";
    }
    void cyclesAreDetected() {
        QFETCH(QString, which);
        ProviderContainer container;
        if (which == "self") {
            // A provider watching itself throws on read.
            QVERIFY_THROWS_EXCEPTION(CircularDependencyError, container.read(cycles::self));
        } else if (which == "pair") {
            // The cycle is detected whichever member of the pair is read first.
            QVERIFY_THROWS_EXCEPTION(CircularDependencyError, container.read(cycles::first));
            QVERIFY_THROWS_EXCEPTION(CircularDependencyError, container.read(cycles::second));
        } else {
            // The future provider's read does not throw; the cycle error is carried in the
            // AsyncValue.
            const auto value = container.read(cycles::asyncFirst);
            QVERIFY(value.hasError());
            QVERIFY_THROWS_EXCEPTION(CircularDependencyError, std::rethrow_exception(value.error()));
        }
    }

    void futureProviderSettles_data() {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("data") << true;
        QTest::newRow("error") << false;
    }
    void futureProviderSettles() {
        QFETCH(bool, succeeds);
        Fetches fetches;
        // Each build calls fetches.next(), so gates[0] belongs to the first fetch.
        const FutureProvider<int> answer{[&](Ref&) { return fetches.next(); }};
        ProviderContainer container;
        QStringList seen;
        // The listener is not called for the initial loading state, so `seen` ends with exactly
        // one entry.
        auto subscription = container.listen(answer, [&](const AsyncValue<int>& v) {
            seen.push_back(v.hasValue() ? QString::number(v.value()) : v.errorText());
        });
        QVERIFY(container.read(answer).isLoading());
        QVERIFY(!container.read(answer).hasValue());
        // Opening or failing the gate resumes the creation at once, so the following read already
        // sees the settled state.
        if (succeeds)
            fetches.gates[0].open(42);
        else
            fetches.gates[0].fail("offline");
        const auto value = container.read(answer);
        QVERIFY(!value.isLoading());
        QCOMPARE(value.hasValue(), succeeds);
        QCOMPARE(value.hasError(), !succeeds);
        QCOMPARE(seen, QStringList{succeeds ? "42" : "offline"});
        // The two reads while loading did not start a second fetch.
        QCOMPARE(fetches.started, 1);
    }

    // Three creations that fail before producing anything; each must come back as an error
    // AsyncValue carrying the message, not escape from read.
    void createThrowingBeforeSuspendingIsCaptured() {
        const FutureProvider<int> broken{[](Ref&) -> QCoro::Task<int> {
            throw std::runtime_error("no client");
            co_return 0;
        }};
        const FutureProvider<int> notACoroutine{
            [](Ref&) -> QCoro::Task<int> { throw std::runtime_error("early"); }};
        const StreamProvider<int> brokenStream{
            [](Ref&, StreamSink<int>) { throw std::runtime_error("no source"); }};
        ProviderContainer container;
        QCOMPARE(container.read(broken).errorText(), "no client");
        QCOMPARE(container.read(notACoroutine).errorText(), "early");
        QCOMPARE(container.read(brokenStream).errorText(), "no source");
    }

    // Invalidation keeps the previous data while refetching; a dependency change starts without
    // it.
    void refreshRules_data() {
        QTest::addColumn<Trigger>("trigger");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<bool>("keepsPreviousData");
        QTest::newRow("invalidate, watched") << Trigger::Invalidate << true << true;
        QTest::newRow("invalidate, not watched") << Trigger::Invalidate << false << true;
        QTest::newRow("dependency changed, watched") << Trigger::DependencyChange << true << false;
        QTest::newRow("dependency changed, not watched") << Trigger::DependencyChange << false << false;
    }
    void refreshRules() {
        QFETCH(Trigger, trigger);
        QFETCH(bool, watched);
        QFETCH(bool, keepsPreviousData);
        Fetches fetches;
        const StateProvider<QString> user{[](Ref&) { return QStringLiteral("ann"); }};
        const FutureProvider<int> items{[&](Ref& ref) {
            // Makes `user` a dependency; the value itself is not used.
            ref.watch(user);
            return fetches.next();
        }};
        ProviderContainer container;
        // Left empty unless `watched`; a live subscription is what keeps the state watched.
        ProviderSubscription subscription;
        if (watched)
            subscription = container.listen(items, [](const AsyncValue<int>&) {});
        // The first read starts fetch 0.
        container.read(items);
        fetches.gates[0].open(1);
        QCOMPARE(container.read(items).value(), 1);

        if (trigger == Trigger::Invalidate)
            container.invalidate(items);
        else
            container.notifier(user)->set("bob");
        // Watched states fetch again at once, others on the next read.
        QCOMPARE(fetches.started, watched ? 2 : 1);
        // Reading starts the refetch if it had not started yet, so `started` is 2 in every row.
        const auto during = container.read(items);
        QCOMPARE(fetches.started, 2);
        QVERIFY(during.isLoading());
        QCOMPARE(during.hasValue(), keepsPreviousData);
        // With previous data kept, the state reports refreshing and still returns 1.
        QCOMPARE(during.isRefreshing(), keepsPreviousData);
        if (keepsPreviousData)
            QCOMPARE(during.value(), 1);

        fetches.gates[1].open(2);
        const auto after = container.read(items);
        QVERIFY(!after.isLoading());
        QCOMPARE(after.value(), 2);
    }

    void errorStaysUntilInvalidated() {
        Fetches fetches;
        const FutureProvider<int> items{[&](Ref&) { return fetches.next(); }};
        ProviderContainer container;
        // The listener keeps the state watched for the whole test.
        auto subscription = container.listen(items, [](const AsyncValue<int>&) {});
        fetches.gates[0].fail("offline");
        QCOMPARE(container.read(items).errorText(), "offline");
        // Still the same error after a turn, and `started` stays 1: errors are not retried
        // automatically.
        nextTurn();
        QCOMPARE(container.read(items).errorText(), "offline");
        QCOMPARE(fetches.started, 1);

        container.invalidate(items);
        // After invalidate, the old error is not carried over: plain loading, neither error nor
        // value.
        const auto retrying = container.read(items);
        QVERIFY(retrying.isLoading());
        QVERIFY(!retrying.hasError());
        QVERIFY(!retrying.hasValue());
        fetches.gates[1].open(5);
        QCOMPARE(container.read(items).value(), 5);
    }

    void staleResultsAreDropped_data() {
        QTest::addColumn<Stale>("scenario");
        QTest::newRow("invalidated, old result arrives first") << Stale::OldResultFirst;
        QTest::newRow("invalidated, old result arrives last") << Stale::OldResultLast;
        QTest::newRow("auto-disposed") << Stale::Disposed;
        QTest::newRow("container destroyed") << Stale::ContainerGone;
    }
    // In every scenario one fetch resumes after its state stopped being current; touching its ref
    // then throws StaleRefError, which `staleUses` counts, and `disposals` counts disposed builds.
    void staleResultsAreDropped() {
        QFETCH(Stale, scenario);
        Fetches fetches;
        int staleUses = 0;
        int disposals = 0;
        const Provider<int> offset{[](Ref&) { return 100; }};
        const FutureProvider<int> items{[&](Ref& ref) -> QCoro::Task<int> {
                                            // Registered per build, so each disposed build adds
                                            // one.
                                            ref.onDispose([&] { ++disposals; });
                                            // The state may be invalidated, disposed or gone by
                                            // the time this resumes.
                                            int value = co_await fetches.next();
                                            try {
                                                // For the current build this adds 100; for an
                                                // outdated build the ref throws StaleRefError, which
                                                // is counted and rethrown.
                                                value += ref.read(offset);
                                            } catch (const StaleRefError&) {
                                                ++staleUses;
                                                throw;
                                            }
                                            co_return value;
                                        },
                                        {.autoDispose = scenario == Stale::Disposed}};
        auto container = std::make_unique<ProviderContainer>();
        // Listening starts fetch 0 immediately.
        ProviderSubscription subscription = container->listen(items, [](const AsyncValue<int>&) {});

        switch (scenario) {
        case Stale::OldResultFirst:
        case Stale::OldResultLast:
            // Invalidating a watched state starts fetch 1 at once, so two fetches are pending.
            container->invalidate(items);
            QCOMPARE(fetches.started, 2);
            if (scenario == Stale::OldResultFirst) {
                // Fetch 0 resumes first, hits the stale ref, and leaves the state loading.
                fetches.gates[0].open(1);
                QVERIFY(container->read(items).isLoading());
                fetches.gates[1].open(2);
            } else {
                // Reverse order, same outcome: 102 comes from fetch 1 (2 + 100), fetch 0 is the
                // one stale use, and the invalidated first build is the one disposal.
                fetches.gates[1].open(2);
                fetches.gates[0].open(1);
            }
            QCOMPARE(container->read(items).value(), 102);
            QCOMPARE(staleUses, 1);
            QCOMPARE(disposals, 1);
            break;
        case Stale::Disposed:
            // Closing the only listener and letting a turn pass lets the auto-dispose state be
            // dropped.
            subscription.close();
            nextTurn();
            QVERIFY(!container->exists(items));
            QCOMPARE(disposals, 1);
            // The late result neither revives the state nor escapes; it only hits the stale ref.
            fetches.gates[0].open(1);
            QVERIFY(!container->exists(items));
            QCOMPARE(staleUses, 1);
            break;
        case Stale::ContainerGone:
            // Destroying the container disposes the state while fetch 0 is still pending.
            container.reset();
            QCOMPARE(disposals, 1);
            fetches.gates[0].open(1);
            QCOMPARE(staleUses, 1);
            break;
        }
    }

    // The initial value 1 is delivered only with fireImmediately.
    void listenCallsBackPerNewValue_data() {
        QTest::addColumn<bool>("fireImmediately");
        QTest::addColumn<QList<int>>("expected");
        QTest::newRow("new values only") << false << QList<int>{2, 3};
        QTest::newRow("fire immediately") << true << QList<int>{1, 2, 3};
    }
    void listenCallsBackPerNewValue() {
        QFETCH(bool, fireImmediately);
        QFETCH(QList<int>, expected);
        const StateProvider<int> count{[](Ref&) { return 1; }};
        ProviderContainer container;
        QList<int> seen;
        auto subscription =
            container.listen(count, [&](int v) { seen << v; }, {.fireImmediately = fireImmediately});
        container.notifier(count)->set(2);
        // update() maps the current value, 2 becomes 3.
        container.notifier(count)->update([](int v) { return v + 1; });
        // After close, set(4) reaches nobody.
        subscription.close();
        container.notifier(count)->set(4);
        QCOMPARE(seen, expected);
    }

    void refListenLastsForOneBuild() {
        int builds = 0;
        QList<int> heard;
        const StateProvider<int> events{[](Ref&) { return 0; }};
        const StateProvider<int> config{[](Ref&) { return 0; }};
        const Provider<int> router{[&](Ref& ref) {
            ++builds;
            // A listener made through ref lasts only for this build of router.
            ref.listen(events, [&](int v) { heard << v; });
            return ref.watch(config);
        }};
        ProviderContainer container;
        container.read(router);
        container.notifier(events)->set(1);
        QCOMPARE(heard, QList<int>{1});
        // A listened-to change does not rebuild router.
        QCOMPARE(builds, 1); // listening is not watching

        // Nobody watches router, so it is not rebuilt until the next read, and events = 2 is heard
        // by no one.
        container.notifier(config)->set(1); // ends the build and its listener
        container.notifier(events)->set(2);
        QCOMPARE(heard, QList<int>{1});
        // The rebuild registers a fresh listener, which hears 3.
        container.read(router);
        container.notifier(events)->set(3);
        QCOMPARE(heard, QList<int>({1, 3}));
        QCOMPARE(builds, 2);
    }

    // A diamond: sum reaches base through both tens and hundreds. Setting base to 2 must give a
    // single new sum of 20 + 200 = 220, never the mixed 20 + 100 = 120, so sum builds twice in
    // all.
    void dependentsSeeOneConsistentChange() {
        int sumBuilds = 0;
        const StateProvider<int> base{[](Ref&) { return 1; }};
        const Provider<int> tens{[&](Ref& ref) { return ref.watch(base) * 10; }};
        const Provider<int> hundreds{[&](Ref& ref) { return ref.watch(base) * 100; }};
        const Provider<int> sum{[&](Ref& ref) {
            ++sumBuilds;
            return ref.watch(tens) + ref.watch(hundreds);
        }};
        ProviderContainer container;
        QList<int> seen;
        auto subscription = container.listen(sum, [&](int v) { seen << v; });
        container.notifier(base)->set(2);
        QCOMPARE(seen, QList<int>{220});
        QCOMPARE(sumBuilds, 2);
    }

    void familyKeysCompareByValue() {
        // The second key is built at run time, so a match relies on value equality.
        checkFamilyKeys<QString>(QStringLiteral("c-1"), QString("c-") + QString::number(1),
                                 QStringLiteral("c-2"));
        // A failing QCOMPARE inside the helper only returns from the helper, so the slot checks
        // for failure itself and stops.
        if (QTest::currentTestFailed())
            return;
        checkFamilyKeys<int>(7, 3 + 4, 8);
        if (QTest::currentTestFailed())
            return;
        // For HashedKey, `b` differs in kind; for OrderedKey below, it differs in id.
        checkFamilyKeys<HashedKey>({1, "company"}, {1, QString("comp") + "any"}, {1, "contact"});
        if (QTest::currentTestFailed())
            return;
        checkFamilyKeys<OrderedKey>({1, "company"}, {1, QString("comp") + "any"}, {2, "company"});
        if (QTest::currentTestFailed())
            return;
        using Pair = std::pair<QString, QString>;
        // std::pair keys use the pair's own comparison of both members.
        checkFamilyKeys<Pair>({"id-1", "company"}, {QString("id-") + "1", "company"}, {"id-1", "contact"});
    }

    // Columns: whether the family auto-disposes, whether a keep-alive link is held, whether a turn
    // passes before re-listening, and how many fetches are expected.
    void autoDisposedFamilyState_data() {
        QTest::addColumn<bool>("autoDispose");
        QTest::addColumn<bool>("keepAliveLink");
        QTest::addColumn<bool>("turnBetween");
        QTest::addColumn<int>("builds");
        // Re-listening within the same turn means the dispose check finds a listener again, so the
        // state is kept.
        QTest::newRow("re-watched within the turn: kept") << true << false << false << 1;
        QTest::newRow("re-watched after the turn: computed afresh") << true << false << true << 2;
        QTest::newRow("keep-alive provider: kept") << false << false << true << 1;
        QTest::newRow("kept alive by its ref: kept") << true << true << true << 1;
    }
    void autoDisposedFamilyState() {
        QFETCH(bool, autoDispose);
        QFETCH(bool, keepAliveLink);
        QFETCH(bool, turnBetween);
        QFETCH(int, builds);
        Fetches fetches;
        int disposals = 0;
        KeepAliveLink link;
        const FutureProviderFamily<int, QString> details{[&](Ref& ref, const QString&) {
                                                             if (keepAliveLink)
                                                                 link = ref.keepAlive();
                                                             ref.onDispose([&] { ++disposals; });
                                                             return fetches.next();
                                                         },
                                                         {.autoDispose = autoDispose}};
        auto container = std::make_unique<ProviderContainer>();
        // Two listeners on the same key share one state and one fetch.
        auto first = container->listen(details("c-1"), [](const AsyncValue<int>&) {});
        auto second = container->listen(details("c-1"), [](const AsyncValue<int>&) {});
        fetches.gates[0].open(1);
        // One listener is still left, so the state survives the turn.
        first.close();
        nextTurn();
        QVERIFY(container->exists(details("c-1")));

        second.close();
        if (turnBetween)
            nextTurn();
        auto again = container->listen(details("c-1"), [](const AsyncValue<int>&) {});
        nextTurn();
        // Only row two loses its state: after a full turn with no listener it is disposed and
        // refetched, so disposals is builds - 1.
        QCOMPARE(fetches.started, builds);
        QCOMPARE(disposals, builds - 1);
        // A state computed afresh starts from loading, without the old data.
        QCOMPARE(container->read(details("c-1")).hasValue(), builds == 1);

        again.close();
        nextTurn();
        // Only an auto-dispose state without an open link is dropped once unlistened.
        const bool dropped = autoDispose && !keepAliveLink;
        QCOMPARE(container->exists(details("c-1")), !dropped);
        // For row two: builds 2 and dropped, so disposals is 1 + 1 = 2.
        QCOMPARE(disposals, builds - 1 + (dropped ? 1 : 0));
        if (keepAliveLink) {
            // Closing the link leaves nothing holding the state, so the next turn drops it.
            link.close();
            nextTurn();
            QVERIFY(!container->exists(details("c-1")));
        }
        // Destroying the container disposes whatever is left, so every build ends with exactly one
        // disposal.
        container.reset();
        QCOMPARE(disposals, builds);
    }

    // A read without a listener still creates the state; within the same turn it is reused, after
    // the turn it is gone and the next read computes 2.
    void readOfAnUnwatchedAutoDisposeStateIsDroppedAfterTheTurn() {
        int builds = 0;
        const Provider<int> temporary{[&](Ref&) { return ++builds; }, {.autoDispose = true}};
        ProviderContainer container;
        QCOMPARE(container.read(temporary), 1);
        QCOMPARE(container.read(temporary), 1);
        nextTurn();
        QVERIFY(!container.exists(temporary));
        QCOMPARE(container.read(temporary), 2);
    }

    void overridesReplaceCreation() {
        const Provider<QString> greeting{[](Ref&) { return QStringLiteral("real"); }};
        const FutureProvider<int> answer{[](Ref&) -> QCoro::Task<int> { co_return 1; }};
        const FutureProviderFamily<int, int> squared{
            [](Ref&, const int& n) -> QCoro::Task<int> { co_return n* n; }};
        const StateProvider<int> counter{[](Ref&) { return 0; }};
        const Provider<QString> sentence{[&](Ref& ref) { return ref.watch(greeting) + "!"; }};

        ProviderContainer real;
        // Overrides apply only to this container: a value, a creation, a creation for the whole
        // family, a value for a single member, and a state's initial value.
        ProviderContainer fake({
            greeting.overrideWithValue("fake"),
            answer.overrideWith([](Ref&) -> QCoro::Task<int> { co_return 42; }),
            squared.overrideWith([](Ref&, const int& n) -> QCoro::Task<int> { co_return -n; }),
            squared(4).overrideWithValue(AsyncValue<int>::fromError(std::runtime_error("down"))),
            counter.overrideWithValue(7),
        });
        QCOMPARE(real.read(sentence), "real!");
        // `sentence` itself is not overridden, but its dependency is, so it yields "fake!".
        QCOMPARE(fake.read(sentence), "fake!");
        QCOMPARE(real.read(answer).value(), 1);
        QCOMPARE(fake.read(answer).value(), 42);
        QCOMPARE(real.read(squared(3)).value(), 9);
        // The family-wide override computes -3 for key 3.
        QCOMPARE(fake.read(squared(3)).value(), -3);
        // The single-member override wins over the family-wide one for key 4.
        QCOMPARE(fake.read(squared(4)).errorText(), "down");
        QCOMPARE(real.read(counter), 0);
        QCOMPARE(fake.read(counter), 7);
    }

    void notifierOperationsNotifyAndSurviveRebuilds() {
        const StateProvider<int> start{[](Ref&) { return 0; }};
        // The creation is a factory for the notifier object.
        const NotifierProvider<Counter> counter{[&] { return std::make_shared<Counter>(&start); }};
        const Provider<QString> label{[&](Ref& ref) { return QString::number(ref.watch(counter)); }};
        ProviderContainer container;
        QStringList seen;
        auto subscription = container.listen(label, [&](const QString& v) { seen << v; });
        auto notifier = container.notifier(counter);
        // Each increment reaches the label listener: "1", then "2".
        notifier->increment();
        notifier->increment();
        QCOMPARE(container.read(counter), 2);
        QCOMPARE(seen, QStringList({"1", "2"}));

        // A change of `start` rebuilds the counter from it, discarding the increments but keeping
        // the same notifier object, whose builds count becomes 2.
        container.notifier(start)->set(10);
        QCOMPARE(container.read(counter), 10);
        QVERIFY(container.notifier(counter) == notifier);
        QCOMPARE(notifier->builds, 2);
        QCOMPARE(seen.last(), "10");

        ProviderContainer withFake(
            {counter.overrideWith([&] { return std::make_shared<FixedCounter>(&start); })});
        QCOMPARE(withFake.read(label), "100");
    }

    void asyncNotifierOperationAwaitsItsBuild() {
        std::deque<Gate<QStringList>> fetches;
        const AsyncNotifierProvider<TodoList> todos{[&] { return std::make_shared<TodoList>(&fetches); }};
        ProviderContainer container;
        QVERIFY(container.read(todos).isLoading());
        // add() is called before the first fetch settles and waits for it.
        auto adding = container.notifier(todos)->add("b");
        QVERIFY(!adding.isReady());
        // Opening the gate finishes the build, and add completes within the same call.
        fetches[0].open({"a"});
        QVERIFY(adding.isReady());
        QCOMPARE(container.read(todos).value(), QStringList({"a", "b"}));

        // Invalidation keeps ["a", "b"] visible as refreshing data.
        container.invalidate(todos);
        const auto refreshing = container.read(todos);
        QVERIFY(refreshing.isRefreshing());
        QCOMPARE(refreshing.value(), QStringList({"a", "b"}));
        fetches[1].open({"c"});
        // The new fetch replaces the list; the earlier append is not replayed.
        QCOMPARE(container.read(todos).value(), QStringList({"c"}));
    }

    void streamProviderFollowsASignal() {
        AuthEvents source;
        source.latest = "initial";
        int subscriptions = 0;
        // Runs once per subscription of the stream; the connections are removed on dispose, so an
        // invalidated subscription stops feeding the sink.
        const StreamProvider<QString> auth{[&](Ref& ref, StreamSink<QString> sink) {
            ++subscriptions;
            // The sink is captured by value, so the lambdas keep it after the creation returns.
            auto onEvent =
                QObject::connect(&source, &AuthEvents::event, [sink](const QString& e) { sink.add(e); });
            auto onFailure = QObject::connect(&source, &AuthEvents::failed, [sink](const QString& m) {
                sink.addError(std::runtime_error(m.toStdString()));
            });
            ref.onDispose([onEvent, onFailure] {
                QObject::disconnect(onEvent);
                QObject::disconnect(onFailure);
            });
            // Replays the current value so a new subscription does not start empty.
            if (!source.latest.isEmpty())
                sink.add(source.latest);
        }};
        int userBuilds = 0;
        const Provider<QString> user{[&](Ref& ref) {
            ++userBuilds;
            // "nobody" while auth is loading or failed.
            return ref.watch(auth).valueOr("nobody");
        }};
        ProviderContainer container;
        QStringList seen;
        auto subscription = container.listen(user, [&](const QString& v) { seen << v; });
        // The replayed value arrives during creation, so the first read already has it.
        QCOMPARE(container.read(user), "initial");

        Q_EMIT source.event("signedIn");
        Q_EMIT source.event("signedOut");
        QCOMPARE(container.read(auth).value(), "signedOut");
        QCOMPARE(seen, QStringList({"signedIn", "signedOut"}));
        Q_EMIT source.failed("expired");
        // An error on the sink moves auth to error, and user falls back to "nobody".
        QCOMPARE(container.read(auth).errorText(), "expired");
        QCOMPARE(seen.last(), "nobody");

        source.latest.clear();
        // Reruns the creation; with `latest` cleared, nothing is replayed.
        container.invalidate(auth);
        QCOMPARE(subscriptions, 2);
        Q_EMIT source.event("signedIn");
        // One "signedIn" from before and one from the new subscription; a third would mean the old
        // connection still fed the sink.
        QCOMPARE(seen.count("signedIn"), 2); // the first subscription was disconnected
        QCOMPARE(userBuilds, 6);
    }

    void futureAndWatchFutureAwaitResults() {
        int slowBuilds = 0;
        int sumBuilds = 0;
        const FutureProvider<int> slow{[&](Ref&) -> QCoro::Task<int> {
            ++slowBuilds;
            // A real timer wait, so the result only arrives once the event loop runs, as inside
            // QCoro::waitFor.
            co_await QCoro::sleepFor(2ms);
            co_return 7;
        }};
        const FutureProvider<int> plusOne{[&](Ref& ref) -> QCoro::Task<int> {
            ++sumBuilds;
            // Awaits slow's result and makes plusOne depend on it; slow settling does not restart
            // plusOne.
            const int base = co_await ref.watchFuture(slow);
            co_return base + 1;
        }};
        const FutureProvider<int> failing{[](Ref&) -> QCoro::Task<int> {
            co_await QCoro::sleepFor(1ms);
            throw std::runtime_error("offline");
        }};
        ProviderContainer container;
        QCOMPARE(QCoro::waitFor(container.future(plusOne)), 8);
        QCOMPARE(slowBuilds, 1);
        QCOMPARE(sumBuilds, 1); // the dependency settling did not restart it

        // Invalidating slow restarts plusOne, which shows loading without its old value.
        container.invalidate(slow);
        const auto during = container.read(plusOne);
        QVERIFY(during.isLoading());
        QVERIFY(!during.hasValue());
        QCOMPARE(QCoro::waitFor(container.future(plusOne)), 8);
        QCOMPARE(sumBuilds, 2);

        // Goes through failureOf rather than QCoro::waitFor because this task throws.
        const auto error = failureOf(container.future(failing));
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, std::rethrow_exception(error));
    }

    void pendingFutureFailsWhenTheContainerGoes() {
        Fetches fetches;
        const FutureProvider<int> items{[&](Ref&) { return fetches.next(); }};
        auto container = std::make_unique<ProviderContainer>();
        // The future stays pending while fetch 0 is open.
        auto pending = container->future(items);
        QVERIFY(!pending.isReady());
        // Destroying the container completes the pending future at once, with
        // ContainerDisposedError.
        container.reset();
        QVERIFY(pending.isReady());
        const auto error = failureOf(std::move(pending));
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(ContainerDisposedError, std::rethrow_exception(error));
    }
};

// Runs the slots under a QCoreApplication, which provides the event loop that nextTurn,
// QTest::qWaitFor and QCoro::waitFor rely on; the moc include is required because AuthEvents and
// TestState declare Q_OBJECT in this file.
QTEST_GUILESS_MAIN(TestState)
#include "test_state.moc"
