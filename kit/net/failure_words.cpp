/*
 * Turns each Failure value into a fixed English phrase with one switch, so people get a short
 * wording that never carries the network layer's own message. The function keeps no state.
 * Failure::Other, and any value the switch does not name, falls through to the generic sentence at
 * the end.
 */
#include "failure_words.h"

namespace kit::net {

QString failureInWords(Failure failure) {
    switch (failure) {
    case Failure::None:
        return QStringLiteral("nothing failed");
    case Failure::Timeout:
        return QStringLiteral("the server did not answer in time");
    case Failure::Aborted:
        return QStringLiteral("the request was cancelled");
    case Failure::ConnectionRefused:
        return QStringLiteral("the connection was refused");
    case Failure::RemoteHostClosed:
        return QStringLiteral("the server closed the connection");
    case Failure::HostNotFound:
        return QStringLiteral("the server's address was not found");
    case Failure::SecureConnection:
        return QStringLiteral("the secure connection could not be made");
    case Failure::NetworkUnavailable:
        return QStringLiteral("the network is not available");
    case Failure::Proxy:
        return QStringLiteral("the proxy failed");
    case Failure::Protocol:
        return QStringLiteral("the server's answer broke the protocol");
    case Failure::Status:
        return QStringLiteral("the server answered with an error");
    case Failure::TooLarge:
        return QStringLiteral("the server's answer was too large");
    case Failure::TooSlow:
        return QStringLiteral("the server sent its answer too slowly");
    case Failure::Deadline:
        return QStringLiteral("the server's answer took longer than its time limit");
    case Failure::ModuleMissing:
        return QStringLiteral("the network module could not be loaded");
    // Other breaks out of the switch instead of returning here. It then shares the generic phrase
    // below with any value that matches no case, such as an integer cast to Failure.
    case Failure::Other:
        break;
    }
    return QStringLiteral("a network error occurred");
}

} // namespace kit::net
