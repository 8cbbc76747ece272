#pragma once

#include "services/account_deletion_service.h"

#include <state/state.h>

#include <memory>

namespace vorlin {

// Over the shared backend client and the repositories, kept for the whole run.
extern const kit::state::Provider<std::shared_ptr<AccountDeleter>> accountDeletionServiceProvider;

} // namespace vorlin
