// List answers read straight from their bytes against the document reading: the same records, or both
// failing the same way with the same message.
#include "fuzz_support.h"

#include "core/json_reader.h"
#include "core/json_row.h"
#include "models/company.h"
#include "models/contact.h"
#include "repositories/repository_support.h"

#include <backend/answer_reader.h>
#include <backend/backend_exception.h>

#include <functional>

namespace {

using namespace vorlin;

// Runs the reader, storing its records on success, and returns a label: "rows", or the kind of
// failure followed by its code and message. Two readings match only if both labels are equal.
// Other exception types are not caught.
template <class T> QString outcomeOf(const std::function<QList<T>()>& read, QList<T>& records) {
    try {
        records = read();
        return QStringLiteral("rows");
    } catch (const kit::backend::BackendException& e) {
        return QStringLiteral("backend: ") + e.code() + e.message();
    } catch (const TypeError& e) {
        return QStringLiteral("type: ") + e.message();
    }
}

// Reads the body two ways, through readRowList and then records, and through recordsOf with the
// type's byte reader. Both outcomes must agree.
template <class T> void compare(const QByteArray& body, QList<T> (*fromBytes)(QByteArrayView)) {
    QList<T> viaDocument;
    QList<T> viaBytes;
    const QString documentOutcome =
        outcomeOf<T>([&] { return repository::records<T>(kit::backend::readRowList(body)); }, viaDocument);
    const QString bytesOutcome =
        outcomeOf<T>([&] { return repository::recordsOf(body, fromBytes); }, viaBytes);
    // Both outcomes are printed before the check aborts, so a mismatch shows what differed.
    if (documentOutcome != bytesOutcome)
        std::fprintf(stderr, "document: %s\nbytes: %s\n", qPrintable(documentOutcome),
                     qPrintable(bytesOutcome));
    FUZZ_CHECK(documentOutcome == bytesOutcome);
    FUZZ_CHECK(viaDocument.size() == viaBytes.size());
    for (qsizetype i = 0; i < viaDocument.size(); ++i) {
        FUZZ_CHECK(viaDocument[i] == viaBytes[i]);
        // Records must match both by == and by their written JSON.
        FUZZ_CHECK(viaDocument[i].toJson() == viaBytes[i].toJson());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The static initializer sets the zone once per process, when the first input arrives.
    static const bool zone = (useZoneWithDaylightSaving(), true);
    (void)zone;
    const QByteArray body = bytesOf(data, size);
    // The same body is read as a list of companies and as a list of contacts.
    compare<Company>(body, &Company::listFromJson);
    compare<Contact>(body, &Contact::listFromJson);
    return 0;
}
