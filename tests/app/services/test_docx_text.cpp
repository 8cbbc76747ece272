// DOCX text: paragraphs of the main document part, one per line.

#include "docx_fixture.h"

#include "await_task.h"
#include "services/docx_text.h"

#include <QTest>

#include <ctime>

using namespace vorlin;

namespace {

QByteArray para(const QByteArray& text) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>";
}

const QByteArray kWordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
const QByteArray kCompatibilityNs = "http://schemas.openxmlformats.org/markup-compatibility/2006";

// A text box as a word processor writes it: the drawing for those who read it, a picture as the fallback.
QByteArray textBox(const QByteArray& choices, const QByteArray& fallback) {
    return "<w:p><w:r><w:t>Before</w:t></w:r><w:r><mc:AlternateContent xmlns:mc=\"" + kCompatibilityNs +
           "\">" + choices + fallback + "</mc:AlternateContent></w:r><w:r><w:t> after</w:t></w:r></w:p>";
}
QByteArray choice(const QByteArray& text) {
    return "<mc:Choice Requires=\"wps\"><w:drawing><wps:txbx xmlns:wps=\"urn:wps\"><w:txbxContent>" +
           para(text) + "</w:txbxContent></wps:txbx></w:drawing></mc:Choice>";
}
QByteArray fallback(const QByteArray& text) {
    return "<mc:Fallback><w:pict><v:textbox xmlns:v=\"urn:schemas-microsoft-com:vml\"><w:txbxContent>" +
           para(text) + "</w:txbxContent></v:textbox></w:pict></mc:Fallback>";
}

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
        QTest::newRow("a tab is a tab, a break a line feed")
            << QByteArray("<w:p><w:r><w:t>Krak\xC3\xB3w</w:t><w:tab/><w:t>March 2021</w:t><w:br/><w:t>c</w:t>"
                          "<w:cr/><w:t>d</w:t><w:br w:type=\"page\"/></w:r><w:r><w:t>e</w:t></w:r></w:p>")
            << QStringLiteral("Krak\u00F3w\tMarch 2021\nc\nd\ne");
        QTest::newRow("tab stops of a paragraph's style add nothing")
            << QByteArray("<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
                          "<w:r><w:t>a</w:t></w:r></w:p>")
            << "a";
        QTest::newRow("a text box comes once")
            << textBox(choice("Box"), fallback("Box")) << "Before after\nBox";
        QTest::newRow("the fallback when there is no choice")
            << textBox({}, fallback("Old box")) << "Before after\nOld box";
        QTest::newRow("only the first choice")
            << textBox(choice("First") + choice("Second"), fallback("Third")) << "Before after\nFirst";
        QTest::newRow("alternatives of another namespace are both read")
            << "<w:p><x:AlternateContent xmlns:x=\"urn:other\"><x:Choice>" + para("a") +
                   "</x:Choice><x:Fallback>" + para("b") + "</x:Fallback></x:AlternateContent></w:p>"
            << "a\nb";
        QTest::newRow("deleted text left out, inserted kept")
            << QByteArray("<w:p><w:del><w:r><w:delText>old</w:delText></w:r></w:del>"
                          "<w:ins><w:r><w:t>new</w:t></w:r></w:ins></w:p>")
            << "new";
        QTest::newRow("a nested paragraph's text comes once, on its own line")
            << "<w:p><w:r><w:t>out</w:t></w:r><w:r><w:txbxContent>" + para("in") +
                   "</w:txbxContent></w:r><w:r><w:t>side</w:t></w:r></w:p>"
            << "outside\nin";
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
        QTest::newRow("nested past 100,000 deep")
            << makeDocx(
                   wordDocument(QByteArray("<w:r>").repeated(100000) + QByteArray("</w:r>").repeated(100000)))
            << "Failed to parse document.xml: elements are nested more than 100000 deep.";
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

    void textIsCappedAtAMegabyte() {
        // The cap counts a line feed for each paragraph.
        const QByteArray longest(kDocxTextLimitChars - 1, 'a');
        QCOMPARE(extractDocxText(makeDocx(wordDocument(para(longest)))).size(), longest.size());
        QCOMPARE(failureOf(makeDocx(wordDocument(para(longest + 'a')))),
                 QStringLiteral("DOCX text is longer than 1 MB \u2014 far more than a resume holds."));
        QCOMPARE(failureOf(makeDocx(wordDocument(QByteArray("<w:p/>").repeated(kDocxTextLimitChars + 1)))),
                 QStringLiteral("DOCX text is longer than 1 MB \u2014 far more than a resume holds."));
    }

    // Paragraphs and text elements nested 20,000 deep, under 5 KB once zipped: each text comes once,
    // and the time grows with the input, not with its square.
    void deeplyNestedTextComesOnce() {
        const int depth = 20000;
        const QByteArray xml = wordDocument(QByteArray("<w:p><w:r><w:t>ab").repeated(depth) +
                                            QByteArray("</w:t></w:r></w:p>").repeated(depth));
        const QByteArray file = makeDocx(xml);
        QVERIFY2(file.size() < 5000, qPrintable(QString::number(file.size())));
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        const QString text = extractDocxText(file);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        // In processor time, which a busy machine does not stretch; the square of the depth takes minutes.
        const qint64 spentMs =
            qint64(end.tv_sec - start.tv_sec) * 1000 + (end.tv_nsec - start.tv_nsec) / 1000000;
        QVERIFY2(spentMs < 5000, qPrintable(QString::number(spentMs)));
        QCOMPARE(text, QStringList(depth, QStringLiteral("ab")).join(QLatin1Char('\n')));
    }

    void readOnAPoolThread() {
        QCOMPARE(awaitTask(extractDocxTextOnPool(makeDocx(wordDocument(para("pooled"))))),
                 QStringLiteral("pooled"));
        try {
            awaitTask(extractDocxTextOnPool(QByteArray("not a zip")));
            QFAIL("no failure");
        } catch (const DocxExtractionException& e) {
            QVERIFY2(e.message().startsWith(QStringLiteral("Could not unzip DOCX: ")),
                     qPrintable(e.message()));
        }
    }

    void exactlyFiftyMegabytesIsRead() {
        const qsizetype frame = wordDocument(para("end")).size();
        const QByteArray xml = wordDocument(para("end") + QByteArray(kDocxDocumentLimitBytes - frame, ' '));
        QCOMPARE(xml.size(), kDocxDocumentLimitBytes);
        QCOMPARE(extractDocxText(makeDocx(xml)), QStringLiteral("end"));
    }
};

QTEST_GUILESS_MAIN(TestDocxText)
#include "test_docx_text.moc"
