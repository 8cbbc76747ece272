#pragma once

#include <QString>

#include <stdexcept>

namespace vorlin {

// A failure that a screen raises itself; what() is "Exception: " and the message.
class ScreenException : public std::runtime_error {
public:
    explicit ScreenException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace vorlin
