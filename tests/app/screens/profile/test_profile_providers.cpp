// The profile's data providers against the local backend, read at the recording proxy.
#include "app_fixture.h"
#include "await_task.h"
#include "widget_helpers.h"

#include "providers/auth_providers.h"
#include "providers/profile_providers.h"
#include "providers/repository_providers.h"

#include <QTest>

using namespace vorlin;

class TestProfileProviders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // With no current user every profile provider resolves to none or an empty list, and the proxy
    // recording zero requests shows that none of them reached the backend.
    void signedOutAsksNothing() {
        AppFixture app(QStringLiteral("providers-out"));
        // The user is overridden with none and the repository with one built on the fixture's
        // client, so the signed-out branch alone decides each result.
        kit::state::ProviderContainer container(
            {currentUserProvider.overrideWithValue(std::nullopt),
             profileRepositoryProvider.overrideWithValue(std::make_shared<ProfileRepository>(app.client()))});
        QVERIFY(!awaitTask(container.future(profileProvider)).has_value());
        QVERIFY(awaitTask(container.future(jobHistoryProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(skillsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(certificationsProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(educationProvider)).isEmpty());
        QVERIFY(awaitTask(container.future(volunteerProvider)).isEmpty());
        QCOMPARE(app.proxy().requests.size(), 0);
    }

    void signedInReadsTheUsersRows() {
        // Rows are inserted before start(), so the first fetch already sees them; the checks then
        // use the app's own container, not an overridden one.
        AppFixture app(QStringLiteral("providers-in"));
        app.insertRow("skills", {{"name", "Rust"}});
        app.insertRow("job_history", {{"company", "Acme"}, {"title", "Engineer"}, {"order_index", 0}});
        app.start();
        kit::state::ProviderContainer* container = app.container();
        // No profiles row: none, not an error.
        QVERIFY(!awaitTask(container->future(profileProvider)).has_value());
        const QList<Skill> skills = awaitTask(container->future(skillsProvider));
        QCOMPARE(skills.size(), 1);
        QCOMPARE(skills[0].name, QStringLiteral("Rust"));
        QCOMPARE(awaitTask(container->future(jobHistoryProvider)).value(0).company, QStringLiteral("Acme"));
        QVERIFY(awaitTask(container->future(volunteerProvider)).isEmpty());
        // The skills read must be scoped to the signed-in user through a user_id=eq.<id> filter on
        // the query.
        const ProxiedRequest read = app.proxy().matching("GET", "/rest/v1/skills").value(0);
        QCOMPARE(read.param("user_id"), QStringLiteral("eq.") + app.user().id);
    }

    // Invalidating must keep the previous list readable while the new fetch runs, instead of
    // dropping to a loading state without a value.
    void invalidationKeepsTheOldListUntilTheNewOne() {
        AppFixture app(QStringLiteral("providers-refresh"));
        app.insertRow("skills", {{"name", "Go"}});
        app.start();
        kit::state::ProviderContainer* container = app.container();
        QList<int> sizes;
        QList<bool> refreshing;
        kit::state::ProviderSubscription watching =
            container->listen(skillsProvider, [&](const kit::state::AsyncValue<QList<Skill>>& state) {
                refreshing << state.isRefreshing();
                sizes << (state.hasValue() ? int(state.value().size()) : -1);
            });
        QVERIFY(waitFor([&] { return sizes.contains(1); }));
        app.insertRow("skills", {{"name", "Zig"}});
        // Right after invalidate, a read shows refreshing but still holds the old one-item list;
        // the refetch later brings two.
        container->invalidate(skillsProvider);
        const kit::state::AsyncValue<QList<Skill>> during = container->read(skillsProvider);
        QVERIFY(during.isRefreshing());
        QCOMPARE(during.value().size(), 1);
        QVERIFY(waitFor([&] { return sizes.contains(2); }));
        // If any state without a value was seen, the first one must come before the first one-item
        // list, so none appears between the old list and the new one.
        QVERIFY(!sizes.contains(-1) || sizes.indexOf(-1) < sizes.indexOf(1));
    }
};

QTEST_MAIN(TestProfileProviders)
#include "test_profile_providers.moc"
