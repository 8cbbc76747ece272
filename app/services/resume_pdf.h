#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>

namespace vorlin {

// One thing the PDF writer drew, in points from the page's top left.
struct PdfDrawnItem {
    enum class Kind { Run, Disc, Rule };
    Kind kind = Kind::Run;
    int page = 0; // from 0
    QRectF rect;
    // Runs only: the text of one style on one line.
    QString text;
    bool bold = false;
    bool italic = false;
    qreal size = 0;
    QColor color;
};

struct ResumePdf {
    QByteArray bytes;
    int pageCount = 0;
    QList<PdfDrawnItem> items;
};

// The resume's Markdown (CommonMark) laid out on US Letter pages in Noto Sans: three heading levels,
// paragraphs with bold and italic, bulleted lists, everything else as plain text. `title` becomes the
// document's title.
ResumePdf buildResumePdf(const QString& markdown, const QString& title);

} // namespace vorlin
