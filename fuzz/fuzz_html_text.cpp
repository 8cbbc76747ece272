// The web page reader: any body, with any declared type, decodes and gives its visible text.
#include "fuzz_support.h"

#include "services/url_text.h"

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string type = input.ConsumeRandomLengthString(80);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), qsizetype(rest.size()));
    const QString decoded = vorlin::decodeHtmlBody(body, QByteArray(type.data(), qsizetype(type.size())));
    const QString text = vorlin::htmlVisibleText(decoded.toUtf8());
    FUZZ_CHECK(!text.contains(QLatin1String("  ")));
    return 0;
}
