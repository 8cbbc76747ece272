/*
 * Rewrites HTML in one forward pass over the input, with the cursor m_at, into plain text plus
 * bare start and end tags. run copies the text between '<' characters and hands each '<' to
 * markup, which reads a start tag, an end tag, a comment or a bogus construct and leaves the
 * cursor past it. startTag deals with raw-text, void and foreign cases, closes what impliedEnds
 * finds, and pushes onto the stack m_open; endTag pops back to a matching element. m_counts
 * mirrors m_open by name so most scope searches end without walking the stack, and m_hidden keeps
 * every write silent inside noscript.
 */
#include "html_tidy.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace vorlin {

namespace {

// Bits combined per tag name by flagsOf; one name may carry several, for example "hr" is Void,
// ClosesP and Special at once.
enum Flag : unsigned {
    Void = 1u << 0,
    Dropped = 1u << 1, // raw text left out with its tags: script, style, frames' fallback
    Escaped = 1u << 2, // text whose character references count: title, textarea
    Literal = 1u << 3, // raw text shown as it is: xmp, plaintext
    Hidden = 1u << 4,  // noscript: left out with all it holds
    ClosesP = 1u << 5,
    Special = 1u << 6,
    ButtonScope = 1u << 7, // ends the search for an open p
    TableScope = 1u << 8,  // ends the search for an open cell, row or section
    Heading = 1u << 9,
    Foreign = 1u << 10, // svg, math: a self-closing tag inside closes itself
    Single = 1u << 11,  // html, head, body: a second start tag adds nothing
};

// The table is built once, on the first call, and its keys view string literals, so they stay
// valid for the program's life. A name not in the table gets 0 and is treated as an ordinary
// element that is pushed and closed normally; "p" gets ClosesP | Special.
unsigned flagsOf(std::string_view name) {
    static const std::unordered_map<std::string_view, unsigned> table = [] {
        std::unordered_map<std::string_view, unsigned> t;
        const auto add = [&t](std::initializer_list<std::string_view> names, unsigned flag) {
            for (const std::string_view n : names)
                t[n] |= flag;
        };
        // Written as "<name/>" and never pushed, so they take no depth and their end tags find
        // nothing to close.
        add({"area", "base", "basefont", "bgsound", "br", "col", "embed", "frame", "hr", "image", "img",
             "input", "keygen", "link", "meta", "param", "source", "track", "wbr"},
            Void);
        // The raw text up to the matching end tag is consumed and nothing is written, not even the
        // tags.
        add({"script", "style", "iframe", "noembed", "noframes"}, Dropped);
        add({"title", "textarea"}, Escaped);
        add({"xmp", "plaintext"}, Literal);
        add({"noscript"}, Hidden);
        // A start tag of any of these first closes an open p that is reachable within button
        // scope.
        add({"address", "article",  "aside",      "blockquote", "center",  "details", "dir",     "div",
             "dl",      "fieldset", "figcaption", "figure",     "footer",  "header",  "hgroup",  "main",
             "menu",    "nav",      "ol",         "p",          "section", "summary", "ul",      "h1",
             "h2",      "h3",       "h4",         "h5",         "h6",      "pre",     "listing", "form",
             "li",      "dd",       "dt",         "plaintext",  "table",   "hr",      "xmp"},
            ClosesP);
        // Read only by the li/dd/dt search in impliedEnds, where it stops the search unless the
        // element is address, div or p.
        add({"address",    "applet",  "area",   "article", "aside",     "base",     "basefont", "bgsound",
             "blockquote", "body",    "br",     "button",  "caption",   "center",   "col",      "colgroup",
             "dd",         "details", "dir",    "div",     "dl",        "dt",       "embed",    "fieldset",
             "figcaption", "figure",  "footer", "form",    "frame",     "frameset", "h1",       "h2",
             "h3",         "h4",      "h5",     "h6",      "head",      "header",   "hgroup",   "hr",
             "html",       "iframe",  "img",    "input",   "keygen",    "li",       "link",     "listing",
             "main",       "marquee", "menu",   "meta",    "nav",       "noembed",  "noframes", "noscript",
             "object",     "ol",      "p",      "param",   "plaintext", "pre",      "script",   "section",
             "select",     "source",  "style",  "summary", "table",     "tbody",    "td",       "template",
             "textarea",   "tfoot",   "th",     "thead",   "title",     "tr",       "track",    "ul",
             "wbr",        "xmp"},
            Special);
        // Stops the searches for an open p, a, nobr or button.
        add({"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template", "button",
             "svg", "math"},
            ButtonScope);
        // Stops the searches for an open cell, row or table section; td itself is not here, so a
        // row search walks past open cells.
        add({"html", "table", "template"}, TableScope);
        add({"h1", "h2", "h3", "h4", "h5", "h6"}, Heading);
        add({"svg", "math"}, Foreign);
        // A repeated start tag is ignored while one of the same name is still open.
        add({"html", "head", "body"}, Single);
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? 0u : it->second;
}

// The HTML whitespace set, which leaves out vertical tab.
bool isHtmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ASCII only, so the bytes of multibyte UTF-8 characters pass through unchanged.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// A name as written out: one the parser reads back as the same tag, or "span" for one it would not.
std::string_view writtenName(std::string_view name) {
    // tagName already lowercases, so only other characters can fail this test: "<my$tag>" is
    // written "<span>" and closed "</span>", while the stack keeps "my$tag" so a later "</my$tag>"
    // still matches it.
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' ||
               c == '.';
    });
    return plain ? name : std::string_view("span");
}

