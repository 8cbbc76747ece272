// Signed out, the repositories send nothing: fetches of all of the user's rows come back empty, and
// writes that record an owner fail with NotSignedInError before a request goes out.

#include "backend_session.h"
#include "stub_server.h"

#include "providers/auth_providers.h"
#include "providers/repository_providers.h"
#include "repositories/repository_support.h"

#include <platform/fakes.h>

#include <QJsonArray>
#include <QTest>

#include <functional>

using namespace vorlin;
using kit::backend::BackendClient;

namespace {

// Resolves to the number of rows a fetch returned (0 for other operations).
using Operation = std::function<QCoro::Task<qsizetype>(BackendClient*)>;

enum class Outcome { Empty, NotSignedIn };

// Which expectation a row checks: Empty means the operation must resolve to zero, NotSignedIn that
// it must throw NotSignedInError. Under either outcome the stub must record no request.
template <class R, class F> Operation op(F call) {
    // The lambda captures call by value, so the Operation stays usable after sendsNothing_data has
    // returned. It makes a fresh R over the given client on every run.
    return [call](BackendClient* client) -> QCoro::Task<qsizetype> {
        // The repository is a local of the coroutine, so it stays alive until call's task has
        // finished with it.
        R repository = repositoryOver<R>(client);
        co_return co_await call(repository);
    };
}

// Reduces a fetch of any row type to its row count, so that fetches of every repository fit the
// one Operation signature. An exception from the fetch passes through unchanged.
template <class T> QCoro::Task<qsizetype> sizeOf(QCoro::Task<QList<T>> task) {
    const QList<T> rows = co_await std::move(task);
    co_return rows.size();
}

// Awaits a write, discards whatever it yields and resolves to 0. An exception from the write
// propagates, and that is what failsWith looks for in the NotSignedIn rows.
template <class T> QCoro::Task<qsizetype> none(QCoro::Task<T> task) {
    co_await std::move(task);
    co_return 0;
}

// A Skill with only its name set, so that a bulk insert gets one non-empty element.
Skill skillNamed(const QString& name) {
    Skill skill;
    skill.name = name;
    return skill;
}

// A JobHistory with only its id set, for a reorder of one row.
JobHistory jobWithId(const QString& id) {
    JobHistory job;
    job.id = id;
    return job;
}

// Values for the create calls. Their content is not checked, because each create must fail before
// anything is sent.
QJsonObject someValues() {
    return {{QStringLiteral("name"), QStringLiteral("Acme")},
            {QStringLiteral("title"), QStringLiteral("Call")}};
}

} // namespace

// QTest data columns and QFETCH need these types registered as metatypes.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Outcome)

class TestRepositoriesSignedOut : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    // Made afresh in init for each test function and released in cleanup.
    std::unique_ptr<StubServer> stub;
    std::unique_ptr<BackendClient> client;

