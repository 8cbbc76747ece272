// The Markdown view of the builder and the editor: no resource is loaded, no link followed, and texts
// given before the last drawing is painted are drawn once, keeping the reader's place.

#include "screens/resume_builder/markdown_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

using vorlin::MarkdownView;

namespace {

struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint;
        return false;
    }
};

// A format's properties but the index of its object (a list or a table), which differs between documents.
QMap<int, QVariant> properties(QTextFormat format) {
    format.clearProperty(QTextFormat::ObjectIndex);
    return format.properties();
}

// A document block by block: its text, block format, list and runs of text in one format.
QStringList described(const QTextDocument* document) {
    QStringList blocks;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QString line;
        QDebug out(&line);
        out << block.text() << properties(block.blockFormat()) << properties(block.charFormat());
        if (const QTextList* list = block.textList())
            out << "list" << properties(list->format()) << list->itemNumber(block);
        for (auto it = block.begin(); !it.atEnd(); ++it)
            out << it.fragment().text() << properties(it.fragment().charFormat());
        blocks << line;
    }
    return blocks;
}

} // namespace

class TestMarkdownView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void loadsNoResourceAndFollowsNoLink() {
        QTemporaryDir dir;
        const QString image = dir.filePath("i.png");
        QImage(8, 8, QImage::Format_RGB32).save(image);
        MarkdownView view;
        view.resize(400, 300);
        view.show();
        const QUrl url = QUrl::fromLocalFile(image);
        view.setMarkdownText(
            QStringLiteral("![pic](%1)\n\n[a link](https://x.example/) **bold**").arg(url.toString()));
        view.flush();
        QVERIFY(view.toPlainText().contains("a link"));
        QVERIFY(qvariant_cast<QImage>(view.document()->resource(QTextDocument::ImageResource, url)).isNull());
        QSignalSpy sourceChanged(&view, &QTextBrowser::sourceChanged);
        // Keyboard activation of the link, as a reader would.
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(sourceChanged.count(), 0);
        QVERIFY(view.isReadOnly());
        QVERIFY(view.textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    }

