#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace vorlin {

// A DOCX file that could not be read; `what()` is "DocxExtractionException: " + the message.
class DocxExtractionException : public std::runtime_error {
public:
    explicit DocxExtractionException(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The largest "word/document.xml" read, uncompressed.
inline constexpr qint64 kDocxDocumentLimitBytes = 50LL * 1024 * 1024;

// The body text of a Word document, one paragraph per line, trimmed. Throws DocxExtractionException;
// an error of the archive reader while inflating passes as std::runtime_error with its own text.
QString extractDocxText(const QByteArray& bytes);

} // namespace vorlin
