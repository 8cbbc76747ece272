// The resume PDF: what the writer draws for each kind of Markdown, and a whole resume read back by
// poppler's tools.

#include "resume_sample.h"

#include "services/resume_pdf.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vorlin;

namespace {

QString describe(const PdfDrawnItem& item) {
    switch (item.kind) {
    case PdfDrawnItem::Kind::Disc:
        return QStringLiteral("disc");
    case PdfDrawnItem::Kind::Rule:
        return QStringLiteral("rule ") + item.color.name();
    case PdfDrawnItem::Kind::Run:
        break;
    }
    QString style = item.bold && item.italic ? QStringLiteral("bi")
                    : item.bold              ? QStringLiteral("b")
                    : item.italic            ? QStringLiteral("i")
                                             : QStringLiteral("r");
    return QStringLiteral("%1 %2 %3 %4").arg(item.text, style).arg(item.size).arg(item.color.name());
}

QStringList drawn(const QString& markdown) {
    QStringList out;
    for (const PdfDrawnItem& item : buildResumePdf(markdown, QString()).items)
        out << describe(item);
    return out;
}

QString run(const QString& program, const QStringList& arguments);

QString save(const QTemporaryDir& dir, const ResumePdf& pdf) {
    const QString path = dir.filePath(QStringLiteral("resume.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf.bytes) != pdf.bytes.size())
        return {};
    return path;
}

// The names of the fonts that pdffonts lists, without their subset tags.
QSet<QString> fontNames(const QString& path) {
    QSet<QString> names;
    const QStringList lines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(2)) {
        const QString name = line.section(QLatin1Char(' '), 0, 0);
        if (!name.isEmpty())
            names.insert(name.mid(name.indexOf(QLatin1Char('+')) + 1));
    }
    return names;
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("(%1 failed: %2)")
            .arg(program, QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestResumePdf : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void drawnItems_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("items");
        const QString rule = QStringLiteral("rule #cccccc");
        QTest::newRow("h1") << "# Jane *Doe*" << QStringList{"Jane Doe b 22 #000000"};
        QTest::newRow("h2 with its rule") << "## Experience" << QStringList{"Experience b 14 #2a2a2a", rule};
        QTest::newRow("h3") << "### Lead" << QStringList{"Lead b 12 #000000"};
        QTest::newRow("a numbered list prints discs")
            << "1. x\n2. y" << QStringList{"disc", "x r 10 #000000", "disc", "y r 10 #000000"};
        QTest::newRow("bold in an item is plain")
            << "- **bold** item" << QStringList{"disc", "bold item r 10 #000000"};
        QTest::newRow("a loose item keeps each paragraph on its own line")
            << "- a\n\n  b\n- c"
            << QStringList{"disc", "a r 10 #000000", "b r 10 #000000", "disc", "c r 10 #000000"};
        QTest::newRow("a nested item is its own line with its disc")
            << "- a\n  - b\n  - c\n- d" << QStringList{"disc", "a r 10 #000000", "disc", "b r 10 #000000",
                                                       "disc", "c r 10 #000000", "disc", "d r 10 #000000"};
        QTest::newRow("an item that opens with a nested list")
            << "- - a" << QStringList{"disc", "disc", "a r 10 #000000"};
        QTest::newRow("a link prints its text")
            << "see [the site](https://x.example) now" << QStringList{"see the site now r 10 #000000"};
        QTest::newRow("an image prints nothing")
            << "a ![alt text](i.png)b" << QStringList{"a b r 10 #000000"};
        QTest::newRow("a hard break ends the line")
            << "a  \nb\\\nc" << QStringList{"a r 10 #000000", "b r 10 #000000", "c r 10 #000000"};
        QTest::newRow("a hard break in an item ends the line")
            << "- a  \n  b" << QStringList{"disc", "a r 10 #000000", "b r 10 #000000"};
        QTest::newRow("ligature letters stay letters")
            << "Staff *Certified* office workflow"
            << QStringList{"Staff  r 10 #000000", "Certified i 10 #000000", " office workflow r 10 #000000"};
        QTest::newRow("a soft break keeps its line")
            << "a\nb" << QStringList{"a r 10 #000000", "b r 10 #000000"};
        QTest::newRow("h4 is plain text") << "#### Four" << QStringList{"Four r 10 #000000"};
        QTest::newRow("a thematic break prints nothing")
            << "a\n\n---\n\nb" << QStringList{"a r 10 #000000", "b r 10 #000000"};
        QTest::newRow("inline HTML prints literally")
            << "a <span>b</span>" << QStringList{"a <span>b</span> r 10 #000000"};
        QTest::newRow("block HTML prints nothing")
            << "<div>\nblock\n</div>\n\nafter" << QStringList{"after r 10 #000000"};
        QTest::newRow("a pipe table is a paragraph")
            << "| a | b |\n|---|---|\n| 1 | 2 |"
            << QStringList{"| a | b | r 10 #000000", "|---|---| r 10 #000000", "| 1 | 2 | r 10 #000000"};
        QTest::newRow("bold italic") << "***a***" << QStringList{"a bi 10 #000000"};
        QTest::newRow("styles in a paragraph")
            << "*i* and **b** `code`"
            << QStringList{"i i 10 #000000", " and  r 10 #000000", "b b 10 #000000", " code r 10 #000000"};
        QTest::newRow("code block and quote, trimmed")
            << "```\n  code\n```\n\n> quoted" << QStringList{"code r 10 #000000", "quoted r 10 #000000"};
        QTest::newRow("nothing") << "" << QStringList{};
    }
    void drawnItems() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, items);
        QCOMPARE(drawn(markdown), items);
    }

