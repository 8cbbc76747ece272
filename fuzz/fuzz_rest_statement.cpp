// The local backend's REST query language and the statement built from it: any request is refused with
// an HttpError or gives SQL whose only outside parts are bound values.
//
// Input: the first byte picks the method, the second the table and the headers; up to the first line
// break is the query string, the rest is the body (up to 64 KB in all).
#include "fuzz_catalog.h"
#include "fuzz_support.h"

#include <http_types.h>
#include <rest_service.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 64 * 1024)
        return 0;
    static const local_backend::Catalog catalog = fuzzCatalog();
    static const char* const methods[] = {"GET", "POST", "PATCH", "DELETE"};
    static const char* const tables[] = {"companies", "contacts", "company_contacts", "nothing"};
    static const char* const prefers[] = {"", "return=representation", "resolution=merge-duplicates",
                                          "return=representation,resolution=ignore-duplicates"};
    const QByteArray input = bytesOf(data + 2, size - 2);
    const qsizetype newline = input.indexOf('\n');
    local_backend::HttpRequest request;
    request.method = methods[data[0] % 4];
    request.query = local_backend::parseQueryString(newline < 0 ? input : input.left(newline));
    request.body = newline < 0 ? QByteArray() : input.mid(newline + 1);
    request.headers.append(local_backend::HeaderPair("prefer", prefers[data[1] % 4]));
    if (data[1] & 0x10)
        request.headers.append(local_backend::HeaderPair("accept", "application/vnd.pgrst.object+json"));
    try {
        const auto statement =
            local_backend::tableStatement(catalog, request, QString::fromLatin1(tables[(data[1] >> 2) % 4]));
        FUZZ_CHECK(!statement.text.contains(QChar(0)));
        for (const QVariant& value : statement.values)
            FUZZ_CHECK(!value.toString().contains(QChar(0)));
    } catch (const local_backend::HttpError& e) {
        FUZZ_CHECK(e.reply().status >= 300 && e.reply().status < 500);
    }
    return 0;
}
