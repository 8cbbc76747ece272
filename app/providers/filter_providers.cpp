/*
 * Keeps the search text and filter choices of the company, contact, interview and action lists as
 * state providers, plus one owner id per list. resetFilters puts one list's providers back to
 * their starting values, writing only those that differ. keepFiltersForUser records which user the
 * filters belong to and resets them when a different user signs in.
 */
#include "filter_providers.h"

namespace vorlin {

using kit::state::Ref;
using kit::state::StateProvider;
using kit::state::StateProviderFamily;

const StateProvider<QString> companySearchQueryProvider{[](Ref&) { return QString(); }};
const StateProvider<QSet<QString>> companyStatusFiltersProvider{[](Ref&) { return QSet<QString>(); }};
const StateProvider<std::optional<int>> companyInterestFilterProvider{
    [](Ref&) { return std::optional<int>(); }};
const StateProvider<std::optional<QString>> companyIndustryFilterProvider{
    [](Ref&) { return std::optional<QString>(); }};
const StateProvider<QString> contactSearchQueryProvider{[](Ref&) { return QString(); }};
const StateProvider<QSet<QString>> contactRoleFiltersProvider{[](Ref&) { return QSet<QString>(); }};
const StateProvider<QString> interviewSearchQueryProvider{[](Ref&) { return QString(); }};
const StateProvider<QSet<QString>> interviewOutcomeFiltersProvider{[](Ref&) { return QSet<QString>(); }};
const StateProvider<QString> actionSearchQueryProvider{[](Ref&) { return QString(); }};
// Starts with index 0 chosen, and resetFilters restores the same set, so the two values must
// agree.
const StateProvider<QSet<int>> actionFilterIndicesProvider{[](Ref&) { return QSet<int>{0}; }};

const StateProviderFamily<std::optional<QString>, FilteredList> filtersOwnerProvider{
    [](Ref&, const FilteredList&) { return std::optional<QString>(); }, {.name = "filtersOwner"}};

namespace {

template <class T>
void setIfChanged(kit::state::ProviderContainer& container, const StateProvider<T>& provider, T value) {
    // Comparing first means a reset that changes nothing notifies no watcher; T only needs
    // operator==.
    if (!(container.read(provider) == value))
        container.notifier(provider)->set(std::move(value));
}

} // namespace

void resetFilters(kit::state::ProviderContainer& container, FilteredList list) {
    switch (list) {
    case FilteredList::companies:
        setIfChanged(container, companySearchQueryProvider, QString());
        setIfChanged(container, companyStatusFiltersProvider, QSet<QString>());
        setIfChanged(container, companyInterestFilterProvider, std::optional<int>());
        setIfChanged(container, companyIndustryFilterProvider, std::optional<QString>());
        return;
    case FilteredList::contacts:
        setIfChanged(container, contactSearchQueryProvider, QString());
        setIfChanged(container, contactRoleFiltersProvider, QSet<QString>());
        return;
    case FilteredList::interviews:
        setIfChanged(container, interviewSearchQueryProvider, QString());
        setIfChanged(container, interviewOutcomeFiltersProvider, QSet<QString>());
        return;
    case FilteredList::actions:
        setIfChanged(container, actionSearchQueryProvider, QString());
        setIfChanged(container, actionFilterIndicesProvider, QSet<int>{0});
        return;
    }
}

bool keepFiltersForUser(kit::state::ProviderContainer& container, FilteredList list,
                        const std::optional<kit::backend::User>& user) {
    // Signing out leaves the owner as it was, so the same user signing in again keeps the filters.
    if (!user)
        return false;
    const auto& owner = filtersOwnerProvider(list);
    const std::optional<QString> last = container.read(owner);
    // Example: with no owner, A signs in and is recorded, giving false; B then signs in, is
    // recorded and the filters reset, giving true; B again gives false.
    if (last == user->id)
        return false;
    container.notifier(owner)->set(user->id);
    // The first user of the run finds the starting values, so there is nothing to reset.
    if (!last)
        return false;
    resetFilters(container, list);
    return true;
}

} // namespace vorlin
