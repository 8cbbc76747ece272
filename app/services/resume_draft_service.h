#pragma once

#include <platform/platform.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vorlin {

class ProfileRepository;
class ResumeRepository;

// What the user asked a draft for: the job description from one source, the optional company page and
// how the stored resume is named.
struct DraftRequest {
    enum class Source { paste, file, url };
    Source source = Source::paste;
    QString pastedText;
    QString jobUrl;
    std::optional<kit::platform::PickedFile> file;
    QString companyUrl;
    QString title;
    QString targetRole;
    QString targetCompany;
};

// How a draft's generation ended: stored as `resumeId`, or with one failure in the user's words.
struct DraftResult {
    std::optional<QString> resumeId;
    std::optional<QString> failure;
    // The draft as it came (cut at the cap).
    QString draft;
    // With a failure: the draft that came is shown with it, so that it can be copied.
    bool showDraft = false;
    // Stored, but the service stopped at its length limit.
    bool cutOff = false;
    // The owner went away: nothing was stored and nothing is to be shown.
    bool abandoned = false;
};

// What the caller shows while a draft is made; each callback runs only while the owner exists.
struct DraftProgress {
    // The inputs are read: the draft starts streaming.
    std::function<void()> streaming;
    // The next piece of the draft.
    std::function<void(const QString& piece)> piece;
    // The stream has ended well; storing follows.
    std::function<void()> drafted;
};

// Makes a resume for one job from the user's profile: reads the job description, the profile and the
// API key, streams the draft from the AI service and stores it as a new resume. Once `owner` is gone the
// work stops at its next step and changes nothing more (a request in flight is closed).
class ResumeDraftService {
public:
    // The most of a draft that is read, in bytes of UTF-8.
    static constexpr qsizetype maxDraftBytes = 1024 * 1024;

    ResumeDraftService(std::optional<QString> userId, std::shared_ptr<ProfileRepository> profiles,
                       std::shared_ptr<ResumeRepository> resumes);

    QCoro::Task<DraftResult> generate(DraftRequest request, DraftProgress progress, QPointer<QObject> owner);

private:
    std::optional<QString> m_userId;
    std::shared_ptr<ProfileRepository> m_profiles;
    std::shared_ptr<ResumeRepository> m_resumes;
};

// The title of a resume without one, from the trimmed target role and company and today's date.
QString defaultResumeTitle(const QString& targetRole, const QString& targetCompany);

} // namespace vorlin
