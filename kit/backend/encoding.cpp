/*
 * Shapes the text that goes into request URLs and filter parameters: percent-encoding, storage
 * paths, filter values and `in` lists, and checks that names and column selections hold only the
 * characters that are allowed.
 */
#include "encoding.h"

#include <QLocale>
#include <QStringList>
#include <QVariant>

#include <cmath>

namespace kit::backend {

namespace {
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

bool isIdentifierChar(QChar c, bool first) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_')
        return true;
    return !first && u >= '0' && u <= '9';
}
} // namespace

QByteArray percentEncode(const QString& text) {
    static const char hex[] = "0123456789ABCDEF";
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    // Three bytes per input byte is the most one byte can expand to.
    out.reserve(utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out.append(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.append('%');
            // High and low four bits of the byte; "é" in UTF-8 becomes "%C3%A9", a space "%20".
            out.append(hex[b >> 4]);
            out.append(hex[b & 0x0F]);
        }
    }
    return out;
}

QByteArray encodeObjectPath(const QString& path) {
    QByteArrayList segments;
    // Splitting keeps the "/" separators unencoded and keeps empty segments, so "a b//c" gives
    // "a%20b//c".
    for (const QString& segment : path.split(QLatin1Char('/')))
        segments << percentEncode(segment);
    return segments.join('/');
}

QString filterText(const QJsonValue& value) {
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double: {
        // A value read as a 64-bit integer is printed from that integer, keeping integers beyond
        // double precision exact.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return QString::number(value.toInteger());
        const double d = value.toDouble();
        // Whole doubles below 2^53 print as plain integers, so 1e15 gives "1000000000000000"
        // rather than an exponent form.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Array:
    case QJsonValue::Object:
        // Arrays and objects have no filter text and yield an empty string.
        break;
    }
    return {};
}

QString inListText(const QList<QJsonValue>& values) {
    QStringList quoted;
    for (const QJsonValue& v : values) {
        QString text = filterText(v);
        // Backslashes are doubled before quotes are escaped, else the backslash added for each
        // quote would be doubled too.
        text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
        text.replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted << QLatin1Char('"') + text + QLatin1Char('"');
    }
    return QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty())
        return false;
    for (qsizetype i = 0; i < name.size(); ++i) {
        // ASCII only: letters from other scripts are refused.
        if (!isIdentifierChar(name.at(i), i == 0))
            return false;
    }
    return true;
}

QString compactSelection(const QString& columns) {
    QString out;
    bool quoted = false;
    for (const QChar c : columns) {
        if (c == QLatin1Char('"')) {
            // Text inside double quotes is copied as is, spaces included, and its characters are
            // not checked.
            quoted = !quoted;
        } else if (!quoted && c.isSpace()) {
            continue;
        } else if (!quoted && !isIdentifierChar(c, false) && !QStringLiteral("*,():!.").contains(c)) {
            return {};
        }
        out.append(c);
    }
    // An unclosed quote refuses the whole selection; "id, name" gives "id,name".
    return quoted ? QString() : out;
}

} // namespace kit::backend
