/*
 * Renders the logo widget into a transparent image and checks its pixels, sampled at fractions of
 * its edge or at fixed points at size 40. The plain logo paints its mark in the accent of whatever
 * tokens are set, with a translucent halo and nothing behind it. The boxed logo paints a white
 * mark on a fixed tile colour that is the same in both themes. Each test sets the application
 * tokens before building a logo, and cleanup clears them afterwards.
 */
#include "core/vorlin_colors.h"
#include "widgets/vorlin_logo.h"

#include <QApplication>
#include <QImage>
#include <QTest>

using vorlin::VorlinColors;
using vorlin::VorlinLogo;

namespace {

// The image starts fully transparent and DrawChildren alone paints no window background, so any
// pixel the logo leaves alone keeps alpha 0, which the "no tile" and "off the path" checks rely
// on.
QImage render(VorlinLogo& logo) {
    QImage image(logo.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    logo.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Pixel at a point given as a fraction of the logo's edge.
QColor at(const QImage& image, qreal size, qreal fx, qreal fy) {
    // int() truncates: at size 40 a fraction of 0.78 gives 31.2 and samples pixel 31.
    return image.pixelColor(int(fx * size), int(fy * size));
}

// Each channel, alpha included, may differ by the tolerance, which leaves room for antialiased
// edges.
bool near(const QColor& a, const QColor& b, int tolerance = 3) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance && std::abs(a.alpha() - b.alpha()) <= tolerance;
}

} // namespace

class TestVorlinLogo : public QObject {
    Q_OBJECT

private slots:
    // Clears the tokens after every test so no palette carries into the next one.
    void cleanup() { vorlin::setApplicationTokens(nullptr); }

    void plainMarkInAccent_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<bool>("dark");
        QTest::newRow("26 light") << 26.0 << false;
        QTest::newRow("40 dark") << 40.0 << true;
        QTest::newRow("72 light") << 72.0 << false;
    }
    void plainMarkInAccent() {
        QFETCH(qreal, size);
        QFETCH(bool, dark);
        const VorlinColors& palette = dark ? VorlinColors::dark() : VorlinColors::light();
        vorlin::setApplicationTokens(&palette);
        VorlinLogo logo(size, false);
        // The widget's edge is the size rounded up, so 26 gives 26 × 26.
        QCOMPARE(logo.size(), QSize(int(std::ceil(size)), int(std::ceil(size))));
        QCOMPARE(logo.markColor(), palette.accent());
        QCOMPARE(logo.haloOpacity(), 0.18);
        const QImage image = render(logo);
        const QColor accent = palette.accent();
        QVERIFY(near(at(image, size, 0.5, 0.78), accent));  // low dot
        QVERIFY(near(at(image, size, 0.78, 0.22), accent)); // high dot
        QVERIFY(near(at(image, size, 0.5, 0.5), accent));   // middle dot
        // Inside the halo, outside the low dot: the accent at the halo's alpha.
        const QColor halo = at(image, size, 0.5, 0.78 + 0.17);
        // 0.18 × 255 = 45.9, truncated to 45, with 3 either way.
        QVERIFY2(std::abs(halo.alpha() - int(0.18 * 255)) <= 3, qPrintable(QString::number(halo.alpha())));
        // rgb() drops alpha, so only the colour is compared, with a looser tolerance of 8.
        QVERIFY2(near(QColor(halo.rgb()), QColor(accent.rgb()), 8), qPrintable(halo.name()));
        QCOMPARE(at(image, size, 0.05, 0.05).alpha(), 0); // no tile
        QCOMPARE(at(image, size, 0.22, 0.22).alpha(), 0); // off the path
    }

    void geometryAtForty() {
        vorlin::setApplicationTokens(&VorlinColors::light());
        VorlinLogo logo(40, false);
        const QImage image = render(logo);
        const QColor accent = VorlinColors::light().accent();
        // Low dot: radius 5.6 around (20, 31.2); its halo reaches 8.
        QVERIFY(near(image.pixelColor(20, 31 + 4), accent));
        // 7 px below the centre is past the dot's 5.6 but inside the halo's 8, so alpha is
        // partial.
        QVERIFY(image.pixelColor(20, 31 + 7).alpha() < 80);
        QVERIFY(image.pixelColor(20, 31 + 7).alpha() > 20);
        // 9 px to the side is beyond the halo and fully transparent.
        QCOMPARE(image.pixelColor(20 + 9, 31).alpha(), 0);
        // High dot: radius 4 around (31.2, 8.8).
        QVERIFY(near(image.pixelColor(31, 8 + 2), accent));
        // 6 px below the high dot's centre is past its radius of 4.
        QCOMPARE(image.pixelColor(31, 8 + 6).alpha(), 0);
    }

    void boxedLogoIsTheSameInBothThemes_data() {
        QTest::addColumn<qreal>("size");
        QTest::newRow("40") << 40.0;
        QTest::newRow("72") << 72.0;
    }
    void boxedLogoIsTheSameInBothThemes() {
        QFETCH(qreal, size);
        QImage images[2];
        for (int i = 0; i < 2; ++i) {
            vorlin::setApplicationTokens(i == 0 ? &VorlinColors::light() : &VorlinColors::dark());
            VorlinLogo logo(size, true);
            QCOMPARE(logo.markColor(), QColor(Qt::white));
            QCOMPARE(logo.haloOpacity(), 0.22);
            images[i] = render(logo);
        }
        // Both themes must give the same picture pixel for pixel.
        QCOMPARE(images[0], images[1]);
        const QImage& image = images[0];
        const QColor tile = QColor::fromRgba(VorlinLogo::tileColor);
        QCOMPARE(at(image, size, 0.5, 0.03), tile);
        QCOMPARE(at(image, size, 0.1, 0.5), tile);
        // The corner pixel is transparent, so the tile's corner is rounded.
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // rounded corner
        QVERIFY(near(at(image, size, 0.5, 0.78), QColor(Qt::white)));
        QVERIFY(near(at(image, size, 0.78, 0.22), QColor(Qt::white)));
        // The halo: white at 0.22 over the tile.
        const QColor halo = at(image, size, 0.5, 0.78 + 0.17);
        // White at 0.22 over the tile: a tile channel of 100 would give 0.22 × 255 + 0.78 × 100 ≈
        // 134.
        const QColor expected((0.22 * 255 + 0.78 * tile.red()), (0.22 * 255 + 0.78 * tile.green()),
                              (0.22 * 255 + 0.78 * tile.blue()));
        QVERIFY2(near(halo, expected, 4), qPrintable(halo.name()));
    }

    void followsThemeChange() {
        vorlin::setApplicationTokens(&VorlinColors::light());
        VorlinLogo logo(40, false);
        QCOMPARE(logo.markColor(), VorlinColors::light().accent());
        // Changing the tokens after construction changes the mark colour, so the logo reads the
        // tokens when asked, not when built.
        vorlin::setApplicationTokens(&VorlinColors::dark());
        QCOMPARE(logo.markColor(), VorlinColors::dark().accent());
        // Pixel (20, 31) is the low dot's centre at size 40.
        QVERIFY(near(render(logo).pixelColor(20, 31), VorlinColors::dark().accent()));
    }
};

QTEST_MAIN(TestVorlinLogo)

#include "test_vorlin_logo.moc"
