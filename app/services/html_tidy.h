#pragma once

#include <string>
#include <string_view>

namespace vorlin {

// The deepest nesting that tidyHtml keeps by default: far deeper than any real page.
inline constexpr int kTidyHtmlDepth = 256;

// `html` (UTF-8) rewritten so that the HTML parser builds its tree in time linear in the input, since its
// work per tag grows with the depth of the open elements. Tags come out without attributes, every kept
// element is closed in order and nested at most `maxDepth` deep (a start tag deeper than that is left out,
// its text kept); comments, scripts, styles, frames' fallback and noscript parts are left out; the text
// of title, textarea, xmp and plaintext comes out escaped. Text keeps its character references.
std::string tidyHtml(std::string_view html, int maxDepth = kTidyHtmlDepth);

} // namespace vorlin
