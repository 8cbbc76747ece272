#pragma once

#include "models/resume.h"

#include <state/state.h>

#include <QList>

namespace vorlin {

// The signed-in user's resumes, newest first; empty without a user. Invalidated by the builder and the
// editor after they change a resume.
extern const kit::state::FutureProvider<QList<Resume>> resumesProvider;

} // namespace vorlin
