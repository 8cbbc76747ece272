/*
 * Makes a resume draft from a job description and the signed-in user's profile, then stores it.
 * generate runs in order: read the job description, optionally fetch a company page, load the
 * profile as Markdown, read the API key, stream the draft from the AI client, save it. After every
 * await it checks that owner still exists and returns an abandoned result if not, before looking
 * at any failure. Failures are kept in one optional text and turned into a result; text that
 * arrived before a failure is returned for display but not saved.
 */
#include "services/resume_draft_service.h"

#include "core/screen_exception.h"
#include "repositories/profile_repository.h"
#include "repositories/resume_repository.h"
#include "screens/profile/profile_loader.h"
#include "services/anthropic_client.h"
#include "services/docx_text.h"
#include "services/profile_markdown.h"
#include "services/secure_settings.h"
#include "services/url_text.h"

#include <ui/error_text.h>

#include <QCoro/QCoroAsyncGenerator>
#include <QDate>

namespace vorlin {

namespace {

// The longest start of `text` that takes at most `room` bytes in UTF-8, never half a character.
QString startWithin(const QString& text, qsizetype room) {
    // Counts UTF-8 bytes per code point: "aé😀" with room 4 takes a (1) and é (2), then 😀 needs 4
    // more and stops, giving "aé". A lone surrogate counts as 3 bytes and one code unit.
    qsizetype bytes = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const char32_t c =
            text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate()
                ? QChar::surrogateToUcs4(text.at(at), text.at(at + 1))
                : text.at(at).unicode();
        const qsizetype size = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        if (bytes + size > room)
            break;
        bytes += size;
        at += c >= 0x10000 ? 2 : 1;
    }
    return text.left(at);
}

// What the job description resolved to: its text, or the bytes of a PDF.
struct JobDescription {
    std::optional<QString> text;
    std::optional<QByteArray> pdf;
};

QString extensionOf(const QString& fileName) {
    // A name without a dot is taken whole as its extension.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
}

// On success exactly one of text or pdf is set. PDF bytes are passed on unread, and a file without
// bytes counts as empty.
QCoro::Task<JobDescription> readJobDescription(const DraftRequest& request) {
    JobDescription jd;
    switch (request.source) {
    case DraftRequest::Source::paste: {
        const QString text = request.pastedText.trimmed();
        if (text.isEmpty())
            throw ScreenException(QStringLiteral("Paste a job description first."));
        jd.text = text;
        break;
    }
    case DraftRequest::Source::url: {
        const QString url = request.jobUrl.trimmed();
        if (url.isEmpty())
            throw ScreenException(QStringLiteral("Enter a job description URL first."));
        jd.text = co_await fetchUrlText(url);
        break;
    }
    case DraftRequest::Source::file: {
        if (!request.file)
            throw ScreenException(QStringLiteral("Pick a PDF or DOCX first."));
        const QString extension = extensionOf(request.file->name);
        const QByteArray bytes = request.file->bytes.value_or(QByteArray());
        if (extension == u"docx") {
            jd.text = co_await extractDocxTextOnPool(bytes);
            if (jd.text->trimmed().isEmpty())
                throw ScreenException(QStringLiteral("DOCX appears to contain no text."));
        } else if (extension == u"pdf") {
            jd.pdf = bytes;
        } else {
            throw ScreenException(QStringLiteral("Unsupported file type: ") + extension);
        }
        break;
    }
    }
    co_return jd;
}

// The failure's words: a page that could not be read says why in its own, the rest in the shared ones.
QString failureText() {
    try {
        throw;
    } catch (const UrlFetchException& e) {
        return e.message();
    } catch (...) {
        return kit::ui::errorText(std::current_exception());
    }
}

// showDraft lets the caller show text that arrived before the failure.
DraftResult failed(QString failure, QString draft = {}, bool showDraft = false) {
    DraftResult result;
    result.failure = std::move(failure);
    result.draft = std::move(draft);
    result.showDraft = showDraft;
    return result;
}

DraftResult abandoned() {
    DraftResult result;
    result.abandoned = true;
    return result;
}

} // namespace

ResumeDraftService::ResumeDraftService(std::optional<QString> userId,
                                       std::shared_ptr<ProfileRepository> profiles,
                                       std::shared_ptr<ResumeRepository> resumes)
    : m_userId(std::move(userId))
    , m_profiles(std::move(profiles))
    , m_resumes(std::move(resumes)) {}

