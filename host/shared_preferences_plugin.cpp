/*
 * Keeps preferences in a per-user QSettings store in the platform's native format: encode() turns
 * each supported value into JSON text and decode() turns stored text back into a typed value.
 * registerWith() installs the plugin as the platform's preferences. setValue() and remove() flush
 * at once through sync(), which throws a PlatformException when the store reports an error.
 */
#include "shared_preferences_plugin.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>
#include <limits>

namespace vorlin::host {

using kit::platform::PlatformException;

namespace {

// Each value is stored as its JSON text, so that `true` and `3` do not come back as the texts "true"
// and "3" (an INI file keeps only strings).
std::optional<QString> encode(const QVariant& value) {
    // Any type outside the cases below, and any infinite or NaN double, returns nullopt, which
    // setValue reports as an error.
    switch (value.typeId()) {
    case QMetaType::Double: {
        const double d = value.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // 17 significant digits bring a double back unchanged; 3.0 prints as "3" and gains ".0",
        // while 1e+20 already has an exponent.
        QString text = QString::number(d, 'g', 17);
        if (!text.contains(u'.') && !text.contains(u'e'))
            text += QStringLiteral(".0"); // read back as a decimal, not as an integer
        return text;
    }
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::QString:
    case QMetaType::QStringList:
        break;
    default:
        return std::nullopt;
    }
    // The value is wrapped in a one-element array so QJsonDocument can serialize it; the brackets
    // are then cut off, turning true into "true" and the string a into "\"a\"".
    const QByteArray array =
        QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

QVariant decode(const QString& text) {
    bool isInteger = false;
    // Integers are tried first: "3" comes back as int 3 and "5000000000" as a long long, while
    // "3.0" fails here and becomes a double below.
    const qlonglong n = text.toLongLong(&isInteger);
    if (isInteger)
        return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max()
                   ? QVariant(static_cast<int>(n))
                   : QVariant(n);
    QJsonParseError error;
    // Brackets are put back so the text parses as the single array element encode() produced.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray("[") + text.toUtf8() + ']', &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return text; // written by hand or by something else: keep it as text
    const QJsonValue value = doc.array().first();
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    // Only arrays of strings become a QStringList; any other element keeps the whole text as a
    // string.
    case QJsonValue::Array: {
        QStringList list;
        for (const QJsonValue& item : value.toArray()) {
            if (!item.isString())
                return text;
            list << item.toString();
        }
        return list;
    }
    default:
        return text;
    }
}

} // namespace

SharedPreferencesPlugin::SharedPreferencesPlugin()
    : m_settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Vorlin"),
                 QStringLiteral("Vorlin")) {}

void SharedPreferencesPlugin::registerWith(kit::platform::Platform& platform) {
    platform.setPreferences(shared_from_this());
    platform.recordRegistration(name());
}

QCoro::Task<std::optional<QVariant>> SharedPreferencesPlugin::value(QString key) {
    const QVariant stored = m_settings.value(key);
    if (!stored.isValid())
        co_return std::nullopt;
    // A list skips decode, which only reads text.
    if (stored.typeId() == QMetaType::QStringList) // a hand-written "a, b"
        co_return stored;
    co_return decode(stored.toString());
}

QCoro::Task<void> SharedPreferencesPlugin::setValue(QString key, QVariant value) {
    const auto text = encode(value);
    if (!text)
        throw PlatformException("This kind of value cannot be kept in the preferences.");
    // The JSON text is stored rather than the variant, so the type survives a store that keeps
    // only strings.
    m_settings.setValue(key, *text);
    sync();
    co_return;
}

QCoro::Task<void> SharedPreferencesPlugin::remove(QString key) {
    m_settings.remove(key);
    sync();
    co_return;
}

void SharedPreferencesPlugin::sync() {
    m_settings.sync();
    if (m_settings.status() != QSettings::NoError)
        throw PlatformException("The preferences could not be saved.");
}

} // namespace vorlin::host
