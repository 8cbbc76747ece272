// The other readers of outside text in app/core: a JSON object text read, written and read again gives
// the same object (anything else is a FormatException), and a stored link taken as a web link is still
// one once written back as an address.
#include "fuzz_support.h"

#include "core/ordered_json.h"
#include "core/web_links.h"

#include <QJsonDocument>
#include <QUrl>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    try {
        const QJsonObject object = vorlin::parseJsonObject(bytes);
        const QByteArray written = QJsonDocument(object).toJson(QJsonDocument::Compact);
        FUZZ_CHECK(vorlin::parseJsonObject(written) == object);
    } catch (const vorlin::FormatException&) {
    }

    const QString link = QString::fromUtf8(bytes);
    if (vorlin::isWebLink(link)) {
        const QUrl url(link.trimmed());
        FUZZ_CHECK(url.isValid() && !url.host().isEmpty());
        FUZZ_CHECK(vorlin::isWebLink(url.toString(QUrl::FullyEncoded)));
    }
    return 0;
}
