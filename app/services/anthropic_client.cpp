/*
 * Talks to the AI service's messages endpoint over the kit network client: it builds JSON request
 * bodies, posts them with the API key, and reads answers under size caps, a silence limit and an
 * overall deadline. send collects a whole answer for resume extraction and the connection test,
 * while generateResumeStream parses an event stream and yields text pieces as they arrive. A
 * non-2xx answer goes through exceptionFor, which prefers the service's own short message and
 * falls back to a sentence per status code. The exceptions register with the UI error-text lookup,
 * and close drops the HTTP client so that operations still waiting end with a closed error.
 */
#include "anthropic_client.h"

#include "core/json_row.h"
#include "core/ordered_json.h"
#include "event_stream_reader.h"

#include <net/http.h>
#include <ui/error_text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <new>

namespace vorlin {

namespace {

using Json = OrderedJson;

// Sent as the system field only by generateResumeStream; extraction and the connection test send
// none.
const QString kSystemPrompt = QStringLiteral(
    R"prompt(You are a senior resume writer. Produce a tailored resume in **GitHub-flavored markdown** for the candidate, optimized for the target role described in the job description.

Rules:
- Output the resume only — no preamble, no commentary, no closing remarks.
- Open with a contact header, before any section heading:
  - Line 1: the candidate's name as a level-1 heading (`# Full Name`).
  - Line 2: the target role, then location, separated by ` · `.
  - Line 3: email, phone, and LinkedIn, separated by ` · `.
  Include only the details present in the candidate profile — never invent or
  placeholder a phone number, email, or address. Omit a line entirely if it
  would be empty.
- Use markdown headings (##) for sections: Summary, Experience, Skills, Education, Certifications. Include only sections the candidate has data for.
- Lead with a 2-3 sentence Summary that explicitly ties the candidate's strongest matching qualifications to the role.
- Under each Experience entry, write 3-5 result-oriented bullets. Quantify whenever the source data supports it. Reorder achievements so the most JD-relevant comes first.
- For Skills, group/order to surface the JD-matching ones first.
- Do not invent facts, dates, employers, or metrics not present in the candidate profile.
)prompt");

// Size of each read in the stream loop and the read buffer set on every reply, so no more than 64
// KiB waits unread ahead of the reader.
constexpr qint64 kReadBuffer = 64 * 1024;
// Longest gap without data before a request is given up; 120000 ms is two minutes. A positive test
// override replaces it.
constexpr std::chrono::milliseconds kSilenceLimit{120000};
// However steadily the service sends, an answer ends within this: a streamed draft, any other answer.
constexpr std::chrono::minutes kStreamDeadline{15};
constexpr std::chrono::minutes kAnswerDeadline{10};
// What of a body that is not shown goes to the log.
constexpr qsizetype kLoggedBodyChars = 4096;
// Longest trimmed service message that is shown; a longer one falls back to the status sentence.
constexpr qsizetype kReadableMessageChars = 500;

// Zero means no override, and post then picks the stream or answer deadline; a function-local
// static is initialised on first use.
std::chrono::milliseconds& deadlineForTesting() {
    static std::chrono::milliseconds limit{0};
    return limit;
}

// Zero means no override; silenceLimit then returns kSilenceLimit.
std::chrono::milliseconds& silenceLimitForTesting() {
    static std::chrono::milliseconds limit{0};
    return limit;
}

Q_LOGGING_CATEGORY(lcAi, "vorlin.ai")

Json schemaString() {
    return Json::object({{"type", "string"}});
}
Json schemaString(const char* description) {
    return Json::object({{"type", "string"}, {"description", description}});
}
Json schemaStringList() {
    return Json::object({{"type", "array"}, {"items", schemaString()}});
}
// A required list is added only when names are given, so an object whose fields are all optional
// has no required key.
Json schemaObject(std::initializer_list<Json::Member> properties, QStringList required = {}) {
    QList<Json::Member> members{{"type", "object"}, {"properties", Json::object(properties)}};
    if (!required.isEmpty()) {
        QList<Json> names;
        for (const QString& name : required)
            names << name;
        members.append({"required", Json::array(names)});
    }
    return Json::object(members);
}
Json schemaObjectList(std::initializer_list<Json::Member> properties, QStringList required = {}) {
    return Json::object({{"type", "array"}, {"items", schemaObject(properties, required)}});
}

// Built once through the static in extractResumeTool and embedded raw in every extraction request.
// Only profile is required at the top level; in each list the named fields are required, and
// volunteer entries require none.
QByteArray buildExtractResumeTool() {
    const char* dateForms = "YYYY-MM-DD, YYYY-MM, or YYYY";
    const Json boolean = Json::object({{"type", "boolean"}});
    const Json integer = Json::object({{"type", "integer"}});
    const Json properties = Json::object({
        {"profile", schemaObject({{"full_name", schemaString()},
                                  {"phone", schemaString()},
                                  {"location", schemaString()},
                                  {"linkedin_url", schemaString()},
                                  {"summary", schemaString()},
                                  {"target_roles", schemaStringList()}})},
        {"jobs", schemaObjectList({{"company", schemaString()},
                                   {"title", schemaString()},
                                   {"start_date", schemaString(dateForms)},
                                   {"end_date", schemaString(dateForms)},
                                   {"is_current", boolean},
                                   {"description", schemaString()},
                                   {"achievements", schemaStringList()}},
                                  {QStringLiteral("company"), QStringLiteral("title")})},
        {"skills",
         schemaObjectList({{"name", schemaString()}, {"category", schemaString()}, {"level", schemaString()}},
                          {QStringLiteral("name")})},
        {"certifications", schemaObjectList({{"name", schemaString()},
                                             {"issuer", schemaString()},
                                             {"date_earned", schemaString()},
                                             {"expiry_date", schemaString()},
                                             {"url", schemaString()}},
                                            {QStringLiteral("name")})},
        {"education", schemaObjectList({{"institution", schemaString()},
                                        {"degree", schemaString()},
                                        {"field_of_study", schemaString()},
                                        {"start_year", integer},
                                        {"end_year", integer},
                                        {"gpa", schemaString()}},
                                       {QStringLiteral("institution")})},
        {"volunteer", schemaObjectList({{"organization", schemaString()},
                                        {"role", schemaString()},
                                        {"start_date", schemaString()},
                                        {"end_date", schemaString()},
                                        {"is_current", boolean},
                                        {"description", schemaString()}})},
    });
    return Json::object(
               {
                   {"name", "extract_resume"},
                   {"description",
                    "Extract structured profile data from the supplied resume text. Only include fields "
                    "you find evidence for — leave optional fields off when unsure rather than guessing."},
                   {"input_schema", Json::object({{"type", "object"},
                                                  {"properties", properties},
                                                  {"required", Json::array({"profile"})}})},
               })
        .toJson();
}

Json userMessages(Json content) {
    return Json::array({Json::object({{"role", "user"}, {"content", std::move(content)}})});
}

// The PDF goes inline as base64, which is ASCII, so the Latin-1 conversion loses nothing; every 3
// input bytes become 4 characters, so the body grows by about a third.
Json pdfBlock(const QByteArray& pdf) {
    return Json::object({{"type", "document"},
                         {"source", Json::object({{"type", "base64"},
                                                  {"media_type", "application/pdf"},
                                                  {"data", QString::fromLatin1(pdf.toBase64())}})}});
}

Json textBlock(const QString& text) {
    return Json::object({{"type", "text"}, {"text", text}});
}

// Absent and whitespace-only both count as no text; used for the job description and the company
// context.
bool isBlank(const std::optional<QString>& text) {
    return !text || text->trimmed().isEmpty();
}

// An unset variable or one of only spaces leaves the fallback.
QString overridden(const char* variable, const QString& fallback) {
    const QString value = qEnvironmentVariable(variable).trimmed();
    return value.isEmpty() ? fallback : value;
}

// The body's text by the charset its content type names; without one, JSON is UTF-8 and anything else
// ISO-8859-1.
QString decodeBody(const QByteArray& body, const QByteArray& contentType) {
    // Parameters after the first ';' are searched for a charset, e.g. 'text/plain;
    // charset="utf-8"' gives utf-8 once the quotes are stripped. A name the decoder does not know
    // is skipped, and the media-type default applies.
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts[i].trimmed();
        if (parameter.toLower().startsWith("charset=")) {
            QByteArray name = parameter.mid(8).trimmed();
            // A lone quote both starts and ends with '"', so the size check leaves it as it is.
            if (name.startsWith('"') && name.endsWith('"') && name.size() >= 2)
                name = name.mid(1, name.size() - 2);
            QStringDecoder decoder(name.constData());
            if (decoder.isValid())
                return decoder.decode(body);
        }
    }
    // An empty content type gives an empty media type, which falls to Latin-1.
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    if (mediaType == "application/json" || mediaType.endsWith("+json"))
        return QString::fromUtf8(body);
    return QString::fromLatin1(body);
}

// Owns a reply until the operation ends: aborts it when still running, then deletes it. Closing the
// client deletes its replies first; the handle then holds nothing.
class ReplyHandle {
public:
    explicit ReplyHandle(kit::net::Reply* reply)
        : m_reply(reply) {}
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    // A finished reply is not aborted, so its result stays as it was; deleteLater frees it once
    // control returns to the event loop.
    ~ReplyHandle() {
        if (!m_reply)
            return;
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
    }

