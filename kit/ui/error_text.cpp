/*
 * Keeps one process-wide list of mappers, each tagged with a wording, and turns a stored exception
 * into text by asking them in registration order: first those of the requested wording, then those
 * under the empty wording, and at last the exception's own what().
 */
#include "error_text.h"

#include <QList>

#include <utility>

namespace kit::ui {

namespace {

struct Mapper {
    QString wording;
    ErrorTextMapper map;
};

// A function-local static is built on first use, so registrations from namespace-scope objects in
// any translation unit find the list ready.
QList<Mapper>& mappers() {
    static QList<Mapper> registered;
    return registered;
}

std::optional<QString> mapped(const std::exception_ptr& error, QStringView wording) {
    for (const Mapper& mapper : mappers())
        if (mapper.wording == wording)
            if (std::optional<QString> text = mapper.map(error))
                return text;
    return std::nullopt;
}

} // namespace

void registerErrorText(QString wording, ErrorTextMapper mapper) {
    mappers().append({std::move(wording), std::move(mapper)});
}

ErrorTextRegistration::ErrorTextRegistration(QString wording, ErrorTextMapper mapper) {
    registerErrorText(std::move(wording), std::move(mapper));
}

QString errorText(const std::exception_ptr& error, QStringView wording) {
    if (!error)
        return {};
    if (!wording.isEmpty())
        if (std::optional<QString> text = mapped(error, wording))
            return *text;
    if (std::optional<QString> text = mapped(error, {}))
        return *text;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace kit::ui
