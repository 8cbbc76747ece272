// The web page reader: any body, with any declared type, decodes and gives its visible text; the markup
// handed to the parser is closed in order and nested no deeper than the kept depth.
#include "fuzz_support.h"

#include "services/html_tidy.h"
#include "services/url_text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <string_view>
#include <vector>

namespace {

// The tidied markup holds nothing but text without '<', "<name>", "</name>" and "<name/>".
bool closedInOrder(std::string_view markup, std::size_t maxDepth) {
    std::vector<std::string_view> open;
    for (std::size_t at = markup.find('<'); at != std::string_view::npos; at = markup.find('<', at)) {
        const std::size_t end = markup.find('>', at);
        if (end == std::string_view::npos)
            return false;
        const std::string_view tag = markup.substr(at + 1, end - at - 1);
        at = end + 1;
        if (tag.starts_with('/')) {
            if (open.empty() || open.back() != tag.substr(1))
                return false;
            open.pop_back();
        } else if (!tag.ends_with('/')) {
            open.push_back(tag);
            if (open.size() > maxDepth + 1)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string type = input.ConsumeRandomLengthString(80);
    const std::string rest = input.ConsumeRemainingBytesAsString();
    const QByteArray body(rest.data(), qsizetype(rest.size()));
    const QString decoded = vorlin::decodeHtmlBody(body, QByteArray(type.data(), qsizetype(type.size())));
    const QByteArray utf8 = decoded.toUtf8();
    FUZZ_CHECK(closedInOrder(vorlin::tidyHtml(std::string_view(utf8.constData(), size_t(utf8.size()))),
                             size_t(vorlin::kTidyHtmlDepth)));
    const QString text = vorlin::htmlVisibleText(utf8);
    FUZZ_CHECK(text == text.trimmed());
    for (const char* run : {"  ", "\n\n", " \n", "\n "})
        FUZZ_CHECK(!text.contains(QLatin1String(run)));
    return 0;
}
