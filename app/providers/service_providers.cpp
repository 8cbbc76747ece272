/*
 * Builds the account deletion service over the backend client and the attachment and profile
 * repositories. Callers see it only through the `AccountDeleter` interface.
 */
#include "providers/service_providers.h"

#include "providers/auth_providers.h"
#include "providers/repository_providers.h"

namespace vorlin {

const kit::state::Provider<std::shared_ptr<AccountDeleter>> accountDeletionServiceProvider{
    [](kit::state::Ref& ref) -> std::shared_ptr<AccountDeleter> {
        return std::make_shared<AccountDeletionService>(ref.watch(supabaseClientProvider),
                                                        ref.watch(attachmentRepositoryProvider),
                                                        ref.watch(profileRepositoryProvider));
    },
    {.name = "accountDeletionService"}};

} // namespace vorlin
