#include "providers/repository_providers.h"

#include "providers/auth_providers.h"

namespace vorlin {

namespace {
template <class R> auto makeRepository() {
    return [](kit::state::Ref& ref) { return std::make_shared<R>(ref.watch(supabaseClientProvider)); };
}
} // namespace

const kit::state::StateProvider<CompanyWrites> companyWritesProvider{
    [](kit::state::Ref&) { return CompanyWrites{}; }, {.name = "companyWrites"}};

namespace {
repository::WriteObserver companyWritesObserver(kit::state::Ref& ref) {
    const std::weak_ptr<kit::state::StateController<CompanyWrites>> writes =
        ref.notifier(companyWritesProvider);
    return [writes](bool ended) {
        if (const auto counter = writes.lock())
            counter->update([ended](CompanyWrites counts) {
                ++(ended ? counts.ended : counts.sent);
                return counts;
            });
    };
}

// A repository whose writes are counted in companyWritesProvider.
template <class R> auto makeCountedRepository() {
    return [](kit::state::Ref& ref) {
        auto repository = std::make_shared<R>(ref.watch(supabaseClientProvider));
        repository->setWriteObserver(companyWritesObserver(ref));
        return repository;
    };
}
} // namespace

const kit::state::Provider<std::shared_ptr<CompanyRepository>> companyRepositoryProvider{
    makeCountedRepository<CompanyRepository>(), {.name = "companyRepository"}};
const kit::state::Provider<std::shared_ptr<ActionRepository>> actionRepositoryProvider{
    makeCountedRepository<ActionRepository>(), {.name = "actionRepository"}};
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
