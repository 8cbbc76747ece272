#include "error_text.h"

namespace kit::ui {

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return errorText(e);
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace kit::ui
