#pragma once

#include "models/contact.h"

#include <state/state.h>

#include <QString>

#include <optional>

namespace vorlin {

// The contact with that id, or none when no row is visible.
extern const kit::state::FutureProviderFamily<std::optional<Contact>, QString> contactDetailProvider;
// Counts the contacts deleted or saved from a contact page, so the page that pushed one can tell
// whether it closed after such a write.
extern const kit::state::StateProvider<int> contactPageWritesProvider;

} // namespace vorlin