    void geometry() {
        const ResumePdf pdf = buildResumePdf(QStringLiteral("# Name\n\n## Section\n\n- item"), QString());
        QCOMPARE(pdf.items.size(), 5);
        const QRectF name = pdf.items[0].rect;
        const QRectF rule = pdf.items[2].rect;
        const QRectF disc = pdf.items[3].rect;
        QCOMPARE(name.left(), 48.0);
        QCOMPARE(name.top(), 52.0); // the margin and 4 above
        QVERIFY(qAbs(rule.left() - 48) < 0.01 && qAbs(rule.width() - 516) < 0.01 &&
                qAbs(rule.height() - 1) < 0.01);
        const QRectF section = pdf.items[1].rect;
        QVERIFY(qAbs(section.top() - (name.bottom() + 4 + 12)) < 0.01);
        QVERIFY(qAbs(rule.center().y() - (section.bottom() + 2)) < 0.01);
        QVERIFY(qAbs(disc.left() - (48 + 14.173)) < 0.01);
        QVERIFY(qAbs(disc.width() - 5.669) < 0.01);
        QVERIFY(qAbs(disc.top() - (section.bottom() + 4 + 4 + 1 + 4.252)) < 0.01);
        const PdfDrawnItem item = buildResumePdf(QStringLiteral("- item"), QString()).items[1];
        QVERIFY(qAbs(item.rect.left() - (48 + 14.173 + 5.669 + 5.669)) < 0.01);

        // A nested item stands one disc with its spaces further in; the item's next line stays with it.
        const QList<PdfDrawnItem> nested =
            buildResumePdf(QStringLiteral("- a\n  - b  \n    c"), QString()).items;
        QCOMPARE(nested.size(), 5);
        const qreal step = 14.173 + 5.669 + 5.669;
        QVERIFY(qAbs(nested[2].rect.left() - (48 + step + 14.173)) < 0.01);
        QVERIFY(qAbs(nested[3].rect.left() - (48 + 2 * step)) < 0.01);
        QVERIFY(qAbs(nested[4].rect.left() - (48 + 2 * step)) < 0.01);
        QVERIFY(nested[4].rect.top() >= nested[3].rect.bottom() - 0.01);
    }

    void longTextWrapsAndPages() {
        QString md;
        for (int i = 0; i < 60; ++i)
            md += QStringLiteral(
                      "Paragraph %1 with enough words to wrap around the line more than once, since it "
                      "goes on and on about nothing in particular at all.\n\n")
                      .arg(i);
        md +=
            QStringLiteral("Averyveryveryverylongwordwithoutanyspacethatcannotfitonasinglelineofthepageatall"
                           "andmustbecutsomewhereinthemiddleofitselfbythewriter");
        const ResumePdf pdf = buildResumePdf(md, QString());
        QVERIFY(pdf.pageCount >= 2);
        QString text;
        for (const PdfDrawnItem& item : pdf.items) {
            QVERIFY(item.rect.left() >= 48 - 0.01 && item.rect.right() <= 48 + 516 + 0.01);
            QVERIFY(item.rect.top() >= 48 - 0.01 && item.rect.bottom() <= 792 - 48 + 0.01);
            text += item.text;
        }
        QVERIFY(text.contains(QStringLiteral("Paragraph 59 with")));
        QVERIFY(text.endsWith(QStringLiteral("bythewriter")));
    }

