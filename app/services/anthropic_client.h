#pragma once

#include "models/parsed_resume.h"

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QObject;

namespace kit::net {
class Client;
class Reply;
} // namespace kit::net

namespace vorlin {

class OrderedJson;

// A failure reported by the AI service, or found in its answer. `message()` is written for the user;
// `statusCode()` is present when the service answered with a status outside 200 to 299. Never holds
// the API key.
class AnthropicException : public std::runtime_error {
public:
    explicit AnthropicException(const QString& message, std::optional<int> statusCode = std::nullopt);

    QString message() const { return m_message; }
    std::optional<int> statusCode() const { return m_statusCode; }

private:
    QString m_message;
    std::optional<int> m_statusCode;
};

// A request that got no complete answer (no connection, name resolution, TLS, reset); `message()` is
// the network layer's own text.
class HttpClientException : public std::runtime_error {
public:
    explicit HttpClientException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The one client of the AI service (the Anthropic Messages API), made for one operation with the
// user's key and closed afterwards. A request that gets no byte for `silenceLimit()` fails; only an
// extraction cut off at the output limit is sent again, once, with a larger limit; nothing is cached.
class AnthropicClient {
public:
    static constexpr const char* extractionModel = "claude-haiku-4-5-20251001";
    static constexpr const char* draftModel = "claude-sonnet-4-6";
    static constexpr int extractionMaxTokens = 4096;
    static constexpr int longExtractionMaxTokens = 16384;
    // Of a refused request's body, no more is read; the answer of an extraction has its own cap.
    static constexpr qint64 maxErrorBodyBytes = 1024 * 1024;
    static constexpr qint64 maxAnswerBytes = 8 * 1024 * 1024;

    explicit AnthropicClient(QString apiKey);
    ~AnthropicClient();
    AnthropicClient(const AnthropicClient&) = delete;
    AnthropicClient& operator=(const AnthropicClient&) = delete;

    QCoro::Task<ParsedResume> extractResumeFromPdf(QByteArray pdf);
    QCoro::Task<ParsedResume> extractResumeFromText(QString resumeText);
    // True when the key is accepted; a refusal is thrown.
    QCoro::Task<bool> testConnection();

    // A resume in Markdown, piece by piece as the model writes it. Nothing is sent before the first
    // piece is asked for; every failure, the refusal of the inputs included, is thrown from there.
    // Destroying the generator stops reading and aborts the request.
    QCoro::AsyncGenerator<QString> generateResumeStream(QString profileMarkdown,
                                                        std::optional<QString> jobDescriptionText,
                                                        std::optional<QByteArray> jobDescriptionPdfBytes,
                                                        std::optional<QString> companyContext);
    // The stop reason that the last draft's answer gave ("end_turn", or "max_tokens" when the draft was
    // cut off at the output limit); none before the answer named one.
    std::optional<QString> streamStopReason() const { return m_stopReason; }

    // Releases the connections; the client is not used afterwards.
    void close();

    // Closes `client` on the event-loop turn after `owner` is destroyed, so that a request still waiting
    // for the service ends with the screen that started it.
    static void closeWhenDestroyed(QObject* owner, const std::shared_ptr<AnthropicClient>& client);

    // How long a request may go without receiving a byte: 120 seconds.
    static std::chrono::milliseconds silenceLimit();
    // Tests only: another limit (zero: the usual one).
    static void setSilenceLimitForTesting(std::chrono::milliseconds limit);
    // The message of a request that went silent.
    static QString silenceMessage();
    // However steadily the service sends, a streamed draft ends within 15 minutes and any other answer
    // within 10; tests only: one other limit for both (zero: the usual ones).
    static void setDeadlineForTesting(std::chrono::milliseconds limit);
    // The message of a request that ended at that limit.
    static QString deadlineMessage();

    // `<VORLIN_AI_BASE_URL>/v1/messages`: the build's base URL, replaced by the environment variable of
    // that name when set.
    static QUrl messagesUrl();
    static const QString& systemPrompt();
    // The "extract_resume" tool as JSON text.
    static const QByteArray& extractResumeTool();

private:
    struct Response {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
    };

    kit::net::Reply* post(const OrderedJson& body, bool stream);
    QCoro::Task<Response> send(OrderedJson body);
    QCoro::Task<ParsedResume> extractResume(OrderedJson content);
    static AnthropicException exceptionFor(const Response& response);

    QString m_apiKey;
    std::unique_ptr<kit::net::Client> m_http;
    std::optional<QString> m_stopReason;
};

// The service's error message in a refused request's body, as the user may read it: the "message" text
// of its "error" object, else a short plain-text body; none for a page, markup, other JSON, a long or
// garbled text.
std::optional<QString> readableErrorMessage(const QString& body, const QByteArray& contentType);

// One sentence on a refused request with its status, for a body that is not shown.
QString statusSentence(int status);

// An AI failure as the import and the builder show it: the message, and for a refused key (401) where
// the key is set.
QString aiFailureText(const AnthropicException& error);

} // namespace vorlin
