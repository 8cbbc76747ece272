// InterviewPrepRepository against the local backend: questions, answers and the one-time starter set.

#include "backend_session.h"

#include "repositories/interview_prep_repository.h"
#include "repositories/profile_repository.h"

#include <platform/fakes.h>

#include <QTest>

using namespace vorlin;

namespace {

// Seeding is awaited before the fetch starts, so the fetch sees whatever seeding stored. The
// concurrent test creates two of these tasks before awaiting either.
QCoro::Task<QList<InterviewQuestion>> seedThenFetch(InterviewPrepRepository* repository, QString userId) {
    co_await repository->seedStarterQuestionsIfNeeded(userId);
    co_return co_await repository->fetchQuestions(userId);
}

// Keeps the fetched order, so a comparison against a QStringList checks the order as well as the
// prompts.
QStringList promptsOf(const QList<InterviewQuestion>& questions) {
    QStringList prompts;
    for (const InterviewQuestion& q : questions)
        prompts << q.prompt;
    return prompts;
}

} // namespace

// Each test function gets its own signed-in user and repository from init. It checks results both
// through InterviewPrepRepository and by reading tables directly through api.
class TestInterviewPrepRepository : public QObject {
    Q_OBJECT

    kit::platform::Fakes fakes;
    SignedIn session;
    std::unique_ptr<InterviewPrepRepository> repository;
    // Reads and writes tables directly, outside the repository. The tests use it to plant rows the
    // repository would not make and to inspect what was stored.
    test_support::BackendApi api;

    // Counts the session user's question rows by selecting only their ids, filtered on user_id.
    // The count comes straight from the table, so it does not depend on fetchQuestions.
    qsizetype storedQuestions() const {
        return api
            .selectRows(QStringLiteral("interview_questions"), "select=id&user_id=eq." + session.userId(),
                        session.token())
            .size();
    }
    // Returns Undefined when the user has no profile row. Callers can therefore tell a missing row
    // apart from a row whose flag is false or null.
    QJsonValue seededFlag() const {
        const QJsonArray rows =
            api.selectRows(QStringLiteral("profiles"),
                           "select=interview_prep_seeded&id=eq." + session.userId(), session.token());
        return rows.isEmpty() ? QJsonValue(QJsonValue::Undefined)
                              : rows.first().toObject().value(QStringLiteral("interview_prep_seeded"));
    }
    // Gives the user a profile row before seeding runs. theFlagStopsSeeding shows that the flag on
    // such a row reads false.
    void createProfileRow() {
        const QDateTime now = QDateTime::currentDateTime();
        awaitTask(ProfileRepository(session.client.get())
                      .upsertProfile(Profile{.id = session.userId(),
                                             .fullName = QStringLiteral("Ada"),
                                             .email = session.user.email,
                                             .phone = std::nullopt,
                                             .location = std::nullopt,
                                             .linkedinUrl = std::nullopt,
                                             .summary = std::nullopt,
                                             .targetRoles = {},
                                             .createdAt = now,
                                             .updatedAt = now}));
    }
    // Sends no user_id, yet the tests expect the row to be listed under the session's user. The
    // category is a QJsonValue so that a null category can be planted. Returns the new row's id,
    // or an empty string if the response has none.
    QString insertQuestion(const QJsonValue& category, const QString& prompt) {
        return api
            .insertRow(QStringLiteral("interview_questions"), session.token(),
                       {{QStringLiteral("prompt"), prompt}, {QStringLiteral("category"), category}})
            .value(QStringLiteral("id"))
            .toString();
    }

private Q_SLOTS:
    // QTest calls init before every test function, so each test starts with installed fakes, a new
    // session and a repository over that session's client.
    void init() {
        fakes = kit::platform::installFakes();
        session = signInNewUser(QStringLiteral("prep"));
        repository = std::make_unique<InterviewPrepRepository>(session.client.get());
    }
    void cleanup() {
        // The repository is dropped before the session because it was given a raw pointer to
        // session.client.
        repository.reset();
        session = {};
    }

