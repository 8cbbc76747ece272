#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

namespace local_backend {

struct MultipartPart {
    QByteArray name;                    // of its Content-Disposition
    std::optional<QByteArray> filename; // present when the part is a file
    QByteArray contentType;             // empty when the part names none
    QByteArray body;
};

// The boundary of a `multipart/form-data` Content-Type; nullopt for another type or a missing or
// malformed boundary.
std::optional<QByteArray> formDataBoundary(const QByteArray& contentType);

// The parts of a `multipart/form-data` body; nullopt when it is not well formed (no closing delimiter,
// a part without its header end, more than `maxParts` parts).
std::optional<QList<MultipartPart>> parseFormData(const QByteArray& body, const QByteArray& boundary,
                                                  int maxParts = 16);

} // namespace local_backend
