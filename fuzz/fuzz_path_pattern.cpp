// The router's path patterns: any pattern and path match or not; a match names only the pattern's parameters.
#include "fuzz_support.h"

#include <routing/path_pattern.h>

#include <fuzzer/FuzzedDataProvider.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string pattern = input.ConsumeRandomLengthString(200);
    const std::string path = input.ConsumeRemainingBytesAsString();
    const QString p = QString::fromUtf8(pattern.data(), qsizetype(pattern.size()));
    if (const auto params =
            kit::routing::matchPath(p, QString::fromUtf8(path.data(), qsizetype(path.size())))) {
        for (auto it = params->cbegin(); it != params->cend(); ++it)
            FUZZ_CHECK(p.contains(QLatin1Char(':') + it.key()));
    }
    return 0;
}