    // With no profile row at all, seeding must store the starter questions and also create the row
    // that carries the flag.
    void starterSetComesOnceWithoutAProfileRow() {
        const QList<InterviewQuestion> questions =
            awaitTask(seedThenFetch(repository.get(), session.userId()));
        QCOMPARE(questions.size(), 15);
        QList<int> positions;
        for (const InterviewQuestion& q : questions) {
            positions << q.position;
            QCOMPARE(q.userId, session.userId());
        }
        // Categories descending (technical, system_design, general, behavioral), positions descending.
        QCOMPARE(positions, (QList<int>{12, 11, 10, 14, 13, 4, 3, 2, 1, 0, 9, 8, 7, 6, 5}));
        // Traced through the positions above: index 0 is technical at position 12, and index 3
        // opens system_design at 14. Index 9 is the last general question, at position 0. Index 14
        // is the last behavioral one, at position 5.
        QCOMPARE(questions[0].prompt, QStringLiteral("What's a technology or tool you've recently learned?"));
        QCOMPARE(questions[0].category, QStringLiteral("technical"));
        QCOMPARE(questions[3].prompt, QStringLiteral("Design a social media feed."));
        QCOMPARE(questions[9].prompt, QStringLiteral("Tell me about yourself."));
        QCOMPARE(questions[9].category, QStringLiteral("general"));
        QCOMPARE(questions[14].prompt,
                 QStringLiteral("Tell me about a time you faced a difficult conflict at work."));
        // The seeding made the row that remembers it.
        QCOMPARE(seededFlag(), QJsonValue(true));
        // The profile row made by seeding has the account email and a null full name. Its
        // created_at must lie within 60 seconds of now, in either direction.
        const QJsonObject row =
            api.selectRows(QStringLiteral("profiles"), "id=eq." + session.userId(), session.token())
                .first()
                .toObject();
        QCOMPARE(row.value(QStringLiteral("email")).toString(), session.user.email);
        QVERIFY(row.value(QStringLiteral("full_name")).isNull());
        const QDateTime created =
            QDateTime::fromString(row.value(QStringLiteral("created_at")).toString(), Qt::ISODateWithMs);
        QVERIFY(qAbs(created.secsTo(QDateTime::currentDateTime())) < 60);

        // A second seeding leaves 15 rows. After all 15 are deleted, seeding still adds nothing,
        // so the stored flag decides, not an empty question table.
        awaitTask(repository->seedStarterQuestionsIfNeeded(session.userId()));
        QCOMPARE(storedQuestions(), 15);
        for (const InterviewQuestion& q : questions)
            awaitTask(repository->deleteQuestion(q.id));
        awaitTask(repository->seedStarterQuestionsIfNeeded(session.userId()));
        QCOMPARE(storedQuestions(), 0);
    }

    // The user has no profile row but already has a question of their own. Seeding must add
    // nothing, so the fetch returns only that question.
    void ownQuestionsWithoutARowAreKept() {
        insertQuestion(QStringLiteral("technical"), QStringLiteral("Own question"));
        awaitTask(repository->seedStarterQuestionsIfNeeded(session.userId()));
        QCOMPARE(promptsOf(awaitTask(repository->fetchQuestions(session.userId()))),
                 QStringList{QStringLiteral("Own question")});
    }

    // Two answers on one question: the first is stored as default, and the second is stored with
    // content and no default.
    void defaultsSwitchInOneRequest() {
        const QString question = insertQuestion(QStringLiteral("general"), QStringLiteral("Q"));
        InterviewAnswer first;
        first.questionId = question;
        first.isDefault = true;
        // Each answer is replaced by the upsert result so that it carries the id the backend
        // assigned. The ids are needed to match rows below.
        first = awaitTask(repository->upsertAnswer(first));
        InterviewAnswer second;
        second.questionId = question;
        second.content = QStringLiteral("kept");
        second = awaitTask(repository->upsertAnswer(second));
        // Both rows go in one upsertAnswers call. The loop below expects only second to end up
        // default, with its content "kept" unchanged.
        awaitTask(repository->upsertAnswers({first.copyWith(false), second.copyWith(true)}));
        const QList<InterviewAnswer> stored = awaitTask(repository->fetchAnswers(session.userId()));
        QCOMPARE(stored.size(), 2);
        for (const InterviewAnswer& answer : stored) {
            QCOMPARE(answer.isDefault, answer.id == second.id);
            if (answer.id == second.id)
                QCOMPARE(answer.content, std::optional<QString>(QStringLiteral("kept")));
        }
    }

    // The profile row exists and two seed-then-fetch tasks are created before either is awaited.
    // Each fetch must still see 15 questions, with 15 stored rows, not 30, and the flag set.
    void concurrentFirstFetchesSeedOnce() {
        createProfileRow();
        auto first = seedThenFetch(repository.get(), session.userId());
        auto second = seedThenFetch(repository.get(), session.userId());
        QCOMPARE(awaitTask(std::move(first)).size(), 15);
        QCOMPARE(awaitTask(std::move(second)).size(), 15);
        QCOMPARE(storedQuestions(), 15);
        QCOMPARE(seededFlag(), QJsonValue(true));
    }

