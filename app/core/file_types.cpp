/*
 * Turns a file into what the screens show about it: a size text, a content type guessed from the
 * extension, and an icon name picked from that type.
 */
#include "core/file_types.h"

namespace vorlin {

QString formatFileSize(qint64 bytes) {
    // Example: 1536 bytes gives "1.5 KB", 1048576 gives "1.0 MB". MB is the largest unit, so 5 GB
    // reads "5120.0 MB".
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(QString::number(bytes / 1024.0, 'f', 1));
    return QStringLiteral("%1 MB").arg(QString::number(bytes / (1024.0 * 1024.0), 'f', 1));
}

std::optional<QString> guessMimeType(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // With no dot the whole name is the extension, so a bare "PDF" matches; a trailing dot leaves
    // an empty extension, which matches nothing.
    const QString extension = (dot < 0 ? fileName : fileName.mid(dot + 1)).toLower();
    if (extension == QLatin1String("pdf"))
        return QStringLiteral("application/pdf");
    if (extension == QLatin1String("doc") || extension == QLatin1String("docx"))
        return QStringLiteral("application/msword");
    if (extension == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QLatin1String("txt"))
        return QStringLiteral("text/plain");
    if (extension == QLatin1String("csv"))
        return QStringLiteral("text/csv");
    return std::nullopt;
}

QString iconForMime(const std::optional<QString>& mimeType) {
    if (!mimeType)
        return QStringLiteral("insert_drive_file");
    const QString& type = *mimeType;
    // The checks run in order, so "text/csv" reaches the text test and "application/msword"
    // matches on "word".
    if (type.startsWith(QLatin1String("image/")))
        return QStringLiteral("image");
    if (type.contains(QLatin1String("pdf")))
        return QStringLiteral("picture_as_pdf");
    if (type.contains(QLatin1String("word")) || type.contains(QLatin1String("document")))
        return QStringLiteral("description");
    if (type.contains(QLatin1String("text")))
        return QStringLiteral("text_snippet");
    return QStringLiteral("insert_drive_file");
}

} // namespace vorlin
