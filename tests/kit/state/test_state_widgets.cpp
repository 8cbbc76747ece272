/*
 * Tests how a ConsumerWidget rebuilds when the providers it reads change, and how long the
 * subscriptions it makes last. ProbeScreen creates its label and line edit once in its
 * constructor, and each rebuild() only runs a callback that the test supplies, so tests can see
 * whether rebuilds update widgets in place. The screen gets its ProviderContainer in one of two
 * ways: it is placed under a ProviderScope, or it is handed a container directly. The cases cover
 * these behaviours: changes made in one turn are merged into one rebuild, watches and listens are
 * released, the container is found through ancestors, and overrides fix what a provider returns.
 */
#include "gate.h"

#include <state/state.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

#include <deque>
#include <functional>

using namespace kit::state;

namespace {

// Runs the events already posted to this thread. Deferred rebuilds and disposals therefore finish
// before the next check, without waiting for a timer.
void nextTurn() {
    QCoreApplication::sendPostedEvents();
}

// A screen whose rebuild() is given by the test; it builds its children once.
class ProbeScreen : public ConsumerWidget {
    Q_OBJECT
public:
    // Creates the children here rather than in rebuild(), so the label and edit exist before the
    // first rebuild and every rebuild reuses the same widgets.
    explicit ProbeScreen(QWidget* parent = nullptr)
        : ConsumerWidget(parent) {
        makeChildren();
    }
    // Binds the screen to the given container, so it does not look for one among its ancestors.
    explicit ProbeScreen(ProviderContainer* container, QWidget* parent = nullptr)
        : ConsumerWidget(container, parent) {
        makeChildren();
    }

    using ConsumerWidget::listen;
    using ConsumerWidget::notifier;
    using ConsumerWidget::read;
    using ConsumerWidget::watch;

    // Holds what a rebuild does. When it is empty, a rebuild only increments the counter.
    std::function<void(ProbeScreen&)> onRebuild;
    // Incremented once per rebuild() call. Tests compare it to prove that several changes produced
    // exactly one rebuild.
    int rebuilds = 0;
    QLabel* label = nullptr;
    QLineEdit* edit = nullptr;

protected:
    // Never touches the layout, so typed text and the cursor position in the edit survive any
    // number of rebuilds.
    void rebuild() override {
        ++rebuilds;
        if (onRebuild)
            onRebuild(*this);
    }

private:
    // The object names let tests find the edit again with findChild, and so show that the same
    // widget survived.
    void makeChildren() {
        auto* layout = new QVBoxLayout(this);
        label = new QLabel(this);
        label->setObjectName("label");
        edit = new QLineEdit(this);
        edit->setObjectName("edit");
        layout->addWidget(label);
        layout->addWidget(edit);
    }
};

// The first provider starts at 1 and the second at 10, so showSum first displays "11".
const StateProvider<int> firstProvider{[](Ref&) { return 1; }};
const StateProvider<int> secondProvider{[](Ref&) { return 10; }};
// Its real fetch returns "real"; the tests below replace it with fixed values or gated fetches.
const FutureProvider<QStringList> namesProvider{
    [](Ref&) -> QCoro::Task<QStringList> { co_return QStringList{"real"}; }, {.name = "names"}};

// Watches both providers, so a change to either one schedules a rebuild. The label shows the
// current sum.
void showSum(ProbeScreen& screen) {
    screen.label->setText(QString::number(screen.watch(firstProvider) + screen.watch(secondProvider)));
}

// Checks hasValue before hasError. A value that is still held while a reload runs is therefore
// shown, not "Loading".
void showNames(ProbeScreen& screen) {
    const auto names = screen.watch(namesProvider);
    if (names.hasValue())
        screen.label->setText(names.value().join(", "));
    else if (names.hasError())
        screen.label->setText("Error: " + names.errorText());
    else
        screen.label->setText("Loading");
}

} // namespace

