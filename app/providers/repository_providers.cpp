/*
 * Counts the writes per backend table and shares those counts with the rest of the app. Each
 * repository provider builds its repository over the shared client and installs a write observer.
 * That observer bumps the `TableWrites` entry of the table it names. `companyWritesProvider` sums
 * the company and action-item entries. `refreshOnWrites` lets a provider rebuild itself when a
 * stored count moves. Only repositories built through these providers feed the counts.
 */
#include "providers/repository_providers.h"

#include "providers/auth_providers.h"

namespace vorlin {

// Every table name gets its own entry, starting at zero counts the first time it is asked for.
const kit::state::StateProviderFamily<TableWrites, QString> tableWritesProvider{
    [](kit::state::Ref&, const QString&) { return TableWrites{}; }, {.name = "tableWrites"}};

const kit::state::Provider<CompanyWrites> companyWritesProvider{
    [](kit::state::Ref& ref) {
        // Watching both entries recomputes the sum whenever either table's counts change.
        const TableWrites companies = ref.watch(tableWritesProvider(QStringLiteral("companies")));
        const TableWrites actions = ref.watch(tableWritesProvider(QStringLiteral("action_items")));
        // The sum is taken field by field. For example, companies {2,1,1} plus actions {1,1,0}
        // gives {3,2,1}.
        return CompanyWrites{companies.sent + actions.sent, companies.ended + actions.ended,
                             companies.stored + actions.stored};
    },
    {.name = "companyWrites"}};

void refreshOnWrites(const kit::state::Ref& ref, std::initializer_list<QString> tables) {
    for (const QString& table : tables) {
        // The last stored count seen is kept in a shared int because the listener is copied. The
        // shared int lets each call compare against the value from the previous call.
        const auto stored = std::make_shared<int>(ref.read(tableWritesProvider(table)).stored);
        ref.listen(tableWritesProvider(table), [ref, stored](const TableWrites& writes) {
            // Only a change in `stored` matters here. A write that was only sent, or that ended in
            // failure, leaves `stored` unchanged and triggers nothing.
            if (writes.stored == *stored)
                return;
            *stored = writes.stored;
            // The provider that called `refreshOnWrites` is computed again, once per listened
            // table whose stored count moved.
            ref.invalidateSelf();
        });
    }
}

namespace {

// Each repository over the shared backend client and the repositories it writes through, its writes
// told on the feeds of their tables.
template <class R, class... Uses>
auto makeRepository(const kit::state::Provider<std::shared_ptr<Uses>>&... uses) {
    return [&uses...](kit::state::Ref& ref) {
        // The repository's constructor receives the backend client first, then each repository in
        // `uses`, in the order given.
        auto repository = std::make_shared<R>(ref.watch(supabaseClientProvider), ref.watch(uses)...);
        repository->setWriteObserver([ref](const QString& table, repository::WriteStep step) {
            ref.notifier(tableWritesProvider(table))->update([step](TableWrites writes) {
                // A `sent` step bumps `sent`, and any other step bumps `ended`. A `stored` step
                // also bumps `stored`. So one successful write goes {0,0,0} → {1,0,0} → {1,1,1}.
                ++(step == repository::WriteStep::sent ? writes.sent : writes.ended);
                if (step == repository::WriteStep::stored)
                    ++writes.stored;
                return writes;
            });
        });
        return repository;
    };
}

} // namespace

const kit::state::Provider<std::shared_ptr<ActionRepository>> actionRepositoryProvider{
    makeRepository<ActionRepository>(), {.name = "actionRepository"}};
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
// The company repository is the only one built over another repository: it receives the attachment
// repository as an extra constructor argument.
const kit::state::Provider<std::shared_ptr<CompanyRepository>> companyRepositoryProvider{
    makeRepository<CompanyRepository>(attachmentRepositoryProvider), {.name = "companyRepository"}};
const kit::state::Provider<std::shared_ptr<ProfileRepository>> profileRepositoryProvider{
    makeRepository<ProfileRepository>(), {.name = "profileRepository"}};
const kit::state::Provider<std::shared_ptr<ResumeRepository>> resumeRepositoryProvider{
    makeRepository<ResumeRepository>(), {.name = "resumeRepository"}};
const kit::state::Provider<std::shared_ptr<ReminderRepository>> reminderRepositoryProvider{
    makeRepository<ReminderRepository>(), {.name = "reminderRepository"}};
const kit::state::Provider<std::shared_ptr<InterviewPrepRepository>> interviewPrepRepositoryProvider{
    makeRepository<InterviewPrepRepository>(), {.name = "interviewPrepRepository"}};

} // namespace vorlin
