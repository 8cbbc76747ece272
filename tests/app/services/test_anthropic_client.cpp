#include "ai_test_helpers.h"

#include <log_capture.h>
#include <memory_use.h>
#include <widget_helpers.h>

#include <core/json_row.h>
#include <core/ordered_json.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTest>

using vorlin::AnthropicClient;
using vorlin::AnthropicException;
using vorlin::HttpClientException;
using vorlin::ParsedResume;

namespace {

const QByteArray kTool = QByteArrayLiteral(
    R"({"name":"extract_resume","description":"Extract structured profile data from the supplied resume text. Only include fields you find evidence for — leave optional fields off when unsure rather than guessing.","input_schema":{"type":"object","properties":{"profile":{"type":"object","properties":{"full_name":{"type":"string"},"phone":{"type":"string"},"location":{"type":"string"},"linkedin_url":{"type":"string"},"summary":{"type":"string"},"target_roles":{"type":"array","items":{"type":"string"}}}},"jobs":{"type":"array","items":{"type":"object","properties":{"company":{"type":"string"},"title":{"type":"string"},"start_date":{"type":"string","description":"YYYY-MM-DD, YYYY-MM, or YYYY"},"end_date":{"type":"string","description":"YYYY-MM-DD, YYYY-MM, or YYYY"},"is_current":{"type":"boolean"},"description":{"type":"string"},"achievements":{"type":"array","items":{"type":"string"}}},"required":["company","title"]}},"skills":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},"category":{"type":"string"},"level":{"type":"string"}},"required":["name"]}},"certifications":{"type":"array","items":{"type":"object","properties":{"name":{"type":"string"},"issuer":{"type":"string"},"date_earned":{"type":"string"},"expiry_date":{"type":"string"},"url":{"type":"string"}},"required":["name"]}},"education":{"type":"array","items":{"type":"object","properties":{"institution":{"type":"string"},"degree":{"type":"string"},"field_of_study":{"type":"string"},"start_year":{"type":"integer"},"end_year":{"type":"integer"},"gpa":{"type":"string"}},"required":["institution"]}},"volunteer":{"type":"array","items":{"type":"object","properties":{"organization":{"type":"string"},"role":{"type":"string"},"start_date":{"type":"string"},"end_date":{"type":"string"},"is_current":{"type":"boolean"},"description":{"type":"string"}}}}},"required":["profile"]}})");

const QByteArray kExtractionHead =
    R"({"model":"claude-haiku-4-5-20251001","max_tokens":4096,"tools":[)" + kTool +
    R"(],"tool_choice":{"type":"tool","name":"extract_resume"},"messages":[{"role":"user","content":)";

enum class Operation { Pdf, Text, Ping };

} // namespace

Q_DECLARE_METATYPE(Operation)

