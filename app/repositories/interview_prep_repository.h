#pragma once

#include "models/interview_prep.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>

namespace vorlin {

// Interview-preparation questions (`interview_questions`) and their answers (`interview_answers`).
// Backend failures pass unchanged.
class InterviewPrepRepository {
public:
    explicit InterviewPrepRepository(kit::backend::BackendClient* client);

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // By `category` descending, then `position` descending; rows without a value last.
    QCoro::Task<QList<InterviewQuestion>> fetchQuestions(QString userId);
    // By `position` descending, rows without one last.
    QCoro::Task<QList<InterviewAnswer>> fetchAnswers(QString userId);
    // With the current user as owner (NotSignedInError before any request when signed out); an empty id
    // lets the backend assign one. The stored record.
    QCoro::Task<InterviewQuestion> upsertQuestion(InterviewQuestion question);
    QCoro::Task<InterviewAnswer> upsertAnswer(InterviewAnswer answer);
    // The whole rows in one request, so that either all are stored or none (the current user as owner).
    // An empty list sends nothing.
    QCoro::Task<void> upsertAnswers(QList<InterviewAnswer> answers);
    // The question's answers are left to the backend.
    QCoro::Task<void> deleteQuestion(QString id);
    QCoro::Task<void> deleteAnswer(QString id);

    // Gives the user the fifteen starter questions once. Remembered in the `interview_prep_seeded` flag
    // of the user's `profiles` row, which the seeding makes (with the signed-in user's e-mail and both
    // stamps now) when there is none; a user who already has questions without the flag (it could not be
    // stored) is not given them again. Concurrent calls for one user share one run.
    QCoro::Task<void> seedStarterQuestionsIfNeeded(QString userId);

private:
    struct SeedFlight;

    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
    std::shared_ptr<QHash<QString, std::shared_ptr<SeedFlight>>> m_seeding;
};

} // namespace vorlin
