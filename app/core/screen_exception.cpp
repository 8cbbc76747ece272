/*
 * Builds what() as "Exception: " followed by the message, and keeps the bare message for
 * message().
 */
#include "core/screen_exception.h"

namespace vorlin {

ScreenException::ScreenException(const QString& message)
    : std::runtime_error(QStringLiteral("Exception: %1").arg(message).toStdString())
    , m_message(message) {}

} // namespace vorlin