class Tidy {
public:
    // maxDepth is clamped to at least 1; the reserve adds an eighth for escapes. m_in only views
    // the input, which must outlive this object.
    Tidy(std::string_view html, int maxDepth)
        : m_in(html)
        , m_maxDepth(std::size_t(std::max(1, maxDepth))) {
        m_out.reserve(html.size() + html.size() / 8);
    }

    // Text runs never contain '<', since each run ends at one, so copying them verbatim keeps
    // character references and never opens a tag. markup always moves m_at forward by at least one
    // character, so the loop ends. Elements still open when the input ends are not closed here.
    std::string run() {
        const std::size_t n = m_in.size();
        while (m_at < n) {
            const std::size_t lt = m_in.find('<', m_at);
            if (lt == std::string_view::npos) {
                text(m_in.substr(m_at));
                break;
            }
            text(m_in.substr(m_at, lt - m_at));
            m_at = lt;
            markup();
        }
        return std::move(m_out);
    }

private:
    // An open element as read (lowercased) with its flags, so closing it can undo the hidden and
    // foreign counters.
    struct Open {
        std::string name;
        unsigned flags;
    };

    // At a '<'.
    void markup() {
        const std::size_t n = m_in.size();
        const char next = m_at + 1 < n ? m_in[m_at + 1] : '\0';
        if (isAsciiLetter(next)) {
            ++m_at;
            bool selfClosing = false;
            std::string name = tagName();
            // An input that ends inside the tag writes nothing for it; scanning resumes wherever
            // attributes stopped.
            if (!attributes(selfClosing))
                return;
            startTag(name, selfClosing);
        } else if (next == '/') {
            const char after = m_at + 2 < n ? m_in[m_at + 2] : '\0';
            if (isAsciiLetter(after)) {
                m_at += 2;
                bool selfClosing = false;
                std::string name = tagName();
                // An end tag's attributes are skipped the same way, and a trailing "/>" on it
                // means nothing.
                if (attributes(selfClosing))
                    endTag(name);
            } else if (after == '>') {
                m_at += 3;
            } else if (m_at + 2 >= n) {
                text("&lt;/");
                m_at = n;
            } else {
                skipPast('>', m_at + 2);
            }
        } else if (next == '!') {
            if (m_in.substr(m_at, 4) == "<!--")
                comment();
            else
                skipPast('>', m_at + 2);
        } else if (next == '?') {
            skipPast('>', m_at + 2);
        } else {
            text("&lt;");
            ++m_at;
        }
    }

