// The client's readers of a service's answer: rows, one row, a procedure's value, a session, an error.
#include "fuzz_support.h"

#include <backend/answer_reader.h>
#include <backend/backend_exception.h>
#include <backend/session.h>

#include <QJsonDocument>

// readRowList must either give an array whose every element is an object or throw a
// BackendException coded "bad_answer"; any other code fails the check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = bytesOf(data, size);
    try {
        const QJsonArray rows = kit::backend::readRowList(body);
        for (const QJsonValue& row : rows)
            FUZZ_CHECK(row.isObject());
    } catch (const kit::backend::BackendException& e) {
        FUZZ_CHECK(e.code() == QLatin1String("bad_answer"));
    }
    try {
        const QJsonObject row = kit::backend::readRowObject(body);
        // The same body is read as one row; when it forms a session, that session must have a
        // valid expiry and survive toJson then fromJson with expiry and access token unchanged.
        if (const auto session = kit::backend::Session::fromJson(row)) {
            FUZZ_CHECK(session->expiresAt.isValid());
            // what is stored reads back as the same session
            const auto again = kit::backend::Session::fromJson(session->toJson());
            FUZZ_CHECK(again && again->expiresAt == session->expiresAt &&
                       again->accessToken == session->accessToken);
        }
    } catch (const kit::backend::BackendException& e) {
        FUZZ_CHECK(e.code() == QLatin1String("bad_answer"));
    }
    try {
        // Only crashes matter here, so any BackendException is accepted.
        kit::backend::readJsonValue(body);
    } catch (const kit::backend::BackendException&) {
    }
    // Whatever the body holds, even empty or non-JSON, an error built from a 400 answer must carry
    // a non-empty message.
    const auto error = kit::backend::BackendException::fromResponse(400, body);
    FUZZ_CHECK(!error.message().isEmpty());
    return 0;
}
