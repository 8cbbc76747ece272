// DOCX text: paragraphs of the main document part, one per line.

#include "docx_fixture.h"

#include "services/docx_text.h"

#include <QTest>

using namespace vorlin;

namespace {

QByteArray para(const QByteArray& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

const QByteArray kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Sets the stated uncompressed size of every member, in its local header and the central directory.
QByteArray withStatedSize(QByteArray zip, quint32 size) {
    const auto put = [&zip, size](qsizetype at) {
        for (int i = 0; i < 4; ++i)
            zip[at + i] = char((size >> (8 * i)) & 0xFF);
    };
    for (qsizetype at = zip.indexOf("PK\x03\x04"); at >= 0; at = zip.indexOf("PK\x03\x04", at + 4))
        put(at + 22);
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4))
        put(at + 24);
    return zip;
}

QString failureOf(const QByteArray& bytes) {
    try {
        extractDocxText(bytes);
    } catch (const DocxExtractionException& e) {
        if (QString::fromUtf8(e.what()) != QStringLiteral("DocxExtractionException: ") + e.message())
            return QStringLiteral("what() is not the text form");
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

} // namespace

class TestDocxText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::newRow("three paragraphs, the middle one empty")
            << para("One") + "<w:p/>" + para("Three") << QStringLiteral("One\n\nThree");
        QTest::newRow("empty paragraphs at both ends") << "<w:p/>" + para("A") + "<w:p></w:p>"
                                                       << "A";
        QTest::newRow("a word split over runs")
            << QByteArray("<w:p><w:r><w:t>Hel</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t>lo</w:t></w:r></w:p>")
            << "Hello";
        QTest::newRow("non-ASCII") << para("Zo\xC3\xAB \xE2\x80\x9Cq\xE2\x80\x9D \xE2\x80\xA2 x")
                                   << QStringLiteral("Zo\u00EB \u201Cq\u201D \u2022 x");
        QTest::newRow("preserved spaces")
            << QByteArray("<w:p><w:r><w:t xml:space=\"preserve\">a </w:t><w:t>b</w:t></w:r></w:p>") << "a b";
        QTest::newRow("table cells") << "<w:tbl><w:tr><w:tc>" + para("A1") + "</w:tc><w:tc>" + para("B1") +
                                            "</w:tc></w:tr></w:tbl>"
                                     << "A1\nB1";
        QTest::newRow("tabs and breaks add nothing")
            << QByteArray("<w:p><w:r><w:t>a</w:t><w:tab/><w:t>b</w:t><w:br/><w:t>c</w:t><w:cr/><w:t>d</w:t>"
                          "</w:r></w:p>")
            << "abcd";
        QTest::newRow("deleted text left out, inserted kept")
            << QByteArray("<w:p><w:del><w:r><w:delText>old</w:delText></w:r></w:del>"
                          "<w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>")
            << "new";
        QTest::newRow("a nested paragraph counts twice")
            << "<w:p><w:r><w:t>out</w:t></w:r><w:r><w:txbxContent>" + para("in") +
                   "</w:txbxContent></w:r><w:r><w:t>side</w:t></w:r></w:p>"
            << "outinside\nin";
        QTest::newRow("an undeclared prefix is no paragraph")
            << "<x:p><x:r><x:t>ghost</x:t></x:r></x:p>" + para("real") << "real";
        QTest::newRow("another namespace")
            << para("first") + "<o:p xmlns:o=\"urn:other\"><o:t>no</o:t></o:p>" +
                   "<w:p><o:t xmlns:o=\"urn:other\">no</o:t></w:p>" + para("yes")
            << "first\n\nyes";
        QTest::newRow("another prefix for the namespace")
            << "<q:p xmlns:q=\"" + kWordNs + "\"><q:r><q:t>alias</q:t></q:r></q:p>"
            << "alias";
        QTest::newRow("the default namespace") << "<p xmlns=\"" + kWordNs + "\"><r><t>plain</t></r></p>"
                                               << "plain";
        QTest::newRow("a prefix rebound below")
            << "<w:p xmlns:w=\"urn:other\"><w:t>no</w:t></w:p>" + para("yes") << "yes";
        QTest::newRow("CDATA and entities")
            << QByteArray("<w:p><w:r><w:t><![CDATA[a<b]]> &amp; &#x263A;</w:t></w:r></w:p>")
            << QStringLiteral("a<b & \u263A");
        QTest::newRow("text outside a paragraph")
            << QByteArray("<w:r><w:t>loose</w:t></w:r>") + para("p") << "p";
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void text() {
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QCOMPARE(extractDocxText(makeDocx(wordDocument(body))), text);
    }

    void failures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // a prefix when it ends in ": "
        const QString missing = QStringLiteral("DOCX missing word/document.xml \u2014 file may be corrupt.");
        const QString tooLarge =
            QStringLiteral("Could not unzip DOCX: word/document.xml is larger than 50 MB.");
        QTest::newRow("plain text") << QByteArray("just some text, named .docx") << "Could not unzip DOCX: ";
        QTest::newRow("empty file") << QByteArray() << "Could not unzip DOCX: ";
        QTest::newRow("a spreadsheet")
            << makeZip({{QStringLiteral("xl/workbook.xml"), "<workbook/>"}}) << missing;
        QTest::newRow("the name in other case")
            << makeZip({{QStringLiteral("Word/Document.xml"), wordDocument(para("x"))}}) << missing;
        QTest::newRow("bad UTF-8") << makeDocx(wordDocument(para("caf\xE9")))
                                   << "Failed to parse document.xml: ";
        QTest::newRow("not well-formed")
            << makeDocx(wordDocument("<w:p><w:t>x</w:p>")) << "Failed to parse document.xml: ";
        // White space inside the body, so that the whole member has to be read.
        const QByteArray huge = wordDocument(para("x") + QByteArray(kDocxDocumentLimitBytes, ' '));
        QTest::newRow("over 50 MB") << makeDocx(huge) << tooLarge;
        QTest::newRow("over 50 MB, the header understating it")
            << withStatedSize(makeDocx(huge), 1000) << tooLarge;
    }
    void failures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const QString failure = failureOf(bytes);
        if (message.endsWith(QStringLiteral(": ")))
            QVERIFY2(failure.startsWith(message) && failure.size() > message.size(), qPrintable(failure));
        else
            QCOMPARE(failure, message);
    }

    void exactlyFiftyMegabytesIsRead() {
        const qsizetype frame = wordDocument(para("end")).size();
        const QByteArray xml = wordDocument(para("end") + QByteArray(kDocxDocumentLimitBytes - frame, ' '));
        QCOMPARE(xml.size(), kDocxDocumentLimitBytes);
        QCOMPARE(extractDocxText(makeDocx(xml)), QStringLiteral("end"));
    }
};

QTEST_APPLESS_MAIN(TestDocxText)
#include "test_docx_text.moc"