    // Once the flag is true, deleting one starter question and seeding again leaves 14 rows. The
    // set is not refilled.
    void theFlagStopsSeeding() {
        createProfileRow();
        QCOMPARE(seededFlag(), QJsonValue(false));
        const QList<InterviewQuestion> questions =
            awaitTask(seedThenFetch(repository.get(), session.userId()));
        QCOMPARE(seededFlag(), QJsonValue(true));

        awaitTask(repository->deleteQuestion(questions[0].id));
        awaitTask(repository->seedStarterQuestionsIfNeeded(session.userId()));
        QCOMPARE(storedQuestions(), 14);
    }

    // The profile row exists with the flag false, and the user already has a question. Seeding
    // adds no starter set but still sets the flag to true.
    void questionsWithoutTheFlagAreKept() {
        createProfileRow();
        insertQuestion(QStringLiteral("general"), QStringLiteral("Own question"));
        awaitTask(repository->seedStarterQuestionsIfNeeded(session.userId()));
        QCOMPARE(promptsOf(awaitTask(repository->fetchQuestions(session.userId()))),
                 QStringList{QStringLiteral("Own question")});
        QCOMPARE(seededFlag(), QJsonValue(true));
    }

    // A new question gets an id and the session's owner. Editing keeps the same id. The fetch puts
    // the categorised question before the uncategorised one, though the uncategorised one was
    // inserted first.
    void questionsUpsertedAndUncategorisedLast() {
        const QString uncategorised = insertQuestion(QJsonValue(), QStringLiteral("No category"));
        InterviewQuestion fresh;
        fresh.prompt = QStringLiteral("Why us?");
        fresh.category = QStringLiteral("behavioral");
        const InterviewQuestion stored = awaitTask(repository->upsertQuestion(fresh));
        QVERIFY(!stored.id.isEmpty());
        QCOMPARE(stored.userId, session.userId());

        const InterviewQuestion edited = awaitTask(repository->upsertQuestion(
            stored.copyWith(QStringLiteral("technical"), QStringLiteral("Why this team?"))));
        QCOMPARE(edited.id, stored.id);
        const QList<InterviewQuestion> questions = awaitTask(repository->fetchQuestions(session.userId()));
        QCOMPARE(promptsOf(questions), (QStringList{"Why this team?", "No category"}));
        QCOMPARE(questions[1].id, uncategorised);
        // The row was stored with a null category, yet the model reads it back as "general".
        QCOMPARE(questions[1].category, QStringLiteral("general"));
    }

    // Answers are expected by position, highest first, with a null position after all numbered
    // ones.
    void answersByPositionDescending() {
        const QString question = insertQuestion(QStringLiteral("general"), QStringLiteral("Q"));
        // Builds a STAR-format answer with one tag at the given position and label. It upserts the
        // answer and returns the stored copy.
        const auto answer = [&](int position, const QString& label) {
            InterviewAnswer a;
            a.questionId = question;
            a.variantLabel = label;
            a.position = position;
            a.format = QStringLiteral("star");
            a.situation = QStringLiteral("S");
            a.tags = {QStringLiteral("lead")};
            return awaitTask(repository->upsertAnswer(a));
        };
        const InterviewAnswer low = answer(0, QStringLiteral("low"));
        QVERIFY(!low.id.isEmpty());
        QCOMPARE(low.userId, session.userId());
        // isStar holds here because format was set to "star".
        QVERIFY(low.isStar());
        QCOMPARE(low.tags, QStringList{QStringLiteral("lead")});
        answer(2, QStringLiteral("high"));
        // Planted directly with a null position, which upsertAnswer is not given here, to check
        // where unplaced answers sort.
        api.insertRow(QStringLiteral("interview_answers"), session.token(),
                      {{QStringLiteral("question_id"), question},
                       {QStringLiteral("variant_label"), QStringLiteral("unplaced")},
                       {QStringLiteral("position"), QJsonValue()}});

        QStringList labels;
        for (const InterviewAnswer& a : awaitTask(repository->fetchAnswers(session.userId())))
            labels << a.variantLabel;
        // Positions 2, then 0, then null give high, low, unplaced.
        QCOMPARE(labels, (QStringList{"high", "low", "unplaced"}));

        // Deleting one of the three answers leaves two.
        awaitTask(repository->deleteAnswer(low.id));
        QCOMPARE(awaitTask(repository->fetchAnswers(session.userId())).size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestInterviewPrepRepository)
#include "test_interview_prep_repository.moc"
