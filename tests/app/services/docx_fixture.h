#pragma once

// DOCX (ZIP) files made in memory for the tests.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A ZIP archive of the given members, deflated.
QByteArray makeZip(const QList<QPair<QString, QByteArray>>& members);

// A DOCX whose word/document.xml is `xml` as given.
QByteArray makeDocx(const QByteArray& documentXml);

// word/document.xml around `bodyXml`, with the prefix "w" declared.
QByteArray wordDocument(const QByteArray& bodyXml);
