#include "event_stream_reader.h"

#include "core/ordered_json.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace vorlin {

namespace {

std::optional<QJsonObject> firstDataObject(QStringView block) {
    for (const QStringView line : block.tokenize(u'\n')) {
        if (!line.startsWith(u"data:"))
            continue;
        const QStringView data = line.mid(5).trimmed();
        if (data.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
        if (!document.isObject())
            return std::nullopt;
        return document.object();
    }
    return std::nullopt;
}

// A text member: missing or null gives the fallback, another kind gives none.
std::optional<QString> textOr(const QJsonObject& object, const QString& key, const QString& fallback) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

StreamEvent other() {
    return {};
}

} // namespace

StreamEvent StreamEvent::parse(QStringView block) {
    // Keep-alive pings and the other events the client does not act on are known without reading their
    // JSON, so that a fast stream of them is read as fast as it comes.
    bool mayAct = false;
    for (const QLatin1String name : {QLatin1String("content_block_delta"), QLatin1String("error"),
                                     QLatin1String("message_stop"), QLatin1String("message_delta")}) {
        if (block.contains(name))
            mayAct = true;
    }
    if (!mayAct)
        return other();
    const std::optional<QJsonObject> object = firstDataObject(block);
    if (!object)
        return other();
    const QJsonValue type = object->value(QStringLiteral("type"));
    if (!type.isString())
        return other();
    const QString name = type.toString();

    if (name == QLatin1String("content_block_delta")) {
        const QJsonValue delta = object->value(QStringLiteral("delta"));
        if (!delta.isObject() || delta[QStringLiteral("type")] != QLatin1String("text_delta"))
            return other();
        const std::optional<QString> text = textOr(delta.toObject(), QStringLiteral("text"), QString());
        if (!text)
            return other();
        return {.kind = Kind::TextDelta, .text = *text};
    }
    if (name == QLatin1String("error")) {
        const QJsonValue error = object->value(QStringLiteral("error"));
        QJsonObject fields;
        if (error.isObject())
            fields = error.toObject();
        else if (!error.isUndefined() && !error.isNull())
            return other();
        const std::optional<QString> errorType =
            textOr(fields, QStringLiteral("type"), QStringLiteral("error"));
        const std::optional<QString> message =
            textOr(fields, QStringLiteral("message"), QStringLiteral("Unknown error"));
        if (!errorType || !message)
            return other();
        return {.kind = Kind::Error, .errorType = *errorType, .message = *message};
    }
    if (name == QLatin1String("message_stop"))
        return {.kind = Kind::MessageStop};
    if (name == QLatin1String("message_delta")) {
        const QJsonValue delta = object->value(QStringLiteral("delta"));
        if (!delta.isObject())
            return other();
        const QJsonValue reason = delta[QStringLiteral("stop_reason")];
        StreamEvent event{.kind = Kind::MessageDelta};
        if (reason.isString())
            event.stopReason = reason.toString();
        return event;
    }
    return other();
}

QList<StreamEvent> EventStreamReader::feed(QByteArrayView chunk) {
    QString decoded = m_decoder.decode(chunk);
    if (m_decoder.hasError())
        throw FormatException(QStringLiteral("Malformed UTF-8 in the answer."));
    // Lines may also end with CR LF; JSON holds no raw CR, so dropping every CR leaves the data as it was.
    decoded.remove(QLatin1Char('\r'));
    m_buffer += decoded;

    QList<StreamEvent> events;
    qsizetype start = 0;
    qsizetype from = qMax(m_scanned - 1, qsizetype(0));
    for (;;) {
        const qsizetype end = m_buffer.indexOf(QLatin1String("\n\n"), from);
        if (end < 0)
            break;
        events.append(StreamEvent::parse(QStringView(m_buffer).mid(start, end - start)));
        start = end + 2;
        from = start;
    }
    // A copy of the tail: removing the front of a string keeps its memory, which then grows by each chunk.
    if (start > 0)
        m_buffer = m_buffer.sliced(start);
    if (m_buffer.size() > maxBlockChars)
        throw FormatException(QStringLiteral("An event of the answer is too large to read."));
    m_scanned = m_buffer.size();
    return events;
}

} // namespace vorlin