    // Reads up to whitespace, '/' or '>', so "<DIV class=x>" gives "div"; quotes or '<' may end up
    // in the name, which writtenName then replaces.
    std::string tagName() {
        std::string name;
        const std::size_t n = m_in.size();
        while (m_at < n && !isHtmlSpace(m_in[m_at]) && m_in[m_at] != '/' && m_in[m_at] != '>')
            name += lower(m_in[m_at++]);
        return name;
    }

    // Past the attributes and the closing '>'; false when the input ends inside the tag, which then
    // counts for nothing.
    bool attributes(bool& selfClosing) {
        const std::string_view s = m_in;
        const std::size_t n = s.size();
        for (;;) {
            while (m_at < n && isHtmlSpace(s[m_at]))
                ++m_at;
            if (m_at >= n)
                return false;
            if (s[m_at] == '>') {
                ++m_at;
                return true;
            }
            if (s[m_at] == '/') {
                ++m_at;
                if (m_at < n && s[m_at] == '>') {
                    selfClosing = true;
                    ++m_at;
                    return true;
                }
                continue;
            }
            // A name, whose first character may be '='.
            ++m_at;
            while (m_at < n && !isHtmlSpace(s[m_at]) && s[m_at] != '/' && s[m_at] != '>' && s[m_at] != '=')
                ++m_at;
            while (m_at < n && isHtmlSpace(s[m_at]))
                ++m_at;
            // A name with no '=' after it is a valueless attribute; the loop reads the next one.
            if (m_at >= n || s[m_at] != '=')
                continue;
            ++m_at;
            while (m_at < n && isHtmlSpace(s[m_at]))
                ++m_at;
            if (m_at >= n)
                return false;
            // A quoted value runs to the next quote of the same kind, so '>' inside it does not
            // end the tag: in <a title="x>y"> the tag ends after the second '"'.
            if (s[m_at] == '"' || s[m_at] == '\'') {
                const std::size_t close = s.find(s[m_at], m_at + 1);
                if (close == std::string_view::npos)
                    return false;
                m_at = close + 1;
            } else {
                // An unquoted value ends only at whitespace or '>', so in <a href=/x/> the final
                // '/' belongs to the value and the tag is not self-closing.
                while (m_at < n && !isHtmlSpace(s[m_at]) && s[m_at] != '>')
                    ++m_at;
            }
        }
    }

    // "<!-->" and "<!--->" end at once. Otherwise the comment ends at "-->" or "--!>"; a miss
    // resumes one past the first dash, so "--->" is found on the second try. With no end the rest
    // of the input is swallowed.
    void comment() {
        const std::string_view s = m_in;
        std::size_t at = m_at + 4;
        if (s.substr(at, 1) == ">") {
            m_at = at + 1;
            return;
        }
        if (s.substr(at, 2) == "->") {
            m_at = at + 2;
            return;
        }
        for (;;) {
            const std::size_t dashes = s.find("--", at);
            if (dashes == std::string_view::npos) {
                m_at = s.size();
                return;
            }
            if (s.substr(dashes + 2, 1) == ">") {
                m_at = dashes + 3;
                return;
            }
            if (s.substr(dashes + 2, 2) == "!>") {
                m_at = dashes + 4;
                return;
            }
            at = dashes + 1;
        }
    }

    // Without another c the cursor moves to the end of the input.
    void skipPast(char c, std::size_t from) {
        const std::size_t at = m_in.find(c, from);
        m_at = at == std::string_view::npos ? m_in.size() : at + 1;
    }