    // A resume's header shows its contact lines apart, and `_x_` is italic like `*x*`.
    void headerLinesAndItalics() {
        MarkdownView view;
        view.setMarkdownText(
            QStringLiteral("# Jane Doe\nData Engineer \u00b7 Berlin\njane@example.com\r\n+1 555 0100  \n"
                           "\n_x_ and *y*\n\n- a\n  b\n\n```\ncode\nmore\n```\n"));
        view.flush();
        QStringList blocks;
        bool italicX = false, underlined = false;
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            blocks << block.text();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                underlined = underlined || fragment.charFormat().fontUnderline();
                if (fragment.text() == QStringLiteral("x"))
                    italicX = fragment.charFormat().fontItalic();
            }
        }
        QCOMPARE(blocks.mid(0, 5), (QStringList{"Jane Doe", "Data Engineer \u00b7 Berlin", "jane@example.com",
                                                "+1 555 0100", "x and y"}));
        // A list item's lines and a code block are as before.
        QVERIFY2(blocks.contains(QStringLiteral("a b")), qPrintable(blocks.join(QLatin1Char('|'))));
        QVERIFY(view.toPlainText().contains(QStringLiteral("code\nmore")));
        QVERIFY(italicX);
        QVERIFY(!underlined);
    }

    // A draft given piece by piece ends as the same document as the whole text given at once, and that
    // is the document Qt's reader makes of the text.
    void streamedDraftIsTheWholeDocument_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<bool>("asQtReadsIt");
        QString resume =
            QStringLiteral("# Jane Doe\nData Engineer \u00b7 Berlin\njane@example.com\n\n## Summary\n\n"
                           "Engineer with *ten years* of **systems** work.\n\n## Experience\n\n");
        for (int job = 1; job <= 4; ++job) {
            resume += QStringLiteral("### Role %1\n\n").arg(job);
            for (int bullet = 1; bullet <= 4; ++bullet)
                resume += QStringLiteral("- Result %1.%2: shipped a service\n").arg(job).arg(bullet);
            resume += QLatin1Char('\n');
        }
        QTest::newRow("a resume") << resume << true;
        QTest::newRow("blocks of every kind")
            << QStringLiteral(
                   "---\n\n# Jane\nline two\nline three\n\n> quoted\n> more\n\n```\ncode\n\n```\n\n"
                   "1. one\n2. two\n   - nested\n\n    indented\n\n<div>x</div>\n\n- [ ] task\n\n"
                   "text *a* _b_ ~~c~~ [d](https://x.example) `e`\n\n---\n")
            // Read in one pass, Qt runs the HTML block's text into the paragraph before it.
            << false;
        QTest::newRow("line ends of every kind")
            << QStringLiteral("# A\r\nb\r\nc\rd\n\n- e\r\n- f\r\n") << true;
        QTest::newRow("a table") << QStringLiteral("# T\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nafter\n")
                                 << false;
        QTest::newRow("a link reference")
            << QStringLiteral("see [the site][s]\n\n- item\n\n[s]: https://x.example\n\nend\n") << true;
    }
    void streamedDraftIsTheWholeDocument() {
        QFETCH(QString, markdown);
        QFETCH(bool, asQtReadsIt);
        MarkdownView streamed;
        streamed.setMarkdownText(QStringLiteral("_\u2026_"));
        streamed.flush();
        qsizetype at = 0;
        for (int i = 0; at < markdown.size(); ++i) {
            const qsizetype size = 1 + (i * 7) % 11;
            const QString piece = markdown.mid(at, size);
            if (i == 0)
                streamed.setMarkdownText(piece);
            else
                streamed.appendMarkdownText(piece);
            at += size;
            if (i % 3 == 0)
                streamed.flush();
        }
        streamed.flush();
        QCOMPARE(streamed.markdownText(), markdown);
        MarkdownView whole;
        whole.setMarkdownText(markdown);
        whole.flush();
        QCOMPARE(streamed.document()->toHtml(), whole.document()->toHtml());
        if (asQtReadsIt) {
            QTextDocument qt;
            qt.setDefaultFont(whole.font());
            qt.setDocumentMargin(whole.document()->documentMargin());
            qt.setMarkdown(MarkdownView::shownMarkdown(markdown),
                           QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub & ~0x4000));
            QCOMPARE(whole.document()->toHtml(), qt.toHtml());
        }
        // A text that changes before its end is drawn afresh.
        whole.setMarkdownText(QStringLiteral("# Other\n\n") + markdown);
        whole.flush();
        QVERIFY(whole.toPlainText().startsWith(QStringLiteral("Other")));
    }

    // Drawn after every piece, a streamed text is at each step the document the text so far gives whole,
    // also where a piece changes what the blocks before it are.
    void eachPieceDrawsAsTheWhole_data() {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("a list item by item")
            << QStringList{"- one\n", "- tw", "o\n- three", "\n", "- four\n"};
        QTest::newRow("bold split across pieces")
            << QStringList{"- a **bo", "ld** b", " *it", "alic*\n", "after"};
        QTest::newRow("headings between lists")
            << QStringList{"# Jane\n", "\n## Experience\n\n", "- a\n", "- b\n", "\n## Skills\n", "- c\n"};
        QTest::newRow("a line that becomes a setext heading")
            << QStringList{"- a\n\nTitle\n", "===", "\n\nText\nmore\n", "---\n", "after\n"};
        QTest::newRow("a line that becomes a table")
            << QStringList{"# T\n\n| a | b |\n", "|---|", "---|\n| 1 | 2 |\n", "| 3 | 4 |\n", "\nafter\n"};
        QTest::newRow("a paragraph a list interrupts")
            << QStringList{"text\n", "1", ". one\n", "2. two\n\n", "- x\n- y\n"};
        QTest::newRow("a list that becomes loose") << QStringList{"- a\n- b\n", "\n", "- c\n", "- d\n"};
        QTest::newRow("nested lists")
            << QStringList{"1. a\n", "   - b\n", "   - c\n", "2. d\n", "   1. e\n", "3. f\n"};
        QTest::newRow("a list marker that becomes a thematic break")
            << QStringList{"para\n\n", "-", "-", "-\n", "\n- item\n", "\n***\n"};
        QTest::newRow("a fence that takes list lines")
            << QStringList{"- a\n", "```\n", "- not a list\n", "```", "\n- b\n"};
        QTest::newRow("a quote with a list") << QStringList{"> q\n", "> - a\n", "> - b\n", "\nout\n"};
        QTest::newRow("a split inside a list item")
            << QStringList{"- first it", "em with **we", "ight**\n- sec", "ond\n  more\n", "\nafter\n"};
        QTest::newRow("a list that changes its marker")
            << QStringList{"- a\n- b\n", "- c\n+ d\n", "+ e\n* f\n", "after\n"};
        QTest::newRow("a last item that takes more blocks")
            << QStringList{"- a\n- b\n", "\n  more of b\n", "- c\n  - nested\n", "- d\n\n  | x |\n  |---|\n"};
        QTest::newRow("task items") << QStringList{"- [ ] a\n- [x] b\n", "- [ ] c\n", "- plain\n"};
        QTest::newRow("a last item a heading ends")
            << QStringList{"- a\n- b\n- c", "\n## H\n- d\n- e\n", "lazy line\n\n    code\n"};
        QTest::newRow("a split inside a table")
            << QStringList{"| a | b |\n|---|---|\n| 1", " | 2 |\n| 3 |", " 4 |\n", "\nafter\n"};
        QTest::newRow("a split inside a code fence")
            << QStringList{"text\n\n``", "`cpp\nint x", " = 1;\n\n# not a heading\n``", "`\n\nafter\n"};
        QTest::newRow("a split inside a heading")
            << QStringList{"## Ex", "perience\n", "Role\nline\n", "\n## Ski", "lls\n- C++\n"};
        // A character outside the first plane split between its two halves, and others of two and three
        // bytes in UTF-8.
        const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
        QTest::newRow("a split inside a multi-byte character") << QStringList{
            QStringLiteral("- caf\u00e9 ") + smile.left(1), smile.mid(1) + QStringLiteral(" \u4e2d\n"),
            QStringLiteral("## \u00dc"), QStringLiteral("ber ") + smile + QStringLiteral("\nend")};
    }
    void eachPieceDrawsAsTheWhole() {
        QFETCH(QStringList, pieces);
        // As given, then a character at a time.
        for (const bool byCharacter : {false, true}) {
            const QString markdown = pieces.join(QString());
            QStringList steps = pieces;
            if (byCharacter) {
                steps.clear();
                for (const QChar c : markdown)
                    steps << QString(c);
            }
            MarkdownView streamed;
            QString text;
            for (const QString& piece : std::as_const(steps)) {
                text += piece;
                if (text == piece)
                    streamed.setMarkdownText(piece);
                else
                    streamed.appendMarkdownText(piece);
                streamed.flush();
                MarkdownView whole;
                whole.setMarkdownText(text);
                whole.flush();
                QCOMPARE(streamed.toPlainText(), whole.toPlainText());
                QCOMPARE(described(streamed.document()), described(whole.document()));
            }
            MarkdownView whole;
            whole.setMarkdownText(markdown);
            whole.flush();
            QCOMPARE(streamed.document()->toHtml(), whole.document()->toHtml());
        }
    }

    // Pieces given before the last drawing is painted are drawn together, after that paint; in a view that
    // paints nothing, a frame after the last drawing.
    void drawsOnceTheLastDrawingIsPainted_data() {
        QTest::addColumn<bool>("shown");
        QTest::newRow("shown") << true;
        QTest::newRow("hidden") << false;
    }
    void drawsOnceTheLastDrawingIsPainted() {
        QFETCH(bool, shown);
        MarkdownView view;
        view.resize(300, 200);
        if (shown) {
            view.show();
            QVERIFY(QTest::qWaitForWindowExposed(&view));
        }
        view.setMarkdownText(QStringLiteral("start"));
        view.flush();
        PaintCount paints;
        view.viewport()->installEventFilter(&paints);
        int changes = 0;
        int paintsAtDrawing = -1;
        connect(view.document(), &QTextDocument::contentsChanged, this, [&] {
            if (changes++ == 0)
                paintsAtDrawing = paints.count;
        });
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 50; ++i)
            view.appendMarkdownText(QStringLiteral(" more"));
        QCOMPARE(view.toPlainText(), QStringLiteral("start"));
        if (shown) {
            // "start" is painted within a few turns and the pieces drawn on the turn after, not a frame
            // later.
            for (int turn = 0; turn < 5 && changes == 0; ++turn)
                QCoreApplication::processEvents();
            QVERIFY(changes > 0);
        }
        QTRY_VERIFY(view.toPlainText().endsWith(QStringLiteral("more more")));
        if (shown)
            QVERIFY(paintsAtDrawing > 0);
        else
            QVERIFY2(clock.elapsed() >= 12, qPrintable(QString::number(clock.elapsed())));
        const int afterDrawing = changes;
        QTest::qWait(40);
        QCOMPARE(changes, afterDrawing);
    }

    void drawsOncePerTurnAndKeepsThePlace() {
        MarkdownView view;
        view.resize(300, 200);
        view.show();
        QString text;
        for (int i = 0; i < 200; ++i)
            text += QStringLiteral("- line %1\n").arg(i);
        view.setMarkdownText(text);
        view.flush();
        view.verticalScrollBar()->setValue(120);
        const QString drawn = view.toPlainText();
        view.setMarkdownText(text + "- one more\n");
        view.setMarkdownText(text + "- one more\n- and another\n");
        // Nothing is drawn before the turn ends; then the latest text, once.
        QCOMPARE(view.toPlainText(), drawn);
        QTRY_VERIFY(view.toPlainText().endsWith("and another"));
        QCOMPARE(view.verticalScrollBar()->value(), 120);
        // A text that does not extend the one shown keeps the place too.
        view.setMarkdownText(QStringLiteral("- first\n") + text);
        view.flush();
        QVERIFY(view.toPlainText().startsWith("first"));
        QCOMPARE(view.verticalScrollBar()->value(), 120);
    }
};

QTEST_MAIN(TestMarkdownView)
#include "test_markdown_view.moc"