    // What applicant-tracking software reads: every letter as typed, lines where the writer broke them,
    // and a character from a fallback font.
    void textLayerReadsBack() {
        const QString markdown = QStringLiteral(
            "# Jane Doe\nData Engineer \u00b7 Berlin  \njane@example.com \u00b7 +1 555 0100\n\n"
            "Staff Certified office workflow\\\n**Staff Certified** *office workflow*\n\n"
            "- Lead\n  - Nested one\n  - Nested two\n- After\n\n"
            "Shipped \U0001F680 on time \u2605\n");
        const ResumePdf pdf = buildResumePdf(markdown, QString());
        QTemporaryDir dir;
        const QString path = save(dir, pdf);
        QVERIFY(!path.isEmpty());
        const QString text =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), path, QStringLiteral("-")});
        const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList expected{"Jane Doe",
                                   "Data Engineer \u00b7 Berlin",
                                   "jane@example.com \u00b7 +1 555 0100",
                                   "Staff Certified office workflow",
                                   "Staff Certified office workflow",
                                   "Lead",
                                   "Nested one",
                                   "Nested two",
                                   "After",
                                   "Shipped \U0001F680 on time \u2605"};
        QCOMPARE(lines.mid(0, expected.size()), expected);

        // The font that drew the rocket holds it.
        const QSet<QString> names = fontNames(path);
        const QStringList holders = run(QStringLiteral("fc-list"),
                                        {QStringLiteral(":charset=1f680"), QStringLiteral("postscriptname")})
                                        .remove(QStringLiteral(":postscriptname="))
                                        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QVERIFY2(!holders.isEmpty(), "no installed font has U+1F680 (scripts/install-deps installs one)");
        bool listed = false;
        for (const QString& holder : holders)
            listed = listed || names.contains(holder.trimmed());
        QVERIFY2(listed, qPrintable(QStringList(names.values()).join(QLatin1Char(' '))));
    }

    void threePagesReadBack() {
        for (const char* tool : {"pdfinfo", "pdffonts", "pdftotext"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     "poppler-utils are missing (scripts/install-deps installs them)");
        const ResumePdf pdf =
            buildResumePdf(threePageResumeMarkdown(), QStringLiteral("Jane Doe \u2014 Resume"));
        QCOMPARE(pdf.pageCount, 3);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("resume.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(pdf.bytes);
        file.close();

        const QString info = run(QStringLiteral("pdfinfo"), {path});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+612 x 792 pts"))),
                 qPrintable(info));
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Jane Doe \u2014 Resume\\n"))),
                 qPrintable(info));

        const QStringList fontLines = run(QStringLiteral("pdffonts"), {path}).split(QLatin1Char('\n'));
        QSet<QString> names;
        for (const QString& line : fontLines.mid(2)) {
            if (line.trimmed().isEmpty())
                continue;
            const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QString name = fields.value(0);
            name = name.mid(name.indexOf(QLatin1Char('+')) + 1);
            names.insert(name);
            // name, type, encoding, emb, sub, uni, object, generation
            QVERIFY2(fields.size() >= 7 && fields[fields.size() - 5] == QStringLiteral("yes"),
                     qPrintable(line));
        }
        QCOMPARE(names, (QSet<QString>{"NotoSans-Regular", "NotoSans-Bold", "NotoSans-Italic",
                                       "NotoSans-BoldItalic"}));

        const QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
        qsizetype at = 0;
        for (const QString& expected :
             {QStringLiteral("Jane Doe"), QStringLiteral("jane@example.com | 555-0100"),
              QStringLiteral("Berlin, Germany | linkedin.com/in/jane"), QStringLiteral("Summary"),
              QStringLiteral("ten years"), QStringLiteral("Experience"),
              QStringLiteral("Role 1 at Company 1"), QStringLiteral("Job 1 result 1:"),
              QStringLiteral("Role 9 at Company 9"), QStringLiteral("Job 9 result 6:"),
              QStringLiteral("Education"), QStringLiteral("The end.")}) {
            const qsizetype found = text.indexOf(expected, at);
            QVERIFY2(found >= 0, qPrintable(expected + QStringLiteral(" not found in order in:\n") + text));
            at = found + expected.size();
        }
        QVERIFY(!text.contains(QLatin1Char('#')) && !text.contains(QStringLiteral("**")));
    }
};

QTEST_MAIN(TestResumePdf)
#include "test_resume_pdf.moc"
