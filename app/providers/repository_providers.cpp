#include "providers/repository_providers.h"

#include "providers/auth_providers.h"

namespace vorlin {

namespace {
template <class R> auto makeRepository() {
    return [](kit::state::Ref& ref) { return std::make_shared<R>(ref.watch(supabaseClientProvider)); };
}
} // namespace

const kit::state::Provider<std::shared_ptr<CompanyRepository>> companyRepositoryProvider{
    makeRepository<CompanyRepository>(), {.name = "companyRepository"}};
const kit::state::Provider<std::shared_ptr<ContactRepository>> contactRepositoryProvider{
    makeRepository<ContactRepository>(), {.name = "contactRepository"}};
const kit::state::Provider<std::shared_ptr<ApplicationRepository>> applicationRepositoryProvider{
    makeRepository<ApplicationRepository>(), {.name = "applicationRepository"}};
const kit::state::Provider<std::shared_ptr<InterviewRepository>> interviewRepositoryProvider{
    makeRepository<InterviewRepository>(), {.name = "interviewRepository"}};
const kit::state::Provider<std::shared_ptr<OfferRepository>> offerRepositoryProvider{
    makeRepository<OfferRepository>(), {.name = "offerRepository"}};
const kit::state::Provider<std::shared_ptr<AttachmentRepository>> attachmentRepositoryProvider{
    makeRepository<AttachmentRepository>(), {.name = "attachmentRepository"}};
const kit::state::Provider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider{
    makeRepository<ProfileRepository>(), {.name = "profileRepository"}};
const kit::state::Provider<std::shared_ptr<ResumeRepository>> resumeRepositoryProvider{
    makeRepository<ResumeRepository>(), {.name = "resumeRepository"}};
const kit::state::Provider<std::shared_ptr<ReminderRepository>> reminderRepositoryProvider{
    makeRepository<ReminderRepository>(), {.name = "reminderRepository"}};
const kit::state::Provider<std::shared_ptr<InterviewPrepRepository>> interviewPrepRepositoryProvider{
    makeRepository<InterviewPrepRepository>(), {.name = "interviewPrepRepository"}};

} // namespace vorlin
