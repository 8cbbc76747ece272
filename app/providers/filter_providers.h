#pragma once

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

} // namespace vorlin
