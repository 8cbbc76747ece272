#pragma once

#include <QString>

namespace vorlin {

// True for an http or https address with a host: the only stored links handed to the system.
bool isWebLink(const QString& link);

} // namespace vorlin
