#pragma once

#include "http.h"

#include <QString>

namespace kit::net {

// The failure as a short phrase for people ("the connection was refused"), without the network layer's
// own text, which may quote the address.
QString failureInWords(Failure failure);

} // namespace kit::net
