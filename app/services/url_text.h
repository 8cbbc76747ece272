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

// The most of a page's body that is read: far more than any job page. The text of a longer page is that
// of its first 5 MB.
inline constexpr qint64 kUrlBodyLimitBytes = 5LL * 1024 * 1024;

// The visible text of the page at `url` (already trimmed by the caller): white space collapsed, each
// block element and line break on a line of its own. Only http and https are fetched; the whole response
// (or its first kUrlBodyLimitBytes) must arrive within `timeout`. The page is parsed on a pool thread.
QCoro::Task<QString> fetchUrlText(QString url, std::chrono::milliseconds timeout = kUrlFetchTimeout);

// The visible text of an HTML page: the body's text without scripts, styles and noscript parts, each
// run of white space one space, or one line feed where a block element or a line break ends a line
// inside it; empty when it has none. Touches no shared state, so any thread may call it.
QString htmlVisibleText(const QByteArray& utf8Html);

// The body decoded by the charset of `contentType`; without one, by a byte-order mark or a <meta>
// charset in the first 1,024 bytes, else as UTF-8 when it is valid UTF-8 (a character cut off at the
// very end aside) and as ISO-8859-1 when it is not.
QString decodeHtmlBody(const QByteArray& body, const QByteArray& contentType);

} // namespace vorlin
