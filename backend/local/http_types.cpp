/*
 * Helpers behind the request and reply types: lookups over parsed headers and query pairs,
 * ready-made replies, and the decoding and encoding of query strings, tokens and paths. Header
 * lookups ignore case, while query lookups compare names exactly.
 */
#include "http_types.h"

#include <QFile>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>

namespace local_backend {

// Returns the first match in received order; an absent header and one sent with an empty value
// both give an empty array.
QByteArray HttpRequest::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QList<QByteArray> HttpRequest::headerValues(QByteArrayView name) const {
    QList<QByteArray> values;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            values.append(value);
    }
    return values;
}

// The first pair wins, so for "a=1&a=2" this gives "1".
std::optional<QString> HttpRequest::queryValue(QStringView name) const {
    for (const auto& [key, value] : query) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

// When a file is set, its size is used and `body` is ignored.
qint64 HttpReply::bodySize() const {
    return file ? file->size() : body.size();
}

HttpReply HttpReply::json(int status, const QByteArray& body) {
    HttpReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = body;
    return r;
}

HttpReply HttpReply::empty(int status) {
    HttpReply r;
    r.status = status;
    return r;
}

HttpReply HttpReply::redirect(const QByteArray& location) {
    HttpReply r;
    r.status = 303;
    r.headers.append({"Location", location});
    return r;
}

std::optional<QString> percentDecode(const QByteArray& encoded) {
    const QByteArray bytes = QByteArray::fromPercentEncoding(encoded);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    // Any invalid sequence rejects the whole text rather than letting replacement characters
    // through.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QList<std::pair<QString, QString>> parseQueryString(const QByteArray& encoded) {
    QList<std::pair<QString, QString>> pairs;
    for (const QByteArray& part : encoded.split('&')) {
        if (part.isEmpty())
            continue;
        const qsizetype eq = part.indexOf('=');
        QByteArray key = eq < 0 ? part : part.left(eq);
        QByteArray value = eq < 0 ? QByteArray() : part.mid(eq + 1);
        // '+' becomes a blank before percent-decoding, so an encoded "%2B" survives as '+':
        // "c=x%2By+z" gives ("c", "x+y z").
        key.replace('+', ' ');
        value.replace('+', ' ');
        // A key that is not valid UTF-8 becomes empty, and such a value becomes U+FFFD; a bare "b"
        // gives ("b", "").
        pairs.append(
            {percentDecode(key).value_or(QString()), percentDecode(value).value_or(QString(QChar(0xFFFD)))});
    }
    return pairs;
}

bool isToken(QByteArrayView text) {
    static constexpr QByteArrayView extra = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               extra.contains(c);
    });
}

QByteArray encodePath(const QString& path) {
    return path.toUtf8().toPercentEncoding("/");
}

} // namespace local_backend
