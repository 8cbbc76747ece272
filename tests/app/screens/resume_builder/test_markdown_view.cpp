// The Markdown view of the builder and the editor: no resource is loaded, no link followed, and texts
// given within one event-loop turn are drawn once, keeping the reader's place.

#include "screens/resume_builder/markdown_view.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using vorlin::MarkdownView;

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
        const QTextDocument* drawn = view.document();
        view.setMarkdownText(text + "- one more\n");
        view.setMarkdownText(text + "- one more\n- and another\n");
        // Nothing is drawn before the turn ends; then the latest text, once.
        QCOMPARE(view.document(), drawn);
        QTRY_VERIFY(view.document() != drawn);
        QVERIFY(view.toPlainText().endsWith("and another"));
        QCOMPARE(view.verticalScrollBar()->value(), 120);
        const QTextDocument* latest = view.document();
        QTest::qWait(20);
        QCOMPARE(view.document(), latest);
    }
};

QTEST_MAIN(TestMarkdownView)
#include "test_markdown_view.moc"