    kit::net::Reply* get() const { return m_reply.data(); }
    kit::net::Reply* operator->() const { return m_reply.data(); }
    explicit operator bool() const { return !m_reply.isNull(); }

private:
    // QPointer turns null when the client deletes the reply, which is what operator bool and the
    // callers' !reply checks detect.
    QPointer<kit::net::Reply> m_reply;
};

using kit::net::ReplyWait;

// Thrown wherever the client or its reply is gone: before a send or after any wait.
[[noreturn]] void throwClosed() {
    throw HttpClientException(QStringLiteral("The client was closed."));
}

// The words of a request that ended at one of its time limits.
std::optional<QString> timeLimitMessage(const kit::net::Reply& reply) {
    // Only a finished reply can have ended at a limit; a running one gives nothing.
    if (!reply.isFinished())
        return std::nullopt;
    if (reply.failure() == kit::net::Failure::Timeout)
        return AnthropicClient::silenceMessage();
    if (reply.failure() == kit::net::Failure::Deadline)
        return QStringLiteral(
            "The AI service's answer took too long, so the request was given up. Try again.");
    return std::nullopt;
}

// A status error or a malformed answer still came from the service.
bool isNetworkFailure(kit::net::Failure failure) {
    using kit::net::Failure;
    // Callers use this to throw HttpClientException with the network layer's error string instead
    // of judging the status.
    return failure != Failure::None && failure != Failure::Status && failure != Failure::Protocol;
}

} // namespace

// what() carries the status when there is one, e.g. "AnthropicException (429): ..."; message()
// keeps the bare text for the user.
AnthropicException::AnthropicException(const QString& message, std::optional<int> statusCode)
    : std::runtime_error((statusCode
                              ? QStringLiteral("AnthropicException (%1): %2").arg(*statusCode).arg(message)
                              : QStringLiteral("AnthropicException: %1").arg(message))
                             .toStdString())
    , m_message(message)
    , m_statusCode(statusCode) {}

HttpClientException::HttpClientException(const QString& message)
    : std::runtime_error(QStringLiteral("HttpClientException: %1").arg(message).toStdString())
    , m_message(message) {}

AnthropicClient::AnthropicClient(QString apiKey)
    : m_apiKey(std::move(apiKey))
    , m_http(std::make_unique<kit::net::Client>()) {}

AnthropicClient::~AnthropicClient() = default;

// Dropping the client deletes its replies, so coroutines waiting on them see a null reply and
// throw the closed error, and any later post throws at once.
void AnthropicClient::close() {
    m_http.reset();
}

void AnthropicClient::closeWhenDestroyed(QObject* owner, const std::shared_ptr<AnthropicClient>& client) {
    // Not at once: the owner is half destroyed, and closing resumes the operation that waits.
    QObject::connect(owner, &QObject::destroyed, [weak = std::weak_ptr<AnthropicClient>(client)] {
        // A zero-delay timer runs the close on a later event-loop pass; the weak pointer skips a
        // client that is already gone.
        QTimer::singleShot(0, [weak] {
            if (const std::shared_ptr<AnthropicClient> client = weak.lock())
                client->close();
        });
    });
}

// A positive override wins; zero or negative keeps the two-minute limit.
std::chrono::milliseconds AnthropicClient::silenceLimit() {
    const std::chrono::milliseconds forTesting = silenceLimitForTesting();
    return forTesting.count() > 0 ? forTesting : kSilenceLimit;
}

void AnthropicClient::setSilenceLimitForTesting(std::chrono::milliseconds limit) {
    silenceLimitForTesting() = limit;
}

void AnthropicClient::setDeadlineForTesting(std::chrono::milliseconds limit) {
    deadlineForTesting() = limit;
}

QString AnthropicClient::deadlineMessage() {
    return QStringLiteral("The AI service's answer took too long, so the request was given up. Try again.");
}

QString AnthropicClient::silenceMessage() {
    return QStringLiteral("The AI service stopped answering, so the request was given up. Try again.");
}

QUrl AnthropicClient::messagesUrl() {
    QString base = overridden("VORLIN_AI_BASE_URL", QStringLiteral(VORLIN_AI_BASE_URL_DEFAULT));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/v1/messages"));
}

const QString& AnthropicClient::systemPrompt() {
    return kSystemPrompt;
}

// Built on first call and kept for the program's life.
const QByteArray& AnthropicClient::extractResumeTool() {
    static const QByteArray tool = buildExtractResumeTool();
    return tool;
}

// Throws before sending when the client is closed or the address is not https, plain http being
// allowed only to a loopback host. Every request carries the same headers and limits; stream adds
// the event-stream accept header and picks the longer deadline. The reply is returned unowned, and
// each caller wraps it in a ReplyHandle at once.
kit::net::Reply* AnthropicClient::post(const OrderedJson& body, bool stream) {
    if (!m_http)
        throwClosed();
    const QUrl url = messagesUrl();
    const bool secure = url.scheme() == QLatin1String("https");
    const bool local = url.scheme() == QLatin1String("http") && kit::net::isLoopbackHost(url.host());
    if (!url.isValid() || url.host().isEmpty() || !(secure || local))
        throw AnthropicException(QStringLiteral("The AI service's address must be an https address."));

    kit::net::Request request;
    request.method = "POST";
    request.url = url;
    // The key goes to this host only, never to one that a redirect names.
    request.redirects = kit::net::Request::Redirects::Manual;
    request.setHeader("x-api-key", m_apiKey.toUtf8());
    request.setHeader("anthropic-version", "2023-06-01");
    request.setHeader("content-type", "application/json");
    if (stream)
        request.setHeader("accept", "text/event-stream");
    request.body = body.toJson();
    request.transferTimeout = silenceLimit();
    // A positive test deadline overrides both; otherwise a stream gets 15 minutes and any other
    // answer 10.
    request.deadline = deadlineForTesting().count() > 0 ? deadlineForTesting()
                       : stream                         ? std::chrono::milliseconds(kStreamDeadline)
                                                        : std::chrono::milliseconds(kAnswerDeadline);
    // Qt's own transfer reads an answer on however fast the service sends it, so every request paces
    // itself: no more than the read buffer is taken off the network ahead of the caps below.
    request.pacedByReader = true;
    kit::net::Reply* reply = m_http->send(request);
    reply->setReadBufferSize(kReadBuffer);
    return reply;
}

// Reads the whole answer into memory, waking on each chunk until the reply finishes. A 2xx answer
// longer than maxAnswerBytes throws; a refusal is cut at maxErrorBodyBytes and returned short, so
// exceptionFor still gets its first part. After reading, a time-limit end, no status at all, or a
// 2xx that failed in the network is thrown; any other status is returned for the caller to judge.
QCoro::Task<AnthropicClient::Response> AnthropicClient::send(OrderedJson body) {
    const ReplyHandle reply(post(body, false));
    Response response;
    bool cut = false;
    try {
        for (;;) {
            co_await ReplyWait(reply.get(), ReplyWait::DataOrEnd);
            if (!reply)
                throwClosed();
            const int status = reply->status();
            const bool accepted = status >= 200 && status <= 299;
            // Past its cap a refusal is read no further; an answer that large is no extraction.
            const qint64 cap = accepted ? maxAnswerBytes : maxErrorBodyBytes;
            // Each read takes only what fits under the cap, e.g. with 10 bytes left and 100
            // available, 10 are read.
            while (reply->bytesAvailable() > 0 && response.body.size() < cap)
                response.body += reply->read(qMin(reply->bytesAvailable(), cap - response.body.size()));
            // Reaching the cap alone is not too large: an answer exactly at the cap that has
            // finished with nothing left passes.
            if (response.body.size() >= cap && (reply->bytesAvailable() > 0 || !reply->isFinished())) {
                if (accepted)
                    throw AnthropicException(QStringLiteral("The AI service's answer is too large to read."));
                cut = true;
                break;
            }
            if (reply->isFinished())
                break;
        }
    } catch (const std::bad_alloc&) {
        throw AnthropicException(
            QStringLiteral("There was not enough memory to read the AI service's answer."));
    }
    response.status = reply->status();
    response.contentType = reply->header("content-type");
    // A cut refusal skips the time-limit check, so its status and partial body reach exceptionFor
    // instead.
    if (const std::optional<QString> late = timeLimitMessage(*reply.get()); !cut && late)
        throw AnthropicException(*late);
    // Status 0 means no answer arrived at all; a 2xx that then broke in the network is treated as
    // a transport failure too.
    if (response.status == 0 ||
        (response.status >= 200 && response.status <= 299 && isNetworkFailure(reply->failure())))
        throw HttpClientException(reply->errorString());
    co_return response;
}

// Decodes the body and uses the service's message when readableErrorMessage accepts it; otherwise
// the status sentence is used and up to 4096 characters of the body go only to the log.
AnthropicException AnthropicClient::exceptionFor(const Response& response) {
    const QString body = decodeBody(response.body, response.contentType);
    if (std::optional<QString> message = readableErrorMessage(body, response.contentType)) {
        // The service's one word on its load says less than the sentence that says what to do.
        if (response.status == 529)
            return AnthropicException(statusSentence(529) + QStringLiteral(" The service said: ") + *message,
                                      529);
        return AnthropicException(*message, response.status);
    }
    qCWarning(lcAi).noquote() << "The AI service answered" << response.status << "with a body of"
                              << response.body.size()
                              << "bytes that is not shown:" << body.left(kLoggedBodyChars).simplified();
    return AnthropicException(statusSentence(response.status), response.status);
}

// JSON is accepted only in the shape {"error":{"message":string}}, and other parseable JSON is
// rejected; a body that is not JSON is taken as plain text. HTML or XML media types, empty text,
// text over 500 characters, markup tags, replacement characters and control characters other than
// newline and tab all reject it, so the caller falls back to the status sentence.
std::optional<QString> readableErrorMessage(const QString& body, const QByteArray& contentType) {
    const QByteArray mediaType = contentType.split(';').value(0).trimmed().toLower();
    if (mediaType.contains("html") || mediaType.contains("xml"))
        return std::nullopt;
    QJsonParseError parsed{};
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parsed);
    QString message;
    if (parsed.error == QJsonParseError::NoError) {
        const QJsonValue error = document.object().value(QStringLiteral("error"));
        // Indexing a value that is not an object gives undefined, so the checks below catch each
        // wrong shape.
        const QJsonValue text = error[QStringLiteral("message")];
        if (!document.isObject() || !error.isObject() || !text.isString())
            return std::nullopt;
        message = text.toString();
    } else {
        message = body.trimmed();
    }
    const QString trimmed = message.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > kReadableMessageChars || trimmed.startsWith(QLatin1Char('<')))
        return std::nullopt;
    for (const char* tag : {"<html", "<!doctype", "<body", "<head", "<div", "<?xml"}) {
        if (trimmed.contains(QLatin1String(tag), Qt::CaseInsensitive))
            return std::nullopt;
    }
    for (const QChar c : trimmed) {
        if (c == QChar::ReplacementCharacter ||
            (c.category() == QChar::Other_Control && c != QLatin1Char('\n') && c != QLatin1Char('\t')))
            return std::nullopt;
    }
    return message;
}

