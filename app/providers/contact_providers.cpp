/*
 * Holds contact fetches keyed by id, dropped when no longer watched, and a counter of contact-page
 * writes starting at 0.
 */
#include "providers/contact_providers.h"

#include "providers/repository_providers.h"

namespace vorlin {

using kit::state::FutureProviderFamily;
using kit::state::Ref;

const FutureProviderFamily<std::optional<Contact>, QString> contactDetailProvider{
    [](Ref& ref, const QString& id) -> QCoro::Task<std::optional<Contact>> {
        // Watching the repository fetches again when the repository provider changes.
        const std::shared_ptr<ContactRepository> repository = ref.watch(contactRepositoryProvider);
        co_return co_await repository->fetchContact(id);
    },
    {.autoDispose = true, .name = "contactDetail"}};

const kit::state::StateProvider<int> contactPageWritesProvider{[](Ref&) { return 0; },
                                                               {.name = "contactPageWrites"}};

} // namespace vorlin
