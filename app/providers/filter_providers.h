#pragma once

#include <backend/backend_client.h>
#include <state/state.h>

#include <QSet>
#include <QString>

#include <optional>

namespace vorlin {

// Search and filter values of the four searchable lists; they outlive the screens.
extern const kit::state::StateProvider<QString> companySearchQueryProvider;
extern const kit::state::StateProvider<QSet<QString>> companyStatusFiltersProvider;
extern const kit::state::StateProvider<std::optional<int>> companyInterestFilterProvider;
extern const kit::state::StateProvider<std::optional<QString>> companyIndustryFilterProvider;
extern const kit::state::StateProvider<QString> contactSearchQueryProvider;
extern const kit::state::StateProvider<QSet<QString>> contactRoleFiltersProvider;
extern const kit::state::StateProvider<QString> interviewSearchQueryProvider;
extern const kit::state::StateProvider<QSet<QString>> interviewOutcomeFiltersProvider;
extern const kit::state::StateProvider<QString> actionSearchQueryProvider;
extern const kit::state::StateProvider<QSet<int>> actionFilterIndicesProvider;

// The searchable lists, each with its own search and filters.
enum class FilteredList { companies, contacts, interviews, actions };

// The id of the user a list's search and filters were last kept for; none before the first sign-in.
extern const kit::state::StateProviderFamily<std::optional<QString>, FilteredList> filtersOwnerProvider;

// Puts a list's search and filters back to their starting values.
void resetFilters(kit::state::ProviderContainer& container, FilteredList list);

// Keeps a list's search and filters for `user`: they are reset only when a signed-in user differs from
// the one they were last kept for. Signing out (or a passing "signed out") changes nothing, so the same
// user signing in again finds them as left. Returns true when they were reset. A list's screen calls it
// when it starts and on each change of the current user.
bool keepFiltersForUser(kit::state::ProviderContainer& container, FilteredList list,
                        const std::optional<kit::backend::User>& user);

} // namespace vorlin