    // The raw text of element `name` up to its end tag, which is consumed; to the end of the input when
    // there is none.
    std::string_view rawText(std::string_view name) {
        // The end tag must be "</" plus the name, matched without regard to case, followed by
        // whitespace, '/' or '>'; other "</" inside are text, so "<style>a</b></STYLE >" yields
        // "a</b>". A "</style" at the very end of the input does not count.
        const std::string_view s = m_in;
        const std::size_t begin = m_at;
        std::size_t at = begin;
        for (;;) {
            const std::size_t open = s.find("</", at);
            if (open == std::string_view::npos) {
                m_at = s.size();
                return s.substr(begin);
            }
            const std::size_t end = open + 2 + name.size();
            bool same = end < s.size() && (isHtmlSpace(s[end]) || s[end] == '/' || s[end] == '>');
            for (std::size_t i = 0; same && i < name.size(); ++i)
                same = lower(s[open + 2 + i]) == name[i];
            if (same) {
                m_at = end;
                bool selfClosing = false;
                // Skips the end tag's attributes and its '>'.
                attributes(selfClosing);
                return s.substr(begin, open - begin);
            }
            at = open + 2;
        }
    }

    void text(std::string_view run) {
        if (m_hidden == 0)
            m_out.append(run);
    }

    // '<' always becomes "&lt;"; '&' is escaped only when references do not count, so xmp shows
    // "&amp;" literally while title keeps it as a reference. '>' is left as it is.
    void escapedText(std::string_view raw, bool references) {
        if (m_hidden != 0)
            return;
        for (const char c : raw) {
            if (c == '<')
                m_out += "&lt;";
            else if (c == '&' && !references)
                m_out += "&amp;";
            else
                m_out += c;
        }
    }

    // Attributes are never written; void elements pass "/>" as the ending.
    void writeStart(std::string_view name, std::string_view end = ">") {
        if (m_hidden != 0)
            return;
        m_out += '<';
        m_out += writtenName(name);
        m_out += end;
    }

    void writeEnd(std::string_view name) {
        if (m_hidden != 0)
            return;
        m_out += "</";
        m_out += writtenName(name);
        m_out += '>';
    }

    // The counters rise before writeStart, so a noscript start tag is already silenced itself.
    void push(std::string name, unsigned flags) {
        if (flags & Hidden)
            ++m_hidden;
        if (flags & Foreign)
            ++m_foreign;
        writeStart(name);
        ++m_counts[name];
        m_open.push_back({std::move(name), flags});
    }

    // Closes the open elements from the innermost down to and with the one at `index`.
    void closeTo(std::size_t index) {
        while (m_open.size() > index) {
            const Open& open = m_open.back();
            writeEnd(open.name);
            if (open.flags & Hidden)
                --m_hidden;
            if (open.flags & Foreign)
                --m_foreign;
            --m_counts[open.name];
            m_open.pop_back();
        }
    }

    static constexpr std::size_t none = std::size_t(-1);

    // Lets find return at once when no candidate is open, without walking the stack; a count may
    // fall back to zero, but its entry stays in the map.
    bool isOpen(std::string_view name) const {
        const auto it = m_counts.find(std::string(name));
        return it != m_counts.end() && it->second > 0;
    }

    // The innermost open element named one of `names`, searched no further than an element with one
    // of the flags `stop`; `none` when there is none.
    std::size_t find(std::initializer_list<std::string_view> names, unsigned stop) const {
        if (std::none_of(names.begin(), names.end(), [this](std::string_view n) { return isOpen(n); }))
            return none;
        for (std::size_t i = m_open.size(); i-- > 0;) {
            if (std::find(names.begin(), names.end(), m_open[i].name) != names.end())
                return i;
            if (m_open[i].flags & stop)
                return none;
        }
        return none;
    }

    bool topIs(std::string_view name) const { return !m_open.empty() && m_open.back().name == name; }

    void closeFound(std::size_t index) {
        if (index != none)
            closeTo(index);
    }

