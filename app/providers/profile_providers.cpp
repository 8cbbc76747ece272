/*
 * Builds the six profile providers from one template: each watches the current user, answers a
 * default value with no one signed in, and otherwise calls one `ProfileRepository` fetch with the
 * user's id. Every provider is auto-disposed and computes again when the current user changes.
 */
#include "providers/profile_providers.h"

#include "providers/auth_providers.h"
#include "providers/repository_providers.h"

namespace vorlin {

using kit::state::FutureProvider;
using kit::state::Ref;

namespace {

// A provider reading `fetch` of the profile repository for the signed-in user, or `signedOut`.
template <class T, class Fetch> typename FutureProvider<T>::Create userFetch(Fetch fetch, T signedOut = T()) {
    // The lambda holds copies of the member pointer and the signed-out value, so it stays usable
    // after `userFetch` returns.
    return [fetch, signedOut](Ref& ref) -> QCoro::Task<T> {
        // Watching rather than reading ties each fetch to the user. A sign-in, a sign-out or a
        // switch of account runs it again.
        const std::optional<kit::backend::User> user = ref.watch(currentUserProvider);
        if (!user)
            co_return signedOut;
        // The repository is only read, so a rebuilt repository provider does not on its own start
        // a new fetch here.
        const std::shared_ptr<ProfileRepository> repository = ref.read(profileRepositoryProvider);
        // Calls the chosen member through the pointer on the shared repository, for example
        // `fetchSkills(user->id)`.
        co_return co_await (repository.get()->*fetch)(user->id);
    };
}

} // namespace

// With no `signedOut` given, `T()` is used: an empty optional here and an empty list below.
const FutureProvider<std::optional<Profile>> profileProvider{
    userFetch<std::optional<Profile>>(&ProfileRepository::fetchProfile),
    {.autoDispose = true, .name = "profile"}};
const FutureProvider<QList<JobHistory>> jobHistoryProvider{
    userFetch<QList<JobHistory>>(&ProfileRepository::fetchJobHistory),
    {.autoDispose = true, .name = "jobHistory"}};
const FutureProvider<QList<Skill>> skillsProvider{userFetch<QList<Skill>>(&ProfileRepository::fetchSkills),
                                                  {.autoDispose = true, .name = "skills"}};
const FutureProvider<QList<Certification>> certificationsProvider{
    userFetch<QList<Certification>>(&ProfileRepository::fetchCertifications),
    {.autoDispose = true, .name = "certifications"}};
const FutureProvider<QList<Education>> educationProvider{
    userFetch<QList<Education>>(&ProfileRepository::fetchEducation),
    {.autoDispose = true, .name = "education"}};
const FutureProvider<QList<VolunteerWork>> volunteerProvider{
    userFetch<QList<VolunteerWork>>(&ProfileRepository::fetchVolunteerWork),
    {.autoDispose = true, .name = "volunteer"}};

} // namespace vorlin