// Known codes get their own sentence; others fall to a 5xx, 3xx or generic sentence, e.g. 502
// gives "had a problem of its own (HTTP 502)" and 418 gives the generic one.
QString statusSentence(int status) {
    switch (status) {
    case 400:
        return QStringLiteral("The AI service could not accept the request (HTTP 400).");
    case 401:
        return QStringLiteral("The AI service refused the API key (HTTP 401).");
    case 403:
        return QStringLiteral("The API key may not use this AI service (HTTP 403).");
    case 404:
        return QStringLiteral("The AI service was not found at its address (HTTP 404).");
    case 408:
    case 504:
        return QStringLiteral("The AI service took too long to answer (HTTP %1); try again.").arg(status);
    case 413:
        return QStringLiteral("The request was too large for the AI service (HTTP 413).");
    case 429:
        return QStringLiteral("The AI service is receiving too many requests (HTTP 429); try again in a "
                              "minute.");
    case 529:
        return QStringLiteral("The AI service is overloaded (HTTP 529); try again in a few minutes.");
    default:
        break;
    }
    if (status >= 500 && status <= 599)
        return QStringLiteral("The AI service had a problem of its own (HTTP %1); try again later.")
            .arg(status);
    if (status >= 300 && status <= 399)
        return QStringLiteral("The AI service answered with a redirect (HTTP %1), which is not followed.")
            .arg(status);
    return QStringLiteral("The AI service answered with an error (HTTP %1).").arg(status);
}

