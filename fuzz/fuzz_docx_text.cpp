// The DOCX reader: any bytes give the document's text or a refusal, never a crash.
#include "fuzz_support.h"

#include "services/docx_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const QString text = vorlin::extractDocxText(bytesOf(data, size));
        FUZZ_CHECK(text == text.trimmed());
    } catch (const std::runtime_error&) {
    }
    return 0;
}
