/*
 * Implements InterviewPrepRepository. It reads a user's questions and answers and upserts them.
 * Upserts stamp the signed-in user's id and add a new row id when a record has none. It also seeds
 * a starter question set once per user, recorded by a flag in `profiles`. Seeding is coalesced per
 * user: the first caller runs seedOnce and stores a SeedFlight in a shared map keyed by user id,
 * and later callers await that flight and share its outcome, including its exception. The map is
 * held by shared_ptr, so a running seed can finish and clean up even after the repository is
 * destroyed.
 */
#include "repositories/interview_prep_repository.h"

#include "core/json_row.h"
#include "repositories/repository_support.h"

#include <coroutine>
#include <exception>
#include <vector>

namespace vorlin {

using namespace repository;
using kit::backend::BackendClient;

namespace {

const QString kQuestions = QStringLiteral("interview_questions");
const QString kAnswers = QStringLiteral("interview_answers");
const QString kProfiles = QStringLiteral("profiles");
// This is both the `profiles` column name and the value selected when reading the flag.
const QString kSeededFlag = QStringLiteral("interview_prep_seeded");

struct _Starter {
    const char* prompt;
    const char* category;
};

// The fifteen starters are inserted in array order with one position counter across all
// categories, so the first behavioral question gets position 5.
constexpr _Starter kStarters[] = {
    {"Tell me about yourself.", "general"},
    {"Why are you interested in this role?", "general"},
    {"Why are you leaving your current job?", "general"},
    {"What are your salary expectations?", "general"},
    {"Where do you see yourself in 5 years?", "general"},
    {"Tell me about a time you faced a difficult conflict at work.", "behavioral"},
    {"Describe a time you failed and what you learned from it.", "behavioral"},
    {"Tell me about a time you led a team or project.", "behavioral"},
    {"Describe a time you had to handle competing priorities.", "behavioral"},
    {"Tell me about a time you disagreed with your manager.", "behavioral"},
    {"Walk me through your most challenging technical project.", "technical"},
    {"How do you approach debugging a complex issue?", "technical"},
    {"What's a technology or tool you've recently learned?", "technical"},
    {"Design a URL shortener.", "system_design"},
    {"Design a social media feed.", "system_design"},
};

// A record with an empty id gets a fresh one, so the upsert inserts. A record with an id upserts
// onto that row. requireUserId throws before any request when no user is signed in.
template <class T> QCoro::Task<T> upsertOwned(BackendClient* client, QString table, T record) {
    QJsonObject row = record.toJson();
    row.insert(QStringLiteral("user_id"), requireUserId(*client));
    if (record.id.isEmpty())
        row.insert(QStringLiteral("id"), newRowId());
    co_return T::fromJson(co_await client->from(table).upsert(row).select().single());
}

QCoro::Task<void> setSeededFlag(BackendClient* client, QString userId) {
    const QJsonObject values{{kSeededFlag, true}};
    // The update matches by id and is not checked, so it changes nothing when the user has no
    // profile row; seedOnce creates that row first.
    co_await client->from(kProfiles).update(values).eq(QStringLiteral("id"), userId).execute();
}

QCoro::Task<void> seedOnce(BackendClient* client, QString userId) {
    const auto profile =
        co_await client->from(kProfiles).select(kSeededFlag).eq(QStringLiteral("id"), userId).maybeSingle();
    // A missing or non-boolean flag reads as false, so seeding goes on.
    if (profile && JsonRow(*profile, "profiles").boolOr("interview_prep_seeded", false))
        co_return;
    // Questions without the flag: seeded before, but the flag was not stored or has no row to live in.
    const QJsonArray existing = co_await client->from(kQuestions)
                                    .select(QStringLiteral("id"))
                                    .eq(QStringLiteral("user_id"), userId)
                                    .limit(1)
                                    .execute();
    // There are three cases. With no questions, the full set is inserted. With questions and a
    // profile but no flag, only the flag is set. With questions and no profile, nothing is written
    // at all.
    if (existing.isEmpty()) {
        QJsonArray rows;
        int position = 0;
        for (const _Starter& starter : kStarters)
            rows.append(QJsonObject{{QStringLiteral("user_id"), userId},
                                    {QStringLiteral("prompt"), QString::fromUtf8(starter.prompt)},
                                    {QStringLiteral("category"), QString::fromUtf8(starter.category)},
                                    {QStringLiteral("position"), position++}});
        co_await insertAllOnce(*client, kQuestions, rows);
    } else if (!profile) {
        co_return;
    }
    if (!profile) {
        // No row holds the flag yet: make one, so the set is not given again. A row made meanwhile is
        // kept and only flagged below.
        const std::optional<kit::backend::User> user = client->currentUser();
        const QString now = nowStamp();
        const QJsonObject row{{QStringLiteral("id"), userId},
                              {QStringLiteral("email"), user && user->id == userId ? user->email : QString()},
                              {QStringLiteral("created_at"), now},
                              {QStringLiteral("updated_at"), now},
                              {kSeededFlag, true}};
        // Upserting on `id` with duplicates ignored keeps any profile row that appeared since the
        // read, unchanged.
        co_await client->from(kProfiles).upsert(row, QStringLiteral("id"), true).execute();
    }
    // Every path that reaches here sets the flag by update, which also flags a row that the upsert
    // above left as it was.
    co_await setSeededFlag(client, userId);
}

} // namespace

// One seeding run of a user, awaited by every caller that comes while it runs.
struct InterviewPrepRepository::SeedFlight {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter {
        SeedFlight* flight;
        // Once finish has run, later awaiters do not suspend and get the stored outcome at once.
        bool await_ready() const noexcept { return flight->done; }
        void await_suspend(std::coroutine_handle<> waiter) { flight->waiters.push_back(waiter); }
        void await_resume() const {
            if (flight->error)
                std::rethrow_exception(flight->error);
        }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