namespace {

QCoro::Task<void> run(AnthropicClient& client, Operation operation) {
    switch (operation) {
    case Operation::Pdf:
        co_await client.extractResumeFromPdf(QByteArrayLiteral("%PDF-1.4\n"));
        break;
    case Operation::Text:
        co_await client.extractResumeFromText(QStringLiteral("  Jane \"JD\" Doe\n\tEngineer  \n"));
        break;
    case Operation::Ping:
        co_await client.testConnection();
        break;
    }
}

QJsonObject toolBlock(const QString& name, const QJsonValue& input) {
    QJsonObject block{{QStringLiteral("type"), QStringLiteral("tool_use")}, {QStringLiteral("name"), name}};
    if (!input.isUndefined())
        block.insert(QStringLiteral("input"), input);
    return block;
}

QJsonObject fullName(const QString& name) {
    return {{QStringLiteral("profile"), QJsonObject{{QStringLiteral("full_name"), name}}}};
}

QByteArray answer(const QJsonValue& content, const QJsonValue& stopReason = QStringLiteral("tool_use")) {
    QJsonObject body{{QStringLiteral("type"), QStringLiteral("message")}};
    if (!content.isUndefined())
        body.insert(QStringLiteral("content"), content);
    if (!stopReason.isUndefined())
        body.insert(QStringLiteral("stop_reason"), stopReason);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

} // namespace

class TestAnthropicClient : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requestBytes_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("PDF extraction")
            << Operation::Pdf
            << kExtractionHead +
                   R"([{"type":"document","source":{"type":"base64","media_type":"application/pdf","data":"JVBERi0xLjQK"}},{"type":"text","text":"Extract structured profile data from this resume PDF. Use the extract_resume tool."}]}]})";
        QTest::newRow("text extraction keeps the outer white space")
            << Operation::Text
            << kExtractionHead + "[{\"type\":\"text\",\"text\":\"Extract structured profile data from this "
                                 "resume text. Use the extract_resume tool. Resume:\\n\\n  Jane \\\"JD\\\" "
                                 "Doe\\n\\tEngineer  \\n\"}]}]}";
        QTest::newRow("connection test")
            << Operation::Ping
            << QByteArray(
                   R"({"model":"claude-haiku-4-5-20251001","max_tokens":1,"messages":[{"role":"user","content":"ping"}]})");
    }

    void requestBytes() {
        QFETCH(Operation, operation);
        QFETCH(QByteArray, body);
        AiStandIn standIn;
        standIn.toolInput = fullName(QStringLiteral("Jane"));
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        awaitTask(run(client, operation));
        client.close();

        QCOMPARE(standIn.requests.size(), 1);
        const ProxiedRequest& request = standIn.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/v1/messages"));
        QCOMPARE(request.body, body);
        QList<QPair<QByteArray, QByteArray>> ours;
        for (const auto& [name, value] : request.headers) {
            if (name == "x-api-key" || name == "anthropic-version" || name.toLower() == "content-type" ||
                name.toLower() == "accept")
                ours.append({name.toLower(), value});
        }
        const QList<QPair<QByteArray, QByteArray>> expected{{"x-api-key", standIn.apiKey.toUtf8()},
                                                            {"anthropic-version", "2023-06-01"},
                                                            {"content-type", "application/json"}};
        QCOMPARE(ours, expected);
    }

    void toolDescriptionLength() {
        const QJsonObject tool = QJsonDocument::fromJson(AnthropicClient::extractResumeTool()).object();
        QCOMPARE(tool.value(QStringLiteral("description")).toString().size(), 166);
    }

    void extraction_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("name");   // the extracted full name; "-" for an empty resume
        QTest::addColumn<QString>("error");  // what() of the failure, empty on success
        QTest::addColumn<int>("statusCode"); // of an AnthropicException, -1 without one

        const QString noBlock =
            QStringLiteral("AnthropicException: Response had no extract_resume tool_use block.");
        const QJsonObject text{{QStringLiteral("type"), QStringLiteral("text")},
                               {QStringLiteral("text"), QStringLiteral("Sure.")}};
        const QByteArray json = "application/json";

        QTest::newRow("text block, then the tool call")
            << 200 << json << answer(QJsonArray{text, toolBlock("extract_resume", fullName("Second"))})
            << QStringLiteral("Second") << QString() << -1;
        QTest::newRow("two tool calls: the first")
            << 200 << json
            << answer(QJsonArray{toolBlock("extract_resume", fullName("First")),
                                 toolBlock("extract_resume", fullName("Other"))})
            << QStringLiteral("First") << QString() << -1;
        QTest::newRow("another tool") << 200 << json << answer(QJsonArray{toolBlock("lookup", fullName("X"))})
                                      << QString() << noBlock << -1;
        QTest::newRow("no content") << 200 << json << answer(QJsonValue::Undefined) << QString() << noBlock
                                    << -1;
        QTest::newRow("input missing")
            << 200 << json << answer(QJsonArray{toolBlock("extract_resume", QJsonValue::Undefined)})
            << QStringLiteral("-") << QString() << -1;
        QTest::newRow("input null") << 200 << json
                                    << answer(QJsonArray{toolBlock("extract_resume", QJsonValue::Null)})
                                    << QStringLiteral("-") << QString() << -1;
        QTest::newRow("no stop reason")
            << 200 << json
            << answer(QJsonArray{toolBlock("extract_resume", fullName("X"))}, QJsonValue::Undefined)
            << QString() << QStringLiteral("AnthropicException: Expected stop_reason=tool_use, got null")
            << -1;
        QTest::newRow("401 with an error object")
            << 401 << json
            << AiStandIn::errorBody(QStringLiteral("authentication_error"), QStringLiteral("bad key"))
            << QString() << QStringLiteral("AnthropicException (401): bad key") << 401;
        // A body that is no message for the user is never shown: its status and one sentence are.
        QTest::newRow("401 whose error is no object")
            << 401 << json << QByteArray(R"({"error":"nope"})") << QString()
            << QStringLiteral("AnthropicException (401): The AI service refused the API key (HTTP 401).")
            << 401;
        const QString overloaded = QStringLiteral(
            "AnthropicException (529): The AI service is overloaded (HTTP 529); try again in a few minutes.");
        QTest::newRow("529 with an HTML page")
            << 529 << QByteArray("text/html") << QByteArray("<html><body>Overloaded</body></html>")
            << QString() << overloaded << 529;
        QTest::newRow("529 with the service's error")
            << 529 << json
            << AiStandIn::errorBody(QStringLiteral("overloaded_error"), QStringLiteral("Overloaded"))
            << QString() << overloaded + QStringLiteral(" The service said: Overloaded") << 529;
        QTest::newRow("529 whose message is a page")
            << 529 << json
            << AiStandIn::errorBody(QStringLiteral("overloaded_error"),
                                    QStringLiteral("<html><b>busy</b></html>"))
            << QString() << overloaded << 529;
        QTest::newRow("a page sent as plain text")
            << 502 << QByteArray("text/plain") << QByteArray("<!DOCTYPE html>\n<title>Bad gateway</title>")
            << QString()
            << QStringLiteral("AnthropicException (502): The AI service had a problem of its own (HTTP 502); "
                              "try again later.")
            << 502;
        QTest::newRow("a long plain text")
            << 400 << QByteArray("text/plain") << QByteArray(600, 'x') << QString()
            << QStringLiteral(
                   "AnthropicException (400): The AI service could not accept the request (HTTP 400).")
            << 400;
        QTest::newRow("garbled bytes")
            << 429 << QByteArray("application/octet-stream") << QByteArray("\x00\x01\x89PNG\x1a", 7)
            << QString()
            << QStringLiteral("AnthropicException (429): The AI service is receiving too many requests (HTTP "
                              "429); try again in a minute.")
            << 429;
        QTest::newRow("503 with a page in the charset it names")
            << 503 << QByteArray("text/plain; charset=utf-8") << QByteArray("Busy \xe2\x80\x94 retry")
            << QString() << QStringLiteral("AnthropicException (503): Busy — retry") << 503;
        QTest::newRow("500 without a body")
            << 500 << json << QByteArray() << QString()
            << QStringLiteral("AnthropicException (500): The AI service had a problem of its own (HTTP 500); "
                              "try again later.")
            << 500;
        QTest::newRow("2xx that is a JSON list")
            << 200 << json << QByteArray("[1]") << QString() << QStringLiteral("FormatException") << -1;
        QTest::newRow("2xx that is no JSON")
            << 200 << json << QByteArray("<html>") << QString() << QStringLiteral("FormatException") << -1;
        QTest::newRow("input that is no object")
            << 200 << json << answer(QJsonArray{toolBlock("extract_resume", QStringLiteral("text"))})
            << QString() << QStringLiteral("The extract_resume input is not an object.") << -1;
    }

    void extraction() {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, name);
        QFETCH(QString, error);
        QFETCH(int, statusCode);

        AiStandIn standIn;
        standIn.replies = {{status, body, contentType}};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        std::optional<ParsedResume> result;
        try {
            result = awaitTask(client.extractResumeFromText(QStringLiteral("resume")));
        } catch (const AnthropicException& e) {
            QCOMPARE(QString::fromUtf8(e.what()), error);
            QCOMPARE(e.statusCode().value_or(-1), statusCode);
            QCOMPARE(e.message(), error.mid(error.indexOf(QLatin1String(": ")) + 2));
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(error), e.what());
            QCOMPARE(statusCode, -1);
        }
        client.close();
        if (!error.isEmpty()) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        if (name == QLatin1String("-"))
            QVERIFY(result->isEmpty());
        else
            QCOMPARE(result->header.fullName, std::optional<QString>(name));
    }

    // A body that is not shown goes to the log.
    void anUnshownBodyIsLogged() {
        LogCapture log;
        AiStandIn standIn;
        standIn.replies = {{529, "<html><body>Down for maintenance</body></html>", "text/html"}};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QVERIFY_THROWS_EXCEPTION(AnthropicException, awaitTask(client.extractResumeFromText("resume")));
        client.close();
        QVERIFY2(LogCapture::all().contains("Down for maintenance"), qPrintable(LogCapture::all()));
    }

    void textOnTheImportAndBuilder_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status"); // -1 for none
        QTest::addColumn<QString>("shown");
        const QString where = QStringLiteral(" Check the key in Settings → Anthropic API Key.");
        QTest::newRow("the service's word on the key")
            << "invalid x-api-key" << 401
            << "The AI service refused the API key (invalid x-api-key)." + where;
        QTest::newRow("a refusal without a readable body")
            << vorlin::statusSentence(401) << 401 << "The AI service refused the API key (HTTP 401)." + where;
        QTest::newRow("another status") << "Overloaded" << 529 << "Overloaded";
        QTest::newRow("no status") << "Response had no extract_resume tool_use block." << -1
                                   << "Response had no extract_resume tool_use block.";
    }

    void textOnTheImportAndBuilder() {
        QFETCH(QString, message);
        QFETCH(int, status);
        QFETCH(QString, shown);
        const AnthropicException error(message, status < 0 ? std::nullopt : std::optional<int>(status));
        QCOMPARE(vorlin::aiFailureText(error), shown);
    }

    void cutOffExtraction_data() {
        QTest::addColumn<QStringList>("stopReasons"); // of the scripted answers, in order
        QTest::addColumn<QString>("error");           // empty when the resume is read
        QTest::newRow("complete with the larger limit") << QStringList{"max_tokens", "tool_use"} << QString();
        QTest::newRow("cut off twice")
            << QStringList{"max_tokens", "max_tokens"}
            << QStringLiteral(
                   "This resume is too long for the AI service to read in full. Try a shorter file.");
        QTest::newRow("complete at once") << QStringList{"tool_use"} << QString();
    }

    // An extraction cut off at the output limit is asked for once more with a larger limit.
    void cutOffExtraction() {
        QFETCH(QStringList, stopReasons);
        QFETCH(QString, error);
        AiStandIn standIn;
        for (const QString& reason : stopReasons)
            standIn.replies.append(
                {200, answer(QJsonArray{toolBlock("extract_resume", fullName("Long Resume"))}, reason)});
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        try {
            const ParsedResume resume = awaitTask(client.extractResumeFromText(QStringLiteral("resume")));
            QCOMPARE(error, QString());
            QCOMPARE(resume.header.fullName, std::optional<QString>(QStringLiteral("Long Resume")));
        } catch (const AnthropicException& e) {
            QCOMPARE(e.message(), error);
            QVERIFY(!e.statusCode());
        }
        client.close();
        QCOMPARE(standIn.requests.size(), stopReasons.size());
        QList<int> limits;
        for (const ProxiedRequest& request : standIn.requests)
            limits << request.json()[QStringLiteral("max_tokens")].toInt();
        QCOMPARE(limits, (QList<int>{4096, 16384}.mid(0, stopReasons.size())));
        if (standIn.requests.size() == 2) {
            QJsonObject first = standIn.requests[0].json().toObject();
            first.insert(QStringLiteral("max_tokens"), 16384);
            QCOMPARE(standIn.requests[1].json().toObject(), first);
        }
    }

    // No byte for the silence limit: the request ends with a message, and its connection is closed.
    void silentService_data() {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("extraction") << Operation::Text;
        QTest::newRow("connection test") << Operation::Ping;
    }

    void silentService() {
        QFETCH(Operation, operation);
        const SilenceLimitScope limit(std::chrono::milliseconds(300));
        AiStandIn standIn;
        standIn.holdReplies = true;
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        QElapsedTimer clock;
        clock.start();
        try {
            awaitTask(run(client, operation));
            QFAIL("a silent service answered");
        } catch (const AnthropicException& e) {
            QCOMPARE(e.message(), AnthropicClient::silenceMessage());
            QVERIFY(!e.statusCode());
        }
        QVERIFY(clock.elapsed() >= 250);
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
        client.close();
    }

    // A refusal whose body never ends is read to its cap, then given up with its status; an answer that
    // never ends is given up at its own cap. Each is read at the client's pace, so the process holds
    // little more than the cap however fast the service sends; the short silence limit ends at once a
    // request whose reading stalls.
    void endlessBodies_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("status");
        const QList<std::pair<const char*, Operation>> operations{{"PDF extraction", Operation::Pdf},
                                                                  {"text extraction", Operation::Text},
                                                                  {"connection test", Operation::Ping}};
        for (const auto& [name, operation] : operations) {
            QTest::addRow("%s, a refusal", name) << operation << 529;
            QTest::addRow("%s, an answer", name) << operation << 200;
        }
    }

    void endlessBodies() {
        QFETCH(Operation, operation);
        QFETCH(int, status);
        const SilenceLimitScope limit(std::chrono::seconds(5));
        AiStandIn standIn;
        if (status == 200)
            standIn.replies = {{200, R"({"type":"message","content":[)", "application/json",
                                QByteArray(R"({"type":"text","text":"more"},)").repeated(2048)}};
        else
            standIn.replies = {
                {529, "<html><body>", "text/html", QByteArray("<p>Overloaded</p>\n").repeated(4096)}};
        AiServiceScope scope(standIn.url());
        const test_support::PeakMemory memory;
        AnthropicClient client(standIn.apiKey);
        try {
            awaitTask(run(client, operation));
            QFAIL("an endless body ended as a success");
        } catch (const AnthropicException& e) {
            if (status == 200) {
                QVERIFY(!e.statusCode());
                QCOMPARE(e.message(), QStringLiteral("The AI service's answer is too large to read."));
            } else {
                QCOMPARE(e.statusCode(), std::optional<int>(529));
                QCOMPARE(e.message(), vorlin::statusSentence(529));
            }
        }
        const qint64 cap =
            status == 200 ? AnthropicClient::maxAnswerBytes : AnthropicClient::maxErrorBodyBytes;
        if (memory.available())
            QVERIFY2(memory.growth() < 3 * cap + 16 * 1024 * 1024,
                     qPrintable(QStringLiteral("%1 bytes more").arg(memory.growth())));
        // Held back by the client's pace, the service sent little more than what was read.
        QVERIFY2(standIn.bodyBytesSent() < cap + 4 * 1024 * 1024,
                 qPrintable(QString::number(standIn.bodyBytesSent())));
        client.close();
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
    }

    void extractionReadsTheWholeResume() {
        AiStandIn standIn;
        standIn.toolInput = QJsonObject{
            {QStringLiteral("profile"), QJsonObject{{QStringLiteral("full_name"), QStringLiteral(" Ann ")}}},
            {QStringLiteral("jobs"),
             QJsonArray{QJsonObject{{QStringLiteral("company"), QStringLiteral("Acme")},
                                    {QStringLiteral("title"), QStringLiteral("Engineer")},
                                    {QStringLiteral("start_date"), QStringLiteral("2019-03")},
                                    {QStringLiteral("is_current"), true}}}},
            {QStringLiteral("skills"),
             QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("Go")}}}},
        };
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        const ParsedResume resume = awaitTask(client.extractResumeFromPdf(QByteArrayLiteral("%PDF")));
        client.close();
        QCOMPARE(resume.header.fullName, std::optional<QString>(QStringLiteral("Ann")));
        QCOMPARE(resume.jobs.size(), 1);
        QCOMPARE(resume.jobs[0].company, QStringLiteral("Acme"));
        QCOMPARE(resume.jobs[0].startDate, std::optional<QDate>(QDate(2019, 3, 1)));
        QVERIFY(resume.jobs[0].isCurrent);
        QCOMPARE(resume.skills.size(), 1);
    }

    void connectionTest() {
        AiStandIn standIn;
        AiServiceScope scope(standIn.url());
        AnthropicClient accepted(standIn.apiKey);
        QVERIFY(awaitTask(accepted.testConnection()));
        accepted.close();

        AnthropicClient refused(QStringLiteral("sk-ant-wrong"));
        try {
            awaitTask(refused.testConnection());
            QFAIL("a wrong key passed the connection test");
        } catch (const AnthropicException& e) {
            QCOMPARE(e.statusCode(), std::optional<int>(401));
            QCOMPARE(e.message(), QStringLiteral("invalid x-api-key"));
        }
        refused.close();
    }

    void nothingListening() {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        AiServiceScope scope(QStringLiteral("http://127.0.0.1:%1").arg(port));
        AnthropicClient client(QStringLiteral("sk-ant-any"));
        try {
            awaitTask(client.testConnection());
            QFAIL("a request without a server succeeded");
        } catch (const HttpClientException& e) {
            QVERIFY2(!e.message().isEmpty(), e.what());
        }
        client.close();
    }

    void plainHttpOnlyToThisMachine() {
        AiServiceScope scope(QStringLiteral("http://ai.example.com"));
        AnthropicClient client(QStringLiteral("sk-ant-any"));
        try {
            awaitTask(client.testConnection());
            QFAIL("the key went out over plain HTTP");
        } catch (const AnthropicException& e) {
            QVERIFY(!e.statusCode());
        }
        client.close();
    }

    void baseUrlFromTheEnvironment() {
        {
            AiServiceScope scope(QStringLiteral("http://127.0.0.1:9/"));
            QCOMPARE(AnthropicClient::messagesUrl(), QUrl(QStringLiteral("http://127.0.0.1:9/v1/messages")));
        }
        QCOMPARE(AnthropicClient::messagesUrl(),
                 QUrl(QStringLiteral("https://api.anthropic.com/v1/messages")));
    }

    // Each request has a connection of its own, released once its answer is read; close() releases
    // one still in use.
    void connectionsAreReleased_data() {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<int>("status");
        QTest::newRow("extraction") << Operation::Pdf << 200;
        QTest::newRow("connection test") << Operation::Ping << 200;
        QTest::newRow("refused extraction") << Operation::Text << 500;
    }

    void connectionsAreReleased() {
        QFETCH(Operation, operation);
        QFETCH(int, status);
        AiStandIn standIn;
        if (status != 200)
            standIn.replies = {{status, QByteArray()}};
        AiServiceScope scope(standIn.url());
        AnthropicClient client(standIn.apiKey);
        try {
            awaitTask(run(client, operation));
        } catch (const AnthropicException&) {
            QCOMPARE(status, 500);
        }
        QVERIFY(waitFor([&] { return standIn.openConnections() == 0; }));
        client.close();

        // Closed while the service holds its answer back.
        standIn.holdReplies = true;
        AnthropicClient held(standIn.apiKey);
        bool ended = false;
        const auto runHeld = [&]() -> QCoro::Task<void> {
            try {
                co_await run(held, operation);
            } catch (const std::exception&) {
            }
            ended = true;
        };
        auto waiting = runHeld();
        QVERIFY(waitFor([&] { return standIn.heldCount() == 1; }));
        QCOMPARE(standIn.openConnections(), 1);
        held.close();
        QVERIFY(waitFor([&] { return ended && standIn.openConnections() == 0; }));
    }

    void theKeyIsNeverShown() {
        const QString key = QStringLiteral("sk-ant-distinctive-7Q4Z9");
        LogCapture log;
        QStringList texts;
        AiStandIn standIn; // accepts another key
        {
            AiServiceScope scope(standIn.url());
            for (const Operation operation : {Operation::Pdf, Operation::Text, Operation::Ping}) {
                AnthropicClient client(key);
                try {
                    awaitTask(run(client, operation));
                } catch (const std::exception& e) {
                    texts << QString::fromUtf8(e.what());
                }
                client.close();
            }
        }
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        AiServiceScope scope(QStringLiteral("http://127.0.0.1:%1").arg(port));
        AnthropicClient client(key);
        try {
            awaitTask(client.testConnection());
        } catch (const std::exception& e) {
            texts << QString::fromUtf8(e.what());
        }
        client.close();
        {
            AiServiceScope standInScope(standIn.url());
            AnthropicClient streaming(key);
            texts << awaitTask(consume(streaming.generateResumeStream(QStringLiteral("# Jane"),
                                                                      QStringLiteral("APIs"), {}, {})))
                         .error;
            streaming.close();
        }

        QCOMPARE(texts.size(), 5);
        for (const QString& line : texts + LogCapture::lines())
            QVERIFY2(!line.contains(key), qPrintable(line));
        QVERIFY(standIn.requests.first().header("x-api-key") == key.toUtf8());
    }
};

QTEST_GUILESS_MAIN(TestAnthropicClient)
#include "test_anthropic_client.moc"
