#include "url_text.h"

#include "core/lazy_library.h"

#include <net/http.h>

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>

#include <gumbo.h>

#include <memory>
#include <string>

namespace vorlin {

namespace {

const QByteArray kUserAgent = "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36";
const QByteArray kAccept = "text/html,application/xhtml+xml";

// The HTML parser's functions, bound on the first page read.
struct Gumbo {
    LazyLibrary& library;
    VORLIN_LAZY_FUNCTION(gumbo_parse_with_options);
    VORLIN_LAZY_FUNCTION(gumbo_destroy_output);
    const GumboOptions* defaultOptions =
        static_cast<const GumboOptions*>(library.resolve("kGumboDefaultOptions"));
};

bool isSpace(QChar c) {
    return c.isSpace() || c == QChar(0xFEFF);
}

QString collapseWhiteSpace(const QString& text) {
    QString out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (const QChar c : text) {
        if (isSpace(c)) {
            pendingSpace = !out.isEmpty();
            continue;
        }
        if (pendingSpace)
            out += QLatin1Char(' ');
        pendingSpace = false;
        out += c;
    }
    return out;
}

void appendText(const GumboNode* node, std::string& out) {
    switch (node->type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
    case GUMBO_NODE_WHITESPACE:
        out += node->v.text.text;
        return;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE: {
        const GumboTag tag = node->v.element.tag;
        if (tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_NOSCRIPT)
            return;
        const GumboVector& children = node->v.element.children;
        for (unsigned i = 0; i < children.length; ++i)
            appendText(static_cast<const GumboNode*>(children.data[i]), out);
        return;
    }
    default:
        return;
    }
}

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

QByteArray charsetOf(const QByteArray& contentType) {
    static const QRegularExpression pattern(QStringLiteral("charset\\s*=\\s*[\"']?([^\"';\\s]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromLatin1(contentType));
    return match.hasMatch() ? match.captured(1).toLatin1() : QByteArray();
}

QString decodeAs(const QByteArray& body, const QByteArray& charset) {
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid())
        return QString::fromLatin1(body);
    return decoder.decode(body);
}

bool hasScheme(const QString& text, const QString& scheme) {
    return !scheme.isEmpty() && text.size() > scheme.size() && text[scheme.size()] == QLatin1Char(':');
}

} // namespace

UrlFetchException::UrlFetchException(const QString& message, std::optional<int> statusCode)
    : std::runtime_error((statusCode ? QStringLiteral("UrlFetchException (%1): ").arg(*statusCode) + message
                                     : QStringLiteral("UrlFetchException: ") + message)
                             .toStdString())
    , m_message(message)
    , m_statusCode(statusCode) {}

QString decodeHtmlBody(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray named = charsetOf(contentType);
    if (!named.isEmpty())
        return decodeAs(body, named);
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF"))
        return decodeAs(body, "UTF-16");
    static const QRegularExpression meta(
        QStringLiteral("<meta[^>]*?charset\\s*=\\s*[\"']?\\s*([A-Za-z0-9_.:\\-]+)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = meta.match(QString::fromLatin1(body.left(1024)));
    if (match.hasMatch())
        return decodeAs(body, match.captured(1).toLatin1());
    return QString::fromLatin1(body);
}

QString htmlVisibleText(const QByteArray& utf8Html) {
    const Gumbo& parser = lazyFunctions<Gumbo>(VORLIN_GUMBO_SONAME);
    GumboOutput* output =
        parser.gumbo_parse_with_options(parser.defaultOptions, utf8Html.constData(), size_t(utf8Html.size()));
    std::string text;
    if (const GumboNode* body = findBody(output->root))
        appendText(body, text);
    else if (output->root)
        appendText(output->root, text);
    parser.gumbo_destroy_output(parser.defaultOptions, output);
    return collapseWhiteSpace(QString::fromUtf8(text.data(), qsizetype(text.size())));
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

    auto client = std::make_unique<kit::net::Client>();
    kit::net::Request request;
    request.url = parsed;
    request.redirects = kit::net::Request::Redirects::FollowNoLessSafe;
    request.setHeader("User-Agent", kUserAgent);
    request.setHeader("Accept", kAccept);
    QPointer<kit::net::Reply> reply = client->send(request);
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, [&timedOut, reply] {
        timedOut = true;
        reply->abort();
    });
    timer.start(timeout);
    co_await kit::net::ReplyWait(reply, kit::net::ReplyWait::End);
    timer.stop();

    const int status = reply->status();
    const kit::net::Failure failure = reply->failure();
    const QString errorText = reply->errorString();
    const QByteArray contentType = reply->header("Content-Type");
    const QByteArray body = reply->readAll();
    client.reset();

    if (timedOut)
        throw UrlFetchException(QStringLiteral("Network error: no complete answer within %1 seconds")
                                    .arg(double(timeout.count()) / 1000.0));
    if (status != 0 && (status < 200 || status >= 300))
        throw UrlFetchException(QStringLiteral("Server returned %1. Many job sites block bots \u2014 try "
                                               "copy-pasting the job description text instead.")
                                    .arg(status),
                                status);
    if (failure != kit::net::Failure::None || status == 0)
        throw UrlFetchException(QStringLiteral("Network error: ") + errorText);

    const QString text = htmlVisibleText(decodeHtmlBody(body, contentType).toUtf8());
    if (text.isEmpty())
        throw UrlFetchException(
            QStringLiteral("Page loaded but no text was extracted \u2014 likely JS-rendered. "
                           "Try copy-pasting the job description text instead."));
    co_return text;
}

} // namespace vorlin