namespace {

// A failure of the AI service in its words wherever it is shown; a request that got no answer in the
// network layer's.
const kit::ui::ErrorTextRegistration aiWords{QString(),
                                             [](const std::exception_ptr& error) -> std::optional<QString> {
                                                 // Rethrowing is how the stored exception's type is
                                                 // tested; any other type returns nullopt and is not
                                                 // worded here.
                                                 try {
                                                     std::rethrow_exception(error);
                                                 } catch (const AnthropicException& e) {
                                                     return aiFailureText(e);
                                                 } catch (const HttpClientException& e) {
                                                     return e.message();
                                                 } catch (...) {
                                                 }
                                                 return std::nullopt;
                                             }};

} // namespace

// Only a 401 gets the pointer to the key in Settings. The stock 401 sentence is kept as it is; a
// service message is wrapped, e.g. "invalid x-api-key" becomes "The AI service refused the API key
// (invalid x-api-key)." followed by the pointer.
QString aiFailureText(const AnthropicException& error) {
    if (error.statusCode() != 401)
        return error.message();
    const QString where = QStringLiteral(" Check the key in Settings \u2192 Anthropic API Key.");
    if (error.message() == statusSentence(401))
        return error.message() + where;
    return QStringLiteral("The AI service refused the API key (%1).").arg(error.message()) + where;
}

