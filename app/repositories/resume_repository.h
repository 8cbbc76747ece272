#pragma once

#include "models/resume.h"
#include "repositories/repository_support.h"

#include <backend/backend_client.h>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

namespace vorlin {

// Tailored resumes, rows of `resumes`. Ids and both time stamps come from the backend. Backend failures
// pass unchanged.
class ResumeRepository {
public:
    // The columns of a new resume; none is sent as null.
    struct NewResume {
        std::optional<QString> companyContext{};
        std::optional<QString> content{};
        std::optional<QString> jobDescription{};
        std::optional<QString> targetCompany{};
        std::optional<QString> targetRole{};
        std::optional<QString> title{};
    };
    struct ResumeEdit {
        QString content;
        QString title;
    };

    explicit ResumeRepository(kit::backend::BackendClient* client)
        : m_client(client) {}

    // Told as each write goes out and as it ends, with the table it writes.
    void setWriteObserver(repository::WriteObserver observer) { m_observeWrite = std::move(observer); }

    // Newest first.
    QCoro::Task<QList<Resume>> fetchAll(QString userId);
    QCoro::Task<std::optional<Resume>> fetchOne(QString id);
    // Owned by the current user (NotSignedInError before any request when signed out).
    // `id`: the one the caller keeps for retries of the same action (else one is made).
    QCoro::Task<Resume> create(NewResume resume, std::optional<QString> id = std::nullopt);
    // Sets `title` and `content`; fails when no row has the id.
    QCoro::Task<Resume> update(QString id, ResumeEdit edit);
    QCoro::Task<void> deleteResume(QString id);

private:
    kit::backend::BackendClient* m_client;
    repository::WriteObserver m_observeWrite;
};

} // namespace vorlin
