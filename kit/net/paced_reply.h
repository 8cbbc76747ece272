#pragma once

// One HTTP/1.1 exchange over a connection of its own (TLS with the usual certificate checks for https),
// read at the reader's pace: past the read buffer size nothing more is taken off the connection until
// the reader takes some, so the network holds back a sender that writes faster than the reader reads.
// Redirects come back as the answer.

#include "engine.h"

#include <memory>

namespace kit::net::engine {

std::unique_ptr<ReplyEngine> sendPaced(const Request& request, Events* events);

} // namespace kit::net::engine
