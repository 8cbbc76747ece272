// Test programs that hold the HTTP layer themselves, rather than through the App library, live apart
// from the program: they are pointed at the network module of the build tree.
#include <net/http.h>

namespace {
const bool pointed = (kit::net::Client::setModulePathForTesting(QStringLiteral(VORLIN_NET_MODULE)), true);
} // namespace