    void finish(std::exception_ptr failure) {
        done = true;
        error = std::move(failure);
        // Waiters are swapped out before resuming, and each resumes inline in arrival order. Any
        // awaiter arriving during this sees `done` and never joins the list.
        for (const auto waiter : std::exchange(waiters, {}))
            waiter.resume();
    }
};

InterviewPrepRepository::InterviewPrepRepository(kit::backend::BackendClient* client)
    : m_client(client)
    , m_seeding(std::make_shared<QHash<QString, std::shared_ptr<SeedFlight>>>()) {}

QCoro::Task<QList<InterviewQuestion>> InterviewPrepRepository::fetchQuestions(QString userId) {
    const QJsonArray rows = co_await m_client->from(kQuestions)
                                .select()
                                .eq(QStringLiteral("user_id"), userId)
                                .order(QStringLiteral("category"), {.ascending = false})
                                .order(QStringLiteral("position"), {.ascending = false})
                                .executeAll();
    co_return records<InterviewQuestion>(rows);
}

QCoro::Task<QList<InterviewAnswer>> InterviewPrepRepository::fetchAnswers(QString userId) {
    const QJsonArray rows = co_await m_client->from(kAnswers)
                                .select()
                                .eq(QStringLiteral("user_id"), userId)
                                .order(QStringLiteral("position"), {.ascending = false})
                                .executeAll();
    co_return records<InterviewAnswer>(rows);
}

QCoro::Task<InterviewQuestion> InterviewPrepRepository::upsertQuestion(InterviewQuestion question) {
    const WriteNotice notice(m_observeWrite, kQuestions);
    co_return co_await upsertOwned(m_client, kQuestions, std::move(question));
}

QCoro::Task<InterviewAnswer> InterviewPrepRepository::upsertAnswer(InterviewAnswer answer) {
    const WriteNotice notice(m_observeWrite, kAnswers);
    co_return co_await upsertOwned(m_client, kAnswers, std::move(answer));
}

QCoro::Task<void> InterviewPrepRepository::upsertAnswers(QList<InterviewAnswer> answers) {
    // The notice is opened before the empty check, so the observer is told of an empty call too.
    const WriteNotice notice(m_observeWrite, kAnswers);
    if (answers.isEmpty())
        co_return;
    // The user id is resolved once for the whole batch, and everything is sent in one upsert
    // request.
    const QString userId = requireUserId(*m_client);
    QJsonArray rows;
    for (const InterviewAnswer& answer : answers) {
        QJsonObject row = answer.toJson();
        row.insert(QStringLiteral("user_id"), userId);
        if (answer.id.isEmpty())
            row.insert(QStringLiteral("id"), newRowId());
        rows.append(row);
    }
    co_await m_client->from(kAnswers).upsert(rows).execute();
}

QCoro::Task<void> InterviewPrepRepository::deleteQuestion(QString id) {
    const WriteNotice notice(m_observeWrite, kQuestions);
    co_await m_client->from(kQuestions).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<void> InterviewPrepRepository::deleteAnswer(QString id) {
    const WriteNotice notice(m_observeWrite, kAnswers);
    co_await m_client->from(kAnswers).del().eq(QStringLiteral("id"), id).execute();
}

QCoro::Task<void> InterviewPrepRepository::seedStarterQuestionsIfNeeded(QString userId) {
    const auto flights = m_seeding; // the repository may go while this runs
    // value() yields a null pointer when no run is under way for this user.
    if (const auto running = flights->value(userId)) {
        co_await *running;
        co_return;
    }
    const auto flight = std::make_shared<SeedFlight>();
    // The flight is registered before the first await, so any caller that arrives during seedOnce
    // finds it.
    flights->insert(userId, flight);
    std::exception_ptr failure;
    try {
        co_await seedOnce(m_client, userId);
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry is removed before waiters resume, so a call after a failed run starts a fresh
    // attempt instead of reusing the failure.
    flights->remove(userId);
    flight->finish(failure);
    // The starting caller gets the same exception that its waiters were given.
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vorlin
