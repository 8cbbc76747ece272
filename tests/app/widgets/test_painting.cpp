// The shared painting helpers: kept pictures and laid-out lines paint what painting straight would.
#include "widgets/painting.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

using namespace vorlin;

namespace {

// Paints on a fresh 120 by 48 image filled with one opaque background colour, with antialiasing
// on. Both sides of each comparison therefore start from the same pixels, and any difference comes
// only from what the callback draws.
QImage painted(const std::function<void(QPainter&)>& paint) {
    QImage image(120, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF4, 0xF3, 0xEE));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paint(painter);
    return image;
}

// The largest difference of one channel between the two images.
int largestDifference(const QImage& a, const QImage& b) {
    // Walks over the size of a, so b must be at least as large. Each pixel gives the largest gap
    // among its four channels. For example, (10, 20, 30, 255) against (12, 20, 27, 255) gives 3.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

} // namespace

class TestPainting : public QObject {
    Q_OBJECT

private slots:
    // paintTextLine must match drawText at the same x, with y moved down by baselineInLineBox for
    // a 16 pixel line box. The x of 10.25 puts the text off whole pixels.
    void textLineInEachColourItIsGiven() {
        QFont font;
        font.setPixelSize(13);
        const QPointF topLeft(10.25, 12);
        // Each colour is compared on its own, so the match must hold for every colour, not only
        // the first one painted.
        for (const QColor& color : {QColor(Qt::black), QColor(0x66, 0x33, 0xCC), QColor(0xCC, 0x22, 0x22)}) {
            const QImage line = painted([&](QPainter& painter) {
                paintTextLine(painter, font, 16, topLeft, QStringLiteral("Applied \u00b7 12"), color);
            });
            const QImage straight = painted([&](QPainter& painter) {
                painter.setFont(font);
                painter.setPen(color);
                painter.drawText(QPointF(topLeft.x(), topLeft.y() + baselineInLineBox(font, 16)),
                                 QStringLiteral("Applied \u00b7 12"));
            });
            QCOMPARE(largestDifference(line, straight), 0);
        }
    }

    // These rows cover a plain chip, a hover overlay on the fill, a partial opacity, and a
    // rectangle whose edges fall between pixels.
    void outlinedShape_data() {
        QTest::addColumn<QRectF>("shape");
        QTest::addColumn<qreal>("opacity");
        QTest::addColumn<bool>("overlay");
        QTest::newRow("chip") << QRectF(4.5, 4.5, 99, 27) << 1.0 << false;
        QTest::newRow("hovered chip") << QRectF(4.5, 4.5, 99, 27) << 1.0 << true;
        QTest::newRow("chip fading in") << QRectF(4.5, 4.5, 99, 27) << 0.4 << false;
        QTest::newRow("off whole pixels") << QRectF(3.25, 6.75, 80.5, 30) << 1.0 << false;
    }

    void outlinedShape() {
        QFETCH(QRectF, shape);
        QFETCH(qreal, opacity);
        QFETCH(bool, overlay);
        const QColor fill(0xEC, 0xE8, 0xFB);
        // With no overlay the colour is invalid, and the reference below then skips the hover
        // fill.
        const QColor hover = overlay ? QColor(0, 0, 0, 20) : QColor();
        const QColor outline(0x6E, 0x56, 0xCF, 115);
        // Half the height makes the ends fully round; for a height of 27 the radius is 13.5.
        const qreal radius = shape.height() / 2;
        // Twice: once making the kept picture, once from it.
        for (int round = 0; round < 2; ++round) {
            const QImage kept = painted([&](QPainter& painter) {
                painter.setOpacity(opacity);
                paintOutlinedShape(painter, shape, radius, fill, hover, outline);
            });
            // At an opacity the shape fades as a whole, its outline with its fill.
            QImage layer(120, 48, QImage::Format_ARGB32_Premultiplied);
            // The layer starts transparent, so drawing it onto the background adds only the shape.
            layer.fill(Qt::transparent);
            {
                QPainter painter(&layer);
                painter.setRenderHint(QPainter::Antialiasing);
                QPainterPath path;
                path.addRoundedRect(shape, radius, radius);
                painter.fillPath(path, fill);
                if (hover.isValid())
                    painter.fillPath(path, hover);
                // The one pixel outline is stroked after the fills so that it lies on top of them.
                painter.setPen(QPen(outline, 1));
                painter.drawPath(path);
            }
            // At an opacity of 1.0 this is the layer drawn as it is; below 1.0 the whole layer is
            // scaled at once.
            const QImage straight = painted([&](QPainter& painter) {
                painter.setOpacity(opacity);
                painter.drawImage(0, 0, layer);
            });
            // Antialiased edges may round one step apart.
            QVERIFY2(largestDifference(kept, straight) <= 2,
                     qPrintable(QString::number(largestDifference(kept, straight))));
        }
    }

    // The moved and scaled rows check that filling in rows follows the painter's transform, not
    // only device coordinates.
    void ellipseInRows_data() {
        QTest::addColumn<QPointF>("center");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<qreal>("scale");
        QTest::newRow("logo halo") << QPointF(36, 50.4) << 14.4 << QPoint() << 1.0;
        QTest::newRow("small dot off whole pixels") << QPointF(21.3, 17.65) << 7.2 << QPoint() << 1.0;
        QTest::newRow("large") << QPointF(60.5, 24) << 40.0 << QPoint() << 1.0;
        QTest::newRow("moved painter") << QPointF(30, 20) << 18.0 << QPoint(7, 3) << 1.0;
        QTest::newRow("scaled painter") << QPointF(20, 12) << 9.5 << QPoint() << 1.5;
    }

    // Filled a few rows at a time, every pixel is covered as by one fill, and no worker thread starts.
    void ellipseInRows() {
        QFETCH(QPointF, center);
        QFETCH(qreal, radius);
        QFETCH(QPoint, offset);
        QFETCH(qreal, scale);
        // Both variants share the same transform, pen and brush, and differ only in the fill call.
        // For the logo halo, the bounding rectangle is (21.6, 36, 28.8, 28.8).
        const auto fill = [&](bool inRows) {
            return painted([&](QPainter& painter) {
                painter.translate(offset);
                painter.scale(scale, scale);
                painter.setPen(Qt::NoPen);
                painter.setBrush(QColor(255, 255, 255, 87));
                if (inRows)
                    fillEllipseInRows(
                        painter, QRectF(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius));
                else
                    painter.drawEllipse(center, radius, radius);
            });
        };
        // Counts the entries of /proc/self/task, one per thread on Linux. Both counts include the
        // same "." and ".." entries, so comparing them is still exact.
        const auto threads = [] { return QDir(QStringLiteral("/proc/self/task")).count(); };
        const auto before = threads();
        const QImage rows = fill(true);
        // The thread count is only checked at scale 1.0.
        if (scale == 1.0)
            QCOMPARE(threads(), before);
        // A result of zero requires every pixel to match exactly, not just within a rounding step.
        QCOMPARE(largestDifference(rows, fill(false)), 0);
    }
};

// Creates the QApplication that the widgets and painters need, then runs each private slot as a
// test.
QTEST_MAIN(TestPainting)
#include "test_painting.moc"