QCoro::Task<ParsedResume> AnthropicClient::extractResumeFromPdf(QByteArray pdf) {
    // Built before the wait: GCC cannot keep an initializer list alive across co_await.
    Json content = Json::array(
        {pdfBlock(pdf),
         textBlock(QStringLiteral(
             "Extract structured profile data from this resume PDF. Use the extract_resume tool."))});
    co_return co_await extractResume(std::move(content));
}

// The resume text follows the instruction in the same text block, after a blank line.
QCoro::Task<ParsedResume> AnthropicClient::extractResumeFromText(QString resumeText) {
    Json content = Json::array({textBlock(QStringLiteral("Extract structured profile data from this resume "
                                                         "text. Use the extract_resume tool. Resume:\n\n") +
                                          resumeText)});
    co_return co_await extractResume(std::move(content));
}

QCoro::Task<ParsedResume> AnthropicClient::extractResume(OrderedJson content) {
    // A long resume needs more than the first output limit; it is asked for once more with a larger one.
    QJsonObject answer;
    // Each pass sends the same content with the next token limit; a non-2xx answer throws at once,
    // with no second try.
    for (const int maxTokens : {extractionMaxTokens, longExtractionMaxTokens}) {
        Json body = Json::object({
            {"model", extractionModel},
            {"max_tokens", maxTokens},
            {"tools", Json::array({Json::raw(extractResumeTool())})},
            {"tool_choice", Json::object({{"type", "tool"}, {"name", "extract_resume"}})},
            {"messages", userMessages(content)},
        });
        const Response response = co_await send(std::move(body));
        if (response.status < 200 || response.status > 299)
            throw exceptionFor(response);
        answer = parseJsonObject(response.body);
        // Any stop other than max_tokens ends the loop, including one that is not tool_use, which
        // is rejected below.
        if (answer.value(QStringLiteral("stop_reason")) != QLatin1String("max_tokens"))
            break;
        // An answer cut off even at the larger limit gives up with a sentence for the user.
        if (maxTokens == longExtractionMaxTokens)
            throw AnthropicException(QStringLiteral("This resume is too long for the AI service to read in "
                                                    "full. Try a shorter file."));
    }

    const QJsonValue stopReason = answer.value(QStringLiteral("stop_reason"));
    // tool_choice forces the tool, so any other stop reason is reported by name, or as null when
    // absent.
    if (stopReason != QLatin1String("tool_use")) {
        const QString shown =
            stopReason.isUndefined() || stopReason.isNull() ? QStringLiteral("null") : jsonText(stopReason);
        throw AnthropicException(QStringLiteral("Expected stop_reason=tool_use, got ") + shown);
    }
    const QJsonArray blocks = answer.value(QStringLiteral("content")).toArray();
    // The first extract_resume tool_use block is used and the others are skipped; a missing or
    // null input gives an empty resume, and an input of another type throws.
    for (const QJsonValue& block : blocks) {
        if (!block.isObject() || block[QStringLiteral("type")] != QLatin1String("tool_use") ||
            block[QStringLiteral("name")] != QLatin1String("extract_resume"))
            continue;
        const QJsonValue input = block[QStringLiteral("input")];
        if (input.isUndefined() || input.isNull())
            co_return ParsedResume::fromToolInput(QJsonObject());
        if (!input.isObject())
            throw TypeError(QStringLiteral("The extract_resume input is not an object."));
        co_return ParsedResume::fromToolInput(input.toObject());
    }
    throw AnthropicException(QStringLiteral("Response had no extract_resume tool_use block."));
}

