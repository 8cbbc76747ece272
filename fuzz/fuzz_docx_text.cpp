// The DOCX reader: any bytes give the document's text, within the cap, or a refusal, never a crash.
#include "fuzz_support.h"

#include "services/docx_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QString text = vorlin::extractDocxText(bytesOf(data, size));
        FUZZ_CHECK(text == text.trimmed());
        FUZZ_CHECK(text.size() <= vorlin::kDocxTextLimitChars);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
