// The local backend's form reader: any body is read or refused; every part's bytes come from the body.
#include "fuzz_support.h"

#include <multipart.h>

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string type = input.ConsumeRandomLengthString(120);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), qsizetype(rest.size()));
    const auto boundary =
        local_backend::formDataBoundary(QByteArray("multipart/form-data; boundary=") + type.c_str());
    if (!boundary)
        return 0;
    FUZZ_CHECK(!boundary->isEmpty() && boundary->size() <= 70);
    if (const auto parts = local_backend::parseFormData(body, *boundary)) {
        FUZZ_CHECK(parts->size() <= 16);
        for (const auto& part : *parts)
            FUZZ_CHECK(body.contains(part.body));
    }
    return 0;
}
