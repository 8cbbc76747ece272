#include "filter_providers.h"

namespace vorlin {

using kit::state::Ref;
using kit::state::StateProvider;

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
const StateProvider<QSet<int>> actionFilterIndicesProvider{[](Ref&) { return QSet<int>{0}; }};

} // namespace vorlin
