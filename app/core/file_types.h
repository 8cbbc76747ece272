#pragma once

#include <QString>

#include <optional>

namespace vorlin {

// "512 B" below 1024 bytes, "1.5 KB" (one decimal) below 1048576, else "2.0 MB".
QString formatFileSize(qint64 bytes);

// The content type of a file by the text after its last "." (the whole name when it has none), in any
// case: pdf, doc, docx, png, jpg, jpeg, txt and csv are known; anything else gives none.
std::optional<QString> guessMimeType(const QString& fileName);

// The name of the icon (see core/icons.h) that stands for a file of this content type.
QString iconForMime(const std::optional<QString>& mimeType);

} // namespace vorlin
