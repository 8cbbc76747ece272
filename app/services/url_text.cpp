/*
 * Fetches a web page over http or https and turns it into its visible text. fetchUrlText checks
 * the address and reads the body under a timer and a size cap. It then hands a copy to a pool
 * thread, where decodeHtmlBody picks a character set and htmlVisibleText tidies the markup, parses
 * it with a lazily bound HTML parser and walks the tree into VisibleText. Each failure along the
 * way becomes a UrlFetchException, and a registered error-text hook shows its message.
 */
#include "url_text.h"

#include "core/lazy_library.h"
#include "html_tidy.h"

#include <async/pool.h>
#include <net/http.h>
#include <ui/error_text.h>

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace vorlin {

namespace {

// Sent as the User-Agent header of every fetch; the Accept header below names HTML and XHTML.
const QByteArray kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";
const QByteArray kAccept = "text/html,application/xhtml+xml";

// The HTML parser's functions, bound on the first page read.
struct Gumbo {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(gumbo_parse_with_options);
    VORLIN_LAZY_FUNCTION(gumbo_destroy_output);
    // Looked up by symbol name in the loaded library, so it points at the parser's own default
    // options; htmlVisibleText copies them before changing anything.
    const GumboOptions* defaultOptions =
        static_cast<const GumboOptions*>(library.resolve("kGumboDefaultOptions"));
};

// U+FEFF counts as white space as well as what Qt calls space, so a stray byte-order mark inside
// the text collapses like any other gap.
bool isSpace(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

// Visible text as it is collected: each run of white space becomes one space, or one line feed where a
// line ended inside it; none at either end.
class VisibleText {
public:
    // Pending white space is written out only before the next visible character, and only when
    // text precedes it, which keeps both ends bare; a pending line end outranks a space. For
    // example, a, endLine(), a space, then b gives a, a line feed and b, while two spaces, a, two
    // spaces alone gives a.
    void append(const char* utf8) {
        const QString text = QString::fromUtf8(utf8);
        for (const QChar c : text) {
            if (isSpace(c)) {
                m_space = true;
                continue;
            }
            if (!m_out.isEmpty() && (m_lineEnd || m_space))
                m_out += m_lineEnd ? QLatin1Char('\n') : QLatin1Char(' ');
            m_space = m_lineEnd = false;
            m_out += c;
        }
    }
    // Both only set a flag, so several block boundaries in a row still give one line feed.
    void endLine() { m_lineEnd = true; }
    void separate() { m_space = true; }
    // Moves the text out, leaving this object's text empty.
    QString take() { return std::move(m_out); }

private:
    QString m_out;
    bool m_space = false;
    bool m_lineEnd = false;
};

// Hidden drops an element and everything beneath it; Block puts a line end before and after it;
// Cell puts a space before and after it; Inline adds nothing.
enum class Layout { Inline, Block, Cell, Hidden };

Layout layoutOf(GumboTag tag) {
    switch (tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_STYLE:
    case GUMBO_TAG_NOSCRIPT:
        return Layout::Hidden;
    case GUMBO_TAG_ADDRESS:
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_BLOCKQUOTE:
    case GUMBO_TAG_BR:
    case GUMBO_TAG_CAPTION:
    case GUMBO_TAG_CENTER:
    case GUMBO_TAG_DD:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_DIR:
    case GUMBO_TAG_DIV:
    case GUMBO_TAG_DL:
    case GUMBO_TAG_DT:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_H1:
    case GUMBO_TAG_H2:
    case GUMBO_TAG_H3:
    case GUMBO_TAG_H4:
    case GUMBO_TAG_H5:
    case GUMBO_TAG_H6:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HR:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_LI:
    case GUMBO_TAG_LISTING:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_MENU:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_OL:
    case GUMBO_TAG_OPTION:
    case GUMBO_TAG_P:
    case GUMBO_TAG_PRE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_SUMMARY:
    case GUMBO_TAG_TABLE:
    case GUMBO_TAG_TBODY:
    case GUMBO_TAG_TFOOT:
    case GUMBO_TAG_THEAD:
    case GUMBO_TAG_TR:
    case GUMBO_TAG_UL:
    case GUMBO_TAG_XMP:
        return Layout::Block;
    case GUMBO_TAG_TD:
    case GUMBO_TAG_TH:
        return Layout::Cell;
    // Every tag not listed flows inline, body and html included.
    default:
        return Layout::Inline;
    }
}

// The text beneath `root` in document order, walked with a stack of its own so that no nesting can
// exhaust the thread's.
void appendText(const GumboNode* root, VisibleText& out) {
    // One open element and the index of its next child to visit; the stack holds the path from the
    // root to the current element.
    struct Visit {
        const GumboNode* node;
        unsigned next;
    };
    std::vector<Visit> stack;
    // Text nodes are written at once and never pushed. Hidden elements and other node kinds, such
    // as comments, are skipped with their subtrees. Other elements get their opening boundary here
    // and are pushed so that their children are visited.
    const auto enter = [&](const GumboNode* node) {
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            out.append(node->v.text.text);
            return;
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE:
            switch (layoutOf(node->v.element.tag)) {
            case Layout::Hidden:
                return;
            case Layout::Block:
                out.endLine();
                break;
            case Layout::Cell:
                out.separate();
                break;
            case Layout::Inline:
                break;
            }
            stack.push_back({node, 0});
            return;
        default:
            return;
        }
    };
    enter(root);
    while (!stack.empty()) {
        // A reference into the stack that enter may reallocate by pushing, so after enter the loop
        // continues and takes back() afresh.
        Visit& top = stack.back();
        const GumboVector& children = top.node->v.element.children;
        if (top.next < children.length) {
            enter(static_cast<const GumboNode*>(children.data[top.next++]));
            continue;
        }
        // All children are done: the closing boundary mirrors the opening one, then the element
        // leaves the stack.
        const Layout layout = layoutOf(top.node->v.element.tag);
        if (layout == Layout::Block)
            out.endLine();
        else if (layout == Layout::Cell)
            out.separate();
        stack.pop_back();
    }
}

// Looks only among the direct children of an element root, so a body is found only where it is a
// child of the root.
const GumboNode* findBody(const GumboNode* root) {
    if (!root || root->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector& children = root->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto* child = static_cast<const GumboNode*>(children.data[i]);
        if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_BODY)
            return child;
    }
    return nullptr;
}

// Takes the value after charset= in a header, with or without quotes. For example, text/html;
// charset="UTF-8" gives UTF-8, and a header without one gives an empty array.
QByteArray charsetOf(const QByteArray& contentType) {
    static const QRegularExpression pattern(QStringLiteral("charset\\s*=\\s*[\"']?([^\"';\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

// A name Qt does not know falls back to ISO-8859-1, which maps every byte.
QString decodeAs(const QByteArray& body, const QByteArray& charset) {
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

// True when the character just past the scheme's length is a colon, as in http: for the scheme
// http; an empty scheme never matches.
bool hasScheme(const QString& text, const QString& scheme) {
    return !scheme.isEmpty() && text.size() > scheme.size() && text[scheme.size()] == QLatin1Char(':');
}

} // namespace

namespace {
// Outside the coroutine: this compiler mishandles a lambda's captures made inside one.
QFuture<QString> startReading(const QByteArray& body, const QByteArray& contentType) {
    return kit::async::onPoolThread(
        [body, contentType] { return htmlVisibleText(decodeHtmlBody(body, contentType).toUtf8()); });
}
} // namespace

namespace {

// A page that could not be fetched, in the words of the fetch.
const kit::ui::ErrorTextRegistration fetchWords{
    QString(), [](const std::exception_ptr& error) -> std::optional<QString> {
        // Turns a UrlFetchException into its plain message, without the prefix that what()
        // carries; any other exception gives none.
        try {
            std::rethrow_exception(error);
        } catch (const UrlFetchException& e) {
            return e.message();
        } catch (...) {
        }
        return std::nullopt;
    }};

} // namespace

// For example, a 403 answer with the message M gives a what() of UrlFetchException (403): M, while
// message() stays M.
UrlFetchException::UrlFetchException(const QString& message, std::optional<int> statusCode)
    : std::runtime_error((statusCode ? QStringLiteral("UrlFetchException (%1): ").arg(*statusCode) + message
                                     : QStringLiteral("UrlFetchException: ") + message)
                             .toStdString())
    , m_message(message)
    , m_statusCode(statusCode) {}

QString decodeHtmlBody(const QByteArray& body, const QByteArray& contentType) {
    // A charset named by the header wins over anything in the body, a byte-order mark included.
    const QByteArray named = charsetOf(contentType);
    if (!named.isEmpty())
        return decodeAs(body, named);
    // The UTF-8 byte-order mark is dropped before decoding.
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return decodeAs(body, "UTF-16");
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    // Only the first 1,024 bytes are searched. They are read as ISO-8859-1 so that every byte
    // survives for the pattern, and the captured name is made of letters, digits and _ . : -.
    const auto match = meta.match(QString::fromLatin1(body.left(1024)));
    if (match.hasMatch())
        return decodeAs(body, match.captured(1).toLatin1());
    // A character cut off at the end (a capped read) does not make the rest invalid.
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(body);
    if (!utf8.hasError())
        return text;
    // Invalid UTF-8 is read as ISO-8859-1 instead.
    return QString::fromLatin1(body);
}

QString htmlVisibleText(const QByteArray& utf8Html) {
    // Binds the parser's functions from the shared library named by VORLIN_GUMBO_SONAME.
    const Gumbo& parser = lazyFunctions<Gumbo>(VORLIN_GUMBO_SONAME);
    const std::string markup = tidyHtml(std::string_view(utf8Html.constData(), size_t(utf8Html.size())));
    // The parse errors are not wanted, and recording them costs time with every open element.
    GumboOptions options = *parser.defaultOptions;
    options.max_errors = 0;
    // The tidied markup is what gets parsed, not the raw input.
    GumboOutput* output = parser.gumbo_parse_with_options(&options, markup.data(), markup.size());
    VisibleText text;
    // Without a body element the whole tree is walked; with no root nothing is walked and the
    // result is empty.
    if (const GumboNode* body = findBody(output->root))
        appendText(body, text);
    else if (output->root)
        appendText(output->root, text);
    // Freed with the same options it was parsed with, once the walk no longer needs the tree.
    parser.gumbo_destroy_output(&options, output);
    return text.take();
}

QCoro::Task<QString> fetchUrlText(QString url, std::chrono::milliseconds timeout) {
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme();
    const bool hasAuthority =
        !parsed.host().isEmpty() || (hasScheme(url, scheme) && url.mid(scheme.size() + 1).startsWith(u"//"));
    if (!parsed.isValid() || !hasAuthority)
        throw UrlFetchException(QStringLiteral("Not a valid URL: ") + url);
    // The network facility also reads file:, qrc: and data: addresses; a typed address must not.
    const QString lowered = scheme.toLower();
    if (lowered != u"http" && lowered != u"https")
        throw UrlFetchException(QStringLiteral("Network error: unsupported scheme \"%1\"").arg(scheme));

    // Held in a unique_ptr so that it can be released at a chosen point, once the reply's fields
    // are copied.
    auto client = std::make_unique<kit::net::Client>();
    kit::net::Request request;
    request.url = parsed;
    request.redirects = kit::net::Request::Redirects::FollowNoLessSafe;
    request.setHeader("User-Agent", kUserAgent);
    request.setHeader("Accept", kAccept);
    // A QPointer, because the reply can be destroyed while the coroutine waits; a null pointer
    // after a wait ends the loop and becomes the cancelled error.
    QPointer<kit::net::Reply> reply = client->send(request);
    // What is not read yet stays small; the body is taken as it arrives, up to the cap.
    reply->setReadBufferSize(256 * 1024);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    // The abort is tied to the reply's lifetime. After the loop, timedOut is checked before the
    // status and the failure, so an aborted reply reads as a timeout.
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(timeout);
    QByteArray body;
    bool capped = false;
    while (reply) {
        co_await kit::net::ReplyWait(reply, kit::net::ReplyWait::DataOrEnd);
        if (!reply)
            break;
        // Status 0 means no answer yet; any answered status outside 200 to 299 stops the reading
        // at once, since that body is not used.
        const int answered = reply->status();
        if (answered != 0 && (answered < 200 || answered >= 300))
            break;
        // Reads no more than fits under the cap. For example, with 5,242,000 bytes held and 4,096
        // available, room is 880 and only 880 bytes are taken, which reaches the limit and sets
        // capped.
        const qint64 room = kUrlBodyLimitBytes - body.size();
        body += reply->read(std::min(room, reply->bytesAvailable()));
        if (body.size() >= kUrlBodyLimitBytes) {
            capped = true;
            break;
        }
        // A finished reply has nothing more to deliver; otherwise the loop waits for the next
        // data.
        if (reply->isFinished())
            break;
    }
    timer.stop();
    if (!reply)
        throw UrlFetchException(QStringLiteral("Network error: the request was cancelled"));

    const int status = reply->status();
    // A capped read stops the transfer before it ends, so it is not counted as a failure.
    const kit::net::Failure failure = capped ? kit::net::Failure::None : reply->failure();
    const QString errorText = reply->errorString();
    const QByteArray contentType = reply->header("Content-Type");
    // The status, failure, error text and content type are copied before the client is released.
    client.reset();

    // For example, the default 15,000 ms reads as 15 seconds in the message.
    if (timedOut)
        throw UrlFetchException(QStringLiteral("Network error: no complete answer within %1 seconds")
                                    .arg(double(timeout.count()) / 1000.0));
    if (status != 0 && (status < 200 || status >= 300))
        throw UrlFetchException(QStringLiteral("Server returned %1. Many job sites block bots \u2014 try "
                                               "copy-pasting the job description text instead.")
                                    .arg(status),
                                status);
    // Status 0 with no failure means no HTTP answer was seen, which is still an error.
    if (failure != kit::net::Failure::None || status == 0)
        throw UrlFetchException(QStringLiteral("Network error: ") + errorText);

    // A long page takes a while to parse: away from the event loop, on copies of its inputs.
    const QFuture<QString> reading = startReading(body, contentType);
    const QString text = co_await reading;
    // An empty result, as from a page whose text is filled in by scripts, is an error rather than
    // an empty success.
    if (text.isEmpty())
        throw UrlFetchException(
            QStringLiteral("Page loaded but no text was extracted \u2014 likely JS-rendered. "
                           "Try copy-pasting the job description text instead."));
    co_return text;
}

} // namespace vorlin
