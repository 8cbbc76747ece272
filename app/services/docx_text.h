#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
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

// The most text read from a document, in characters: a resume holds far less.
inline constexpr qsizetype kDocxTextLimitChars = 1024 * 1024;

// The body text of a Word document, one paragraph per line, trimmed: a tab is a tab, a line break a line
// feed, and of alternative content only the first choice is read (its fallback when it has none), so a
// text box's text comes once. Throws DocxExtractionException, also for text past kDocxTextLimitChars;
// an error of the archive reader while inflating passes as std::runtime_error with its own text.
// Touches no shared state, so any thread may call it.
QString extractDocxText(const QByteArray& bytes);

// extractDocxText on a pool thread, leaving the event loop free while a large document is read.
QCoro::Task<QString> extractDocxTextOnPool(QByteArray bytes);

} // namespace vorlin