class TestStateWidgets : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The row with one change touches only firstProvider. The row with four changes alternates
    // first, second, first, second.
    void changesInOneTurnGiveOneRebuild_data() {
        QTest::addColumn<int>("changes");
        QTest::newRow("one change") << 1;
        QTest::newRow("two providers, four changes") << 4;
    }
    // Trace for changes = 4: first goes 1→2→3 and second goes 10→11→12, giving 3 + 12 = 15 = 11 +
    // 4.
    void changesInOneTurnGiveOneRebuild() {
        QFETCH(int, changes);
        ProviderScope scope;
        auto* screen = new ProbeScreen;
        screen->onRebuild = showSum;
        scope.setChild(screen);
        scope.show();
        // Showing the scope causes the first rebuild.
        QCOMPARE(screen->rebuilds, 1);
        QCOMPARE(screen->label->text(), "11");
        QLineEdit* edit = screen->edit;
        // Text and a cursor are set before any change, to check later that the rebuild did not
        // replace or reset the field.
        QTest::keyClicks(edit, "typed");
        edit->setCursorPosition(2);

        auto* container = scope.container();
        for (int i = 1; i <= changes; ++i)
            container->notifier(i % 2 ? firstProvider : secondProvider)->update([](int v) { return v + 1; });
        // No rebuild happens while the updates run. The single rebuild comes on a later turn, and
        // nextTurn then proves that no second rebuild follows.
        QCOMPARE(screen->rebuilds, 1);
        QTRY_COMPARE(screen->rebuilds, 2);
        nextTurn();
        QCOMPARE(screen->rebuilds, 2);
        QCOMPARE(screen->label->text(), QString::number(11 + changes));
        // Updated in place: the same field with its text and cursor.
        QCOMPARE(screen->findChild<QLineEdit*>("edit"), edit);
        QCOMPARE(edit->text(), "typed");
        QCOMPARE(edit->cursorPosition(), 2);
    }

    // The listen callback fires right after set, in the same call. Deleting the widget must
    // dispose the autoDispose provider it watched, and must also stop its listener.
    void subscriptionsEndWithTheWidget() {
        int disposals = 0;
        int heard = 0;
        // autoDispose makes the container drop this provider once no one watches it. onDispose
        // counts how many times that happens.
        const FutureProvider<int> detail{[&](Ref& ref) -> QCoro::Task<int> {
                                             ref.onDispose([&] { ++disposals; });
                                             co_return 1;
                                         },
                                         {.autoDispose = true}};
        ProviderContainer container;
        auto* screen = new ProbeScreen(&container);
        screen->onRebuild = [&](ProbeScreen& s) {
            s.watch(detail);
            s.listen(firstProvider, [&](int) { ++heard; });
        };
        screen->show();
        container.notifier(firstProvider)->set(5);
        QCOMPARE(heard, 1);
        // Pending events run before the check, so the watch registered during the rebuild has
        // taken effect.
        nextTurn();
        QVERIFY(container.exists(detail));

        delete screen;
        nextTurn();
        QVERIFY(!container.exists(detail));
        QCOMPARE(disposals, 1);
        // The widget is gone, so this set must not reach its old listener.
        container.notifier(firstProvider)->set(6);
        QCOMPARE(heard, 1);
    }

    // A rebuild that stops watching a provider releases it. With showDetail set to false, the
    // conditional no longer reads detail, and detail is disposed one turn later.
    void providersNotWatchedInTheLastRebuildAreReleased() {
        int disposals = 0;
        const StateProvider<bool> showDetail{[](Ref&) { return true; }};
        const Provider<QString> detail{[&](Ref& ref) {
                                           ref.onDispose([&] { ++disposals; });
                                           return QStringLiteral("detail");
                                       },
                                       {.autoDispose = true}};
        ProviderContainer container;
        ProbeScreen screen(&container);
        screen.onRebuild = [&](ProbeScreen& s) {
            s.label->setText(s.watch(showDetail) ? s.watch(detail) : QString());
        };
        screen.show();
        QCOMPARE(screen.label->text(), "detail");
        nextTurn();
        QVERIFY(container.exists(detail));

        container.notifier(showDetail)->set(false);
        QTRY_COMPARE(screen.rebuilds, 2);
        nextTurn();
        QVERIFY(!container.exists(detail));
        QCOMPARE(disposals, 1);
    }

    // listen is called again on every rebuild. After a second rebuild, each set must still produce
    // one callback, not one per rebuild: the expected list is [2, 3], not [2, 2, 3, 3].
    void listenFromTheWidgetKeepsOneCallbackPerProvider() {
        ProviderContainer container;
        ProbeScreen screen(&container);
        QList<int> heard;
        screen.onRebuild = [&](ProbeScreen& s) {
            s.watch(secondProvider);
            s.listen(firstProvider, [&](int v) { heard << v; });
        };
        screen.show();
        container.notifier(secondProvider)->set(11);
        QTRY_COMPARE(screen.rebuilds, 2);
        container.notifier(firstProvider)->set(2);
        container.notifier(firstProvider)->set(3);
        QCOMPARE(heard, QList<int>({2, 3}));
    }

    // The five rows cover the ways a screen can reach a container: a scope that owns one, a scope
    // over an existing one, one attached to the window, one given to an outer consumer, and none
    // at all.
    void containerIsFoundFromAncestors_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("scope owning its container") << "own scope";
        QTest::newRow("scope over an existing container") << "existing";
        QTest::newRow("window carrying the container") << "attached";
        QTest::newRow("container given to an outer consumer") << "outer consumer";
        QTest::newRow("no container") << "none";
    }
    // Every container is built with overrides 3 and 4, so a screen that finds one shows "7". An
    // intermediate plain widget separates the screen from its host, so the lookup has to climb
    // more than one parent.
    void containerIsFoundFromAncestors() {
        QFETCH(QString, how);
        // Serves as the expected container in the "existing", "attached" and "outer consumer"
        // rows.
        ProviderContainer existing({firstProvider.overrideWithValue(3), secondProvider.overrideWithValue(4)});
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        QWidget* host = &window;
        ProviderContainer* expected = &existing;
        if (how == "own scope") {
            auto* scope =
                new ProviderScope({firstProvider.overrideWithValue(3), secondProvider.overrideWithValue(4)});
            layout->addWidget(scope);
            host = new QWidget;
            scope->setChild(host);
            expected = scope->container();
        } else if (how == "existing") {
            auto* scope = new ProviderScope(&existing);
            layout->addWidget(scope);
            host = new QWidget;
            scope->setChild(host);
        } else if (how == "attached") {
            ProviderScope::attach(&window, &existing);
        } else if (how == "outer consumer") {
            auto* outer = new ProbeScreen(&existing);
            layout->addWidget(outer);
            host = outer;
        } else {
            expected = nullptr;
        }
        auto* middle = new QWidget(host);
        // Only the window and the outer ProbeScreen have layouts. The bare host widgets created
        // under a scope have none.
        if (host->layout())
            host->layout()->addWidget(middle);
        auto* screen = new ProbeScreen(middle);
        screen->onRebuild = showSum;

        QCOMPARE(ProviderScope::containerFor(screen), expected);
        // With no container, container() throws NoContainerError. The rebuild catches that and
        // logs a warning naming ProviderScope, which the test expects and ignores; the label stays
        // empty.
        if (!expected) {
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("Rebuilding .*ProbeScreen failed: .*ProviderScope"));
            QVERIFY_THROWS_EXCEPTION(NoContainerError, screen->container());
        }
        window.show();
        QCOMPARE(screen->rebuilds, 1);
        QCOMPARE(screen->label->text(), expected ? "7" : "");
    }

    void screenTestsSetProviderStatesWithOverrides_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("loading") << "loading"
                                 << "Loading";
        QTest::newRow("error") << "error"
                               << "Error: offline";
        QTest::newRow("data") << "data"
                              << "a, b";
    }
    // Each row overrides namesProvider with a fixed AsyncValue, and checks the text that showNames
    // derives from it.
    void screenTestsSetProviderStatesWithOverrides() {
        QFETCH(QString, state);
        const auto fixed = state == "loading" ? AsyncValue<QStringList>::loading()
                           : state == "error"
                               ? AsyncValue<QStringList>::fromError(std::runtime_error("offline"))
                               : AsyncValue<QStringList>::data({"a", "b"});
        ProviderScope scope({namesProvider.overrideWithValue(fixed)});
        auto* screen = new ProbeScreen;
        screen->onRebuild = showNames;
        scope.setChild(screen);
        scope.show();
        QTEST(screen->label->text(), "shown");
    }

    // Each call to the overridden fetch appends a Gate and waits on it, so the test decides when
    // each fetch completes.
    void screenKeepsShownDataWhileRefreshing() {
        std::deque<Gate<QStringList>> fetches;
        ProviderScope scope(
            {namesProvider.overrideWith([&](Ref&) { return fetches.emplace_back().wait(); })});
        auto* screen = new ProbeScreen;
        screen->onRebuild = showNames;
        scope.setChild(screen);
        scope.show();
        QCOMPARE(screen->label->text(), "Loading");
        fetches[0].open({"x"});
        QTRY_COMPARE(screen->label->text(), "x");

        const int rebuilds = screen->rebuilds;
        // Invalidating starts the second fetch right away. The rebuild that follows still shows
        // "x", because showNames checks hasValue first, and that check evidently still passes
        // during the reload.
        scope.container()->invalidate(namesProvider);
        QCOMPARE(fetches.size(), size_t(2));
        QTRY_COMPARE(screen->rebuilds, rebuilds + 1);
        QCOMPARE(screen->label->text(), "x");
        fetches[1].open({"y"});
        QTRY_COMPARE(screen->label->text(), "y");
    }
};

// Creates the QApplication that the widget tests need, then runs every slot in TestStateWidgets.
QTEST_MAIN(TestStateWidgets)
#include "test_state_widgets.moc"
