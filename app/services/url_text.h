#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace vorlin {

// A web page that gave no text. `what()` is "UrlFetchException: " + the message, or
// "UrlFetchException (<status>): " + the message when the server answered outside 200 to 299.
class UrlFetchException : public std::runtime_error {
public:
    explicit UrlFetchException(const QString& message, std::optional<int> statusCode = std::nullopt);
    QString message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    QString m_message;
    std::optional<int> m_statusCode;
};

inline constexpr std::chrono::milliseconds kUrlFetchTimeout{15000};

// The visible text of the page at `url` (already trimmed by the caller), white space collapsed. Only
// http and https are fetched; the whole response must arrive within `timeout`.
QCoro::Task<QString> fetchUrlText(QString url, std::chrono::milliseconds timeout = kUrlFetchTimeout);

// The visible text of an HTML page (the body's text without scripts, styles and noscript parts, white
// space collapsed); empty when it has none.
QString htmlVisibleText(const QByteArray& utf8Html);

// The body decoded by the charset of `contentType`; without one, by a byte-order mark or a <meta>
// charset in the first 1,024 bytes, else as ISO-8859-1.
QString decodeHtmlBody(const QByteArray& body, const QByteArray& contentType);

} // namespace vorlin