// The job description's failure is recorded and returned only after the owner check, so a screen
// that closed meanwhile gets abandoned rather than an error.
QCoro::Task<DraftResult> ResumeDraftService::generate(DraftRequest request, DraftProgress progress,
                                                      QPointer<QObject> owner) {
    JobDescription jd;
    std::optional<QString> failure;
    try {
        jd = co_await readJobDescription(request);
    } catch (...) {
        failure = failureText();
    }
    if (!owner)
        co_return abandoned();
    if (failure)
        co_return failed(*failure);

    std::optional<QString> companyContext;
    const QString companyUrl = request.companyUrl.trimmed();
    if (!companyUrl.isEmpty()) {
        try {
            // A failed company page is not an error; companyContext stays empty.
            companyContext = co_await fetchUrlText(companyUrl);
        } catch (...) {
            // The draft is made without company context.
        }
        if (!owner)
            co_return abandoned();
    }

    // Checked only after the job description and company page have been read.
    if (!m_userId)
        co_return failed(QStringLiteral("You must be signed in."));
    QString profileMarkdown;
    QString key;
    try {
        const LoadedProfile loaded = co_await loadProfile(m_profiles, *m_userId);
        if (!owner)
            co_return abandoned();
        profileMarkdown = buildProfileMarkdown(loaded.profile, loaded.jobs, loaded.skills, loaded.education,
                                               loaded.certifications, loaded.volunteer);
        if (profileMarkdown.isEmpty())
            co_return failed(
                QStringLiteral("Your profile is empty. Add some experience, skills, or education first."));
        SecureSettings settings;
        const std::optional<QString> stored = co_await settings.getAnthropicApiKey();
        if (!owner)
            co_return abandoned();
        if (!stored || stored->isEmpty())
            co_return failed(
                QStringLiteral("Add your Anthropic API key in Settings \u2192 Anthropic API Key first."));
        key = *stored;
    } catch (...) {
        // A failing profile read or keychain is shown, not swallowed.
        failure = kit::ui::errorText(std::current_exception());
    }
    if (!owner)
        co_return abandoned();
    if (failure)
        co_return failed(*failure);

    if (progress.streaming)
        progress.streaming();
    // The owner going away ends the request, also while the service sends nothing.
    const auto client = std::make_shared<AnthropicClient>(key);
    AnthropicClient::closeWhenDestroyed(owner, client);
    QString draft;
    {
        // The generator lives in this block and is destroyed at its end, before the stop reason is
        // read and the client closed.
        QCoro::AsyncGenerator<QString> stream =
            client->generateResumeStream(profileMarkdown, jd.text, jd.pdf, companyContext);
        qsizetype draftBytes = 0;
        try {
            auto it = co_await stream.begin();
            while (it != stream.end()) {
                // The owner left while the draft streams: stop reading and store nothing.
                if (!owner)
                    break;
                QString piece = *it;
                qsizetype pieceBytes = piece.toUtf8().size();
                // A service that never stops writing is stopped here; what fits is kept.
                const bool overCap = draftBytes + pieceBytes > maxDraftBytes;
                if (overCap) {
                    piece = startWithin(piece, maxDraftBytes - draftBytes);
                    pieceBytes = piece.toUtf8().size();
                    failure = QStringLiteral("The draft was cut at 1 MB of text; what came is kept.");
                }
                draftBytes += pieceBytes;
                draft += piece;
                if (progress.piece)
                    progress.piece(piece);
                if (overCap)
                    break;
                co_await ++it;
            }
        } catch (const AnthropicException& e) {
            failure = aiFailureText(e);
        } catch (...) {
            failure = kit::ui::errorText(std::current_exception());
        }
    }
    // Read before close; "max_tokens" means the service stopped at its length limit, and this is
    // reported only once the draft is saved.
    const bool cutOff = client->streamStopReason() == QStringLiteral("max_tokens");
    client->close();
    if (!owner)
        co_return abandoned();
    // What came before a failure stays readable, so that it can be copied; it is not stored.
    if (failure)
        co_return failed(*failure, draft, !draft.isEmpty());
    if (progress.drafted)
        progress.drafted();

    const QString title = request.title.trimmed();
    const QString role = request.targetRole.trimmed();
    const QString company = request.targetCompany.trimmed();
    ResumeRepository::NewResume row;
    row.companyContext = companyContext;
    row.content = draft;
    // A PDF job description is stored as placeholder text, not as its bytes.
    row.jobDescription = jd.text.value_or(QStringLiteral("(uploaded PDF)"));
    row.targetCompany = company.isEmpty() ? std::nullopt : std::optional<QString>(company);
    row.targetRole = role.isEmpty() ? std::nullopt : std::optional<QString>(role);
    row.title = title.isEmpty() ? defaultResumeTitle(role, company) : title;
    DraftResult result;
    result.draft = draft;
    try {
        // A save failure still returns the full draft for display.
        result.resumeId = (co_await m_resumes->create(row)).id;
    } catch (...) {
        failure =
            QStringLiteral("Generated, but save failed: ") + kit::ui::errorText(std::current_exception());
    }
    if (failure)
        co_return failed(*failure, draft, true);
    result.cutOff = cutOff;
    co_return result;
}

// Trims again because it can be called directly: "Engineer" and "Acme" give "Engineer @ Acme",
// only a company gives "Resume for Acme", and neither gives "Resume " with today's date as
// yyyy-MM-dd.
QString defaultResumeTitle(const QString& targetRole, const QString& targetCompany) {
    const QString role = targetRole.trimmed();
    const QString company = targetCompany.trimmed();
    if (!role.isEmpty() && !company.isEmpty())
        return role + QStringLiteral(" @ ") + company;
    if (!role.isEmpty())
        return role;
    if (!company.isEmpty())
        return QStringLiteral("Resume for ") + company;
    return QStringLiteral("Resume ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace vorlin