private Q_SLOTS:
    // Every request the stub receives gets 200 with an empty JSON array. So a request that did go
    // out would succeed quietly, and only the stub's request log would reveal it.
    void init() {
        fakes = kit::platform::installFakes();
        stub = std::make_unique<StubServer>();
        stub->handler = [](const StubRequest&) { return StubReply::json(200, QJsonArray()); };
        client = clientOf(stub->url(), QStringLiteral("anon"));
    }
    // The client is released before the stub, so it never outlives the server its URL points at.
    void cleanup() {
        client.reset();
        stub.reset();
    }

    // Bulk writes of an empty list are expected to resolve without error. The same bulk calls with
    // one element further down are expected to fail as not signed in.
    void sendsNothing_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Outcome>("outcome");
        const auto add = [](const char* name, Operation operation, Outcome outcome) {
            QTest::newRow(name) << operation << outcome;
        };
        using O = Outcome;
        // Each fetch row wraps its call in sizeOf, so the Empty check compares a row count with
        // zero.
        add("fetchCompanies", op<CompanyRepository>([](auto& r) { return sizeOf(r.fetchCompanies()); }),
            O::Empty);
        add("fetchContacts", op<ContactRepository>([](auto& r) { return sizeOf(r.fetchContacts()); }),
            O::Empty);
        add("fetchInterviews", op<InterviewRepository>([](auto& r) { return sizeOf(r.fetchInterviews()); }),
            O::Empty);
        // Interviews fetched for one company id must come back empty too, like the unfiltered
        // fetch.
        add("fetchInterviews of a company",
            op<InterviewRepository>([](auto& r) { return sizeOf(r.fetchInterviews(QStringLiteral("c1"))); }),
            O::Empty);
        add("fetchApplications",
            op<ApplicationRepository>([](auto& r) { return sizeOf(r.fetchApplications()); }), O::Empty);
        add("fetchOffers",
            op<OfferRepository>([](auto& r) { return sizeOf(r.fetchOffers(QStringLiteral("c1"))); }),
            O::Empty);
        add("bulkInsertJobHistory of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertJobHistory({})); }), O::Empty);
        add("bulkInsertSkills of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertSkills({})); }), O::Empty);
        add("bulkInsertCertifications of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertCertifications({})); }), O::Empty);
        add("bulkInsertEducation of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertEducation({})); }), O::Empty);
        add("bulkInsertVolunteerWork of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertVolunteerWork({})); }), O::Empty);
        add("bulkUpdateJobHistoryOrder of none",
            op<ProfileRepository>([](auto& r) { return none(r.bulkUpdateJobHistoryOrder({})); }), O::Empty);

        // The values are kept in a local of this coroutine, so they stay alive until
        // createCompany's task has finished. The other create rows below follow the same pattern.
        add("createCompany", op<CompanyRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createCompany(values));
            }),
            O::NotSignedIn);
        add("createActionItem", op<ActionRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                // Only the title is set. The failure must come from the missing sign-in, not from
                // the item's content.
                const NewActionItem item{.title = QStringLiteral("Call")};
                co_return co_await none(r.createActionItem(item));
            }),
            O::NotSignedIn);
        add("createContact", op<ContactRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createContact(values));
            }),
            O::NotSignedIn);
        add("createInterview", op<InterviewRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createInterview(values));
            }),
            O::NotSignedIn);
        add("createApplication", op<ApplicationRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createApplication(values));
            }),
            O::NotSignedIn);
        add("createOffer", op<OfferRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createOffer(values));
            }),
            O::NotSignedIn);
        add("createAttachment", op<AttachmentRepository>([](auto& r) -> QCoro::Task<qsizetype> {
                QJsonObject values = someValues();
                co_return co_await none(r.createAttachment(values));
            }),
            O::NotSignedIn);
        // Even a default-constructed row must fail as not signed in, before any of its fields
        // matter.
        add("upsertJobHistory",
            op<ProfileRepository>([](auto& r) { return none(r.upsertJobHistory(JobHistory{})); }),
            O::NotSignedIn);
        add("upsertSkill", op<ProfileRepository>([](auto& r) { return none(r.upsertSkill(Skill{})); }),
            O::NotSignedIn);
        add("upsertCertification",
            op<ProfileRepository>([](auto& r) { return none(r.upsertCertification(Certification{})); }),
            O::NotSignedIn);
        add("upsertEducation",
            op<ProfileRepository>([](auto& r) { return none(r.upsertEducation(Education{})); }),
            O::NotSignedIn);
        add("upsertVolunteerWork",
            op<ProfileRepository>([](auto& r) { return none(r.upsertVolunteerWork(VolunteerWork{})); }),
            O::NotSignedIn);
        // The one-element counterpart of the empty bulkInsertSkills row, which is expected to
        // succeed.
        add("bulkInsertSkills", op<ProfileRepository>([](auto& r) {
                return none(r.bulkInsertSkills({skillNamed(QStringLiteral("SQL"))}));
            }),
            O::NotSignedIn);
        add("bulkInsertJobHistory",
            op<ProfileRepository>([](auto& r) { return none(r.bulkInsertJobHistory({JobHistory{}})); }),
            O::NotSignedIn);
        // A reorder naming one job fails, while the empty reorder above resolves.
        add("bulkUpdateJobHistoryOrder", op<ProfileRepository>([](auto& r) {
                return none(r.bulkUpdateJobHistoryOrder({jobWithId(QStringLiteral("j1"))}));
            }),
            O::NotSignedIn);
        add("upsertQuestion",
            op<InterviewPrepRepository>([](auto& r) { return none(r.upsertQuestion(InterviewQuestion{})); }),
            O::NotSignedIn);
        add("upsertAnswer",
            op<InterviewPrepRepository>([](auto& r) { return none(r.upsertAnswer(InterviewAnswer{})); }),
            O::NotSignedIn);
        add("create resume", op<ResumeRepository>([](auto& r) { return none(r.create({.title = "CV"})); }),
            O::NotSignedIn);
    }
    // NotSignedIn rows pass only if the awaited operation throws NotSignedInError. Empty rows pass
    // only if it resolves to 0.
    void sendsNothing() {
        QFETCH(Operation, operation);
        QFETCH(Outcome, outcome);
        if (outcome == Outcome::NotSignedIn)
            QVERIFY(failsWith<NotSignedInError>(operation(client.get())));
        else
            QCOMPARE(awaitTask(operation(client.get())), 0);
        // Checked after either branch. Sending nothing while signed out is the property every row
        // shares.
        QVERIFY(stub->requests.isEmpty());
    }

    // The stub does see what a repository sends: a fetch by id goes out whoever is signed in.
    void stubSeesRequests() {
        // Control for sendsNothing: a fetch by id does reach the stub, so an empty request log
        // there means nothing was sent.
        CompanyRepository repository = repositoryOver<CompanyRepository>(client.get());
        // The stub's empty array yields no company, so the result converts to false.
        QVERIFY(!awaitTask(repository.fetchCompany(QStringLiteral("c1"))));
        // Exactly one request goes out, aimed at the companies table path.
        QCOMPARE(stub->requests.size(), 1);
        QCOMPARE(stub->requests.first().path, QByteArray("/rest/v1/companies"));
    }

    void providersShareOneRepositoryOverTheClient() {
        // The client provider is overridden with this test's client, so every repository provider
        // builds over it.
        kit::state::ProviderContainer container({supabaseClientProvider.overrideWithValue(client.get())});
        const auto company = container.read(companyRepositoryProvider);
        QVERIFY(company);
        // A second read returns the same value as the first, which shows the container shares one
        // repository rather than building a new one.
        QCOMPARE(container.read(companyRepositoryProvider), company);
        // Each of the other repository providers must yield a non-null value over the same client.
        QVERIFY(container.read(contactRepositoryProvider));
        QVERIFY(container.read(applicationRepositoryProvider));
        QVERIFY(container.read(interviewRepositoryProvider));
        QVERIFY(container.read(offerRepositoryProvider));
        QVERIFY(container.read(attachmentRepositoryProvider));
        QVERIFY(container.read(profileRepositoryProvider));
        QVERIFY(container.read(resumeRepositoryProvider));
        QVERIFY(container.read(reminderRepositoryProvider));
        QVERIFY(container.read(interviewPrepRepositoryProvider));
    }
};

// No GUI application is created; the tests only use repositories, the stub server and providers.
QTEST_GUILESS_MAIN(TestRepositoriesSignedOut)
#include "test_repositories_signed_out.moc"
