#pragma once

#include "models/listed_interview.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// Reads and writes `interviews` and the links in `interview_contacts`. Interviews travel as maps of
// column values exactly as the backend returns them. Backend failures pass unchanged.
class InterviewRepository {
public:
    explicit InterviewRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // The signed-in user's interviews (of one company when given), latest scheduled first, each with
    // `companies` holding the company's name; empty (no request) when signed out.
    QCoro::Task<QList<QJsonObject>> fetchInterviews(std::optional<QString> companyId = std::nullopt);
    // The same of every company, each made into its record as its page arrives.
    QCoro::Task<QList<ListedInterview>> fetchListedInterviews();
    // The user's interviews scheduled from `from` until before `until` (UTC texts), counted by the server.
    QCoro::Task<qint64> countInterviewsBetween(QString userId, QString from, QString until);
    // The first `limit` interviews from `from` on, soonest first, each with `companies` as above.
    QCoro::Task<QList<QJsonObject>> fetchUpcomingInterviews(QString userId, QString from, int limit);
    // The `outcome` of each of the user's interviews, oldest first.
    QCoro::Task<QJsonArray> fetchOutcomes(QString userId);
    // Sets `user_id` and `created_at` in `values`; NotSignedInError before any request when signed out.
    QCoro::Task<QJsonObject> createInterview(QJsonObject& values);
    QCoro::Task<QJsonObject> updateInterview(QString id, QJsonObject values);
    QCoro::Task<void> deleteInterview(QString id);

    // The links with `contacts` holding each contact, by the contact's name.
    QCoro::Task<QList<QJsonObject>> fetchInterviewContacts(QString interviewId);
    // An upsert: repeating it is harmless.
    QCoro::Task<void> linkContactToInterview(QString interviewId, QString contactId);
    QCoro::Task<void> unlinkContactFromInterview(QString interviewId, QString contactId);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