// A one-token request checks that the address and key are accepted; it returns true or throws,
// never false.
QCoro::Task<bool> AnthropicClient::testConnection() {
    Json body = Json::object({
        {"model", extractionModel},
        {"max_tokens", 1},
        {"messages", userMessages("ping")},
    });
    const Response response = co_await send(std::move(body));
    if (response.status < 200 || response.status > 299)
        throw exceptionFor(response);
    co_return true;
}

// Posts a streamed draft request and yields each non-empty text delta as it arrives. The first
// nonzero status decides the path: a refusal is gathered up to maxErrorBodyBytes and thrown
// through exceptionFor, while a 2xx body is fed to the event reader in reads of up to 64 KiB. The
// last stop reason seen is kept in m_stopReason, which is cleared before each request.
QCoro::AsyncGenerator<QString>
AnthropicClient::generateResumeStream(QString profileMarkdown, std::optional<QString> jobDescriptionText,
                                      std::optional<QByteArray> jobDescriptionPdfBytes,
                                      std::optional<QString> companyContext) {
    const bool hasText = !isBlank(jobDescriptionText);
    if (!hasText && !jobDescriptionPdfBytes)
        throw AnthropicException(QStringLiteral("Need either jobDescriptionText or jobDescriptionPdfBytes."));

    // With both text and PDF, the text goes into the message and the PDF is still attached, ahead
    // of the text block.
    QString userText = QStringLiteral("## Candidate profile\n") + profileMarkdown + QStringLiteral("\n\n") +
                       QStringLiteral("## Target job description\n") +
                       (hasText ? *jobDescriptionText : QStringLiteral("(See attached PDF.)")) +
                       QLatin1Char('\n');
    if (!isBlank(companyContext))
        userText += QStringLiteral("\n## Company context\n") + *companyContext + QLatin1Char('\n');
    QList<Json> content;
    if (jobDescriptionPdfBytes)
        content << pdfBlock(*jobDescriptionPdfBytes);
    content << textBlock(userText);

    m_stopReason.reset();
    const ReplyHandle reply(post(Json::object({
                                     {"model", draftModel},
                                     {"max_tokens", 4096},
                                     {"stream", true},
                                     {"system", kSystemPrompt},
                                     {"messages", userMessages(Json::array(content))},
                                 }),
                                 true));

    std::optional<int> status;
    QByteArray refusal;
    EventStreamReader reader;
    bool stopped = false;
    for (;;) {
        co_await ReplyWait(reply.get(), ReplyWait::DataOrEnd);
        if (!reply)
            throwClosed();
        const std::optional<QString> late = timeLimitMessage(*reply.get());
        const bool silent = late.has_value();
        // While the reply reports status 0 the loop waits again, unless a time limit or a finished
        // reply ends it first.
        if (!status) {
            const int code = reply->status();
            if (code == 0) {
                if (silent)
                    throw AnthropicException(*late);
                if (reply->isFinished())
                    throw HttpClientException(reply->errorString());
                continue;
            }
            status = code;
        }
        if (*status < 200 || *status > 299) {
            while (reply->bytesAvailable() > 0 && refusal.size() < maxErrorBodyBytes)
                refusal += reply->read(qMin(reply->bytesAvailable(), maxErrorBodyBytes - refusal.size()));
            const bool cut = refusal.size() >= maxErrorBodyBytes;
            // An unfinished refusal below its cap waits for more; a cut one is judged at once from
            // what was read.
            if (!cut && !reply->isFinished())
                continue;
            if (!cut && silent)
                throw AnthropicException(*late);
            if (!cut && isNetworkFailure(reply->failure()))
                throw HttpClientException(reply->errorString());
            Response response{*status, refusal, reply->header("content-type")};
            throw exceptionFor(response);
        }
        std::optional<QList<StreamEvent>> events;
        // Every available byte is fed before the next wait; a nullopt from the reader is handled
        // like a failed allocation.
        while (reply->bytesAvailable() > 0) {
            try {
                events = reader.feed(reply->read(kReadBuffer));
            } catch (const std::bad_alloc&) {
                events.reset();
            }
            if (!events)
                throw AnthropicException(
                    QStringLiteral("There was not enough memory to read the AI service's answer."));
            for (const StreamEvent& event : *events) {
                switch (event.kind) {
                case StreamEvent::Kind::TextDelta:
                    if (!event.text.isEmpty()) {
                        // The consumer runs while this is suspended and may close the client, so
                        // the reply is checked again on resuming.
                        co_yield QString(event.text);
                        if (!reply)
                            throwClosed();
                    }
                    break;
                // An error event from the service ends the stream with its type and message.
                case StreamEvent::Kind::Error:
                    throw AnthropicException(
                        QStringLiteral("Stream error (%1): %2").arg(event.errorType, event.message));
                case StreamEvent::Kind::MessageStop:
                    stopped = true;
                    break;
                case StreamEvent::Kind::MessageDelta:
                    if (event.stopReason)
                        m_stopReason = event.stopReason;
                    break;
                case StreamEvent::Kind::Other:
                    break;
                }
            }
        }
        // A time limit is thrown only after the data already received has been yielded.
        if (silent)
            throw AnthropicException(*late);
        if (reply->isFinished())
            break;
    }
    // A connection that dropped mid-answer ends the body as a normal end does; only the stop event tells
    // that the answer is whole.
    if (!stopped)
        throw AnthropicException(
            QStringLiteral("Stream ended without a message_stop event — likely interrupted. Try again."));
}

} // namespace vorlin