    // The end tags the parser would imply before this start tag, written out.
    void impliedEnds(std::string_view name, unsigned flags) {
        // li closes the nearest open li, and dd or dt the nearest open dd or dt, unless a Special
        // element other than address, div or p lies between; the isOpen test skips the walk when
        // nothing could match.
        if (name == "li" || name == "dd" || name == "dt") {
            const bool listItem = name == "li";
            if (isOpen(name) || (!listItem && isOpen(name == "dd" ? "dt" : "dd"))) {
                for (std::size_t i = m_open.size(); i-- > 0;) {
                    const Open& o = m_open[i];
                    if (listItem ? o.name == "li" : (o.name == "dd" || o.name == "dt")) {
                        closeTo(i);
                        break;
                    }
                    if ((o.flags & Special) && o.name != "address" && o.name != "div" && o.name != "p")
                        break;
                }
            }
        }
        if (flags & ClosesP)
            closeFound(find({"p"}, ButtonScope));
        // A heading opened directly inside another heading closes the inner one first.
        if ((flags & Heading) && !m_open.empty() && (m_open.back().flags & Heading))
            closeTo(m_open.size() - 1);
        if (name == "option" || name == "optgroup") {
            if (topIs("option"))
                closeTo(m_open.size() - 1);
            if (name == "optgroup" && topIs("optgroup"))
                closeTo(m_open.size() - 1);
        } else if (name == "td" || name == "th") {
            // Stack [table, tr, td] with "<tr>" finds tr at index 1 and closes both td and tr.
            closeFound(find({"td", "th"}, TableScope));
        } else if (name == "tr") {
            closeFound(find({"tr"}, TableScope));
        } else if (name == "thead" || name == "tbody" || name == "tfoot") {
            closeFound(find({"thead", "tbody", "tfoot"}, TableScope));
        } else if (name == "a" || name == "nobr" || name == "button") {
            closeFound(find({name}, ButtonScope));
        }
    }

    // The checks run in this order: dropped raw text, escaped or literal text, repeated single
    // elements, void elements, self-closing foreign tags, then implied ends and the push.
    void startTag(std::string name, bool selfClosing) {
        const unsigned flags = flagsOf(name);
        if (flags & Dropped) {
            rawText(name);
            return;
        }
        if (flags & (Escaped | Literal)) {
            if (flags & ClosesP)
                closeFound(find({"p"}, ButtonScope));
            const bool plaintext = name == "plaintext";
            // plaintext takes the whole rest of the input; the others stop at their end tag. None
            // of these is pushed, so they add no depth.
            const std::string_view raw = plaintext ? m_in.substr(m_at) : rawText(name);
            if (plaintext)
                m_at = m_in.size();
            const std::string_view wrapper = (flags & Literal) ? std::string_view("pre") : name;
            writeStart(wrapper);
            escapedText(raw, (flags & Escaped) != 0);
            writeEnd(wrapper);
            return;
        }
        if ((flags & Single) && isOpen(name))
            return;
        if (flags & Void) {
            writeStart(name, "/>");
            return;
        }
        // A self-closing tag counts only inside or as svg or math; there it is written as a start
        // and end pair and not pushed. Elsewhere the slash is ignored.
        if (selfClosing && (m_foreign > 0 || (flags & Foreign))) {
            writeStart(name);
            writeEnd(name);
            return;
        }
        // The implied ends are written even when the new element is then left out for depth; its
        // text is still kept.
        impliedEnds(name, flags);
        if (m_open.size() >= m_maxDepth)
            return;
        push(std::move(name), flags);
    }

    void endTag(const std::string& name) {
        // "</br>" is written as a br element.
        if (name == "br") {
            writeStart(name, "/>");
            return;
        }
        // Closes down to the innermost element of that name anywhere on the stack; an end tag with
        // no such element writes nothing.
        closeFound(find({name}, 0));
    }

    std::string_view m_in;
    std::size_t m_at = 0;
    std::size_t m_maxDepth;
    std::string m_out;
    std::vector<Open> m_open;
    std::unordered_map<std::string, int> m_counts; // of the open elements, by name
    // Depth of open noscript elements; output is written only while it is 0.
    int m_hidden = 0;
    // Open svg and math elements; above 0, self-closing tags close themselves.
    int m_foreign = 0;
};

} // namespace

// Each call gets a fresh Tidy, so no state carries over between calls.
std::string tidyHtml(std::string_view html, int maxDepth) {
    return Tidy(html, maxDepth).run();
}

} // namespace vorlin
