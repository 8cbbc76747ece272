/*
 * Tests the icon helpers by rendering real SVG assets and checking their pixels. The first name in
 * the icon list is used, and a test skips when that asset is not installed. The tests check that
 * an icon renders at the requested device pixel ratio in the requested colour, and that outlined
 * and filled variants differ. They also check that the default colour follows the application
 * tokens, that tinted files land in a cache, and that unknown names give null icons. paintedPixels
 * is the shared check that an image was drawn and tinted.
 */
#include "core/icons.h"
#include "core/vorlin_colors.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTest>

namespace {

// The first name listed in icons.txt.
QString firstListedIcon() {
    // The path comes from the VORLIN_ICON_LIST macro. An unreadable file gives an empty name, the
    // same as a file with no entries.
    QFile file(QStringLiteral(VORLIN_ICON_LIST));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    while (!file.atEnd()) {
        QString line = QString::fromUtf8(file.readLine());
        // Everything from the first '#' on is dropped and the rest is trimmed, so "  home # main"
        // gives "home", and blank or comment-only lines are passed over.
        line = line.section(QLatin1Char('#'), 0, 0).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return {};
}

// Looks for "<assets>/icons/outlined/<name>.svg" or ".../filled/<name>.svg". The tests skip rather
// than fail when this file is absent.
bool assetPresent(const QString& name, bool filled) {
    return QFile::exists(QStringLiteral(VORLIN_ASSETS_DIR "/icons/%1/%2.svg")
                             .arg(filled ? QStringLiteral("filled") : QStringLiteral("outlined"), name));
}

// Counts pixels that are painted at all, and checks every fully opaque one has `color`.
int paintedPixels(const QImage& image, const QColor& color, bool* allMatch) {
    int painted = 0;
    *allMatch = true;
    // Converting to one known format makes pixelColor read every source image the same way.
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.alpha() == 0)
                continue;
            ++painted;
            // Only fully opaque pixels are compared. Partly transparent edge pixels are counted as
            // painted, but their colour is not checked.
            if (c.alpha() == 255 && c.rgb() != color.rgb())
                *allMatch = false;
        }
    }
    return painted;
}

} // namespace

class TestIcons : public QObject {
    Q_OBJECT

private slots:
    // Runs listedIconRenders once for each style.
    void listedIconRenders_data() {
        QTest::addColumn<bool>("filled");
        QTest::newRow("outlined") << false;
        QTest::newRow("filled") << true;
    }
    void listedIconRenders() {
        QFETCH(bool, filled);
        const QString name = firstListedIcon();
        // This check comes before the asset check, so an empty or unreadable list fails the test
        // instead of skipping it.
        QVERIFY(!name.isEmpty());
        if (!assetPresent(name, filled))
            QSKIP("icon assets not installed");
        const QColor red(200, 30, 40);
        const QIcon icon = vorlin::vorlinIcon(name, filled, red);
        QVERIFY(!icon.isNull());
        QVERIFY(vorlin::hasVorlinIcon(name, filled));
        // A 24x24 request at ratio 2.0 must give a 48x48 device-pixel pixmap that keeps the ratio,
        // so HiDPI screens get full resolution.
        const QPixmap pm = icon.pixmap(QSize(24, 24), 2.0);
        QCOMPARE(pm.size(), QSize(48, 48));
        QCOMPARE(pm.devicePixelRatio(), 2.0);
        bool tinted = false;
        // Needing more than 48 painted pixels out of 48*48 = 2304 rules out a blank or nearly
        // empty render.
        QVERIFY(paintedPixels(pm.toImage(), red, &tinted) > 48);
        QVERIFY(tinted);
    }

    void outlinedAndFilledDiffer() {
        const QString name = firstListedIcon();
        if (!assetPresent(name, false) || !assetPresent(name, true))
            QSKIP("icon assets not installed");
        const QImage outlined = vorlin::vorlinIcon(name, false, Qt::black).pixmap(24, 24).toImage();
        const QImage filled = vorlin::vorlinIcon(name, true, Qt::black).pixmap(24, 24).toImage();
        // Both images use the same colour and size, so any difference must come from the two SVG
        // variants.
        QVERIFY(outlined != filled);
    }

    void defaultColourFollowsTheme() {
        const QString name = firstListedIcon();
        if (!assetPresent(name, true))
            QSKIP("icon assets not installed");
        // No colour is passed, and the icon is built once before the loop. Each pixmap must
        // therefore take the ink of whatever tokens are set just before it is drawn.
        const QIcon icon = vorlin::vorlinIcon(name, true);
        for (const vorlin::VorlinColors* p :
             {&vorlin::VorlinColors::light(), &vorlin::VorlinColors::dark()}) {
            vorlin::setApplicationTokens(p);
            bool tinted = false;
            QVERIFY(paintedPixels(icon.pixmap(22, 22).toImage(), p->ink(), &tinted) > 0);
            QVERIFY(tinted);
        }
        // Clears the tokens so later tests do not inherit the dark palette.
        vorlin::setApplicationTokens(nullptr);
    }

    void tintedFileForStyleSheets() {
        if (!assetPresent(QStringLiteral("expand_more"), false))
            QSKIP("icon assets not installed");
        const QColor color(0x6B, 0x6B, 0x73);
        // Gives a file path for places that can only take a path, such as style sheets.
        const QString path = vorlin::tintedIconFile(QStringLiteral("expand_more"), color);
        QVERIFY(QFile::exists(path));
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        // The name is "<style>-<icon>-" followed by a colour-dependent part. The next two checks
        // show the same colour reuses the path and another colour gets a new one.
        QVERIFY2(path.startsWith(cache + QStringLiteral("/vorlin/icons/outlined-expand_more-")),
                 qPrintable(path));
        QCOMPARE(vorlin::tintedIconFile(QStringLiteral("expand_more"), color), path);
        QVERIFY(vorlin::tintedIconFile(QStringLiteral("expand_more"), Qt::red) != path);
        bool tinted = false;
        QVERIFY(paintedPixels(QIcon(path).pixmap(24, 24).toImage(), color, &tinted) > 0);
        QVERIFY(tinted);
        // An unknown icon gives an empty path rather than a file.
        QVERIFY(vorlin::tintedIconFile(QStringLiteral("no_such_icon_anywhere"), color).isEmpty());
    }

    void unknownNameGivesNullIcon_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("unknown") << "no_such_icon_anywhere";
        QTest::newRow("empty") << "";
        // A name that climbs out of the icons folder with "../" must be refused like any unknown
        // name.
        QTest::newRow("path") << "../fonts/Geist-Regular";
    }
    void unknownNameGivesNullIcon() {
        QFETCH(QString, name);
        const QIcon icon = vorlin::vorlinIcon(name, false, Qt::red);
        QVERIFY(icon.isNull());
        QVERIFY(!vorlin::hasVorlinIcon(name));
        QVERIFY(icon.pixmap(24, 24).isNull());
        // The test has no assertion after this point. Painting a null icon through a real painter
        // only has to return without crashing.
        QImage target(24, 24, QImage::Format_ARGB32_Premultiplied);
        target.fill(Qt::transparent);
        QPainter painter(&target);
        icon.paint(&painter, target.rect());
    }
};

// QTEST_MAIN creates the QApplication that pixmap rendering needs.
QTEST_MAIN(TestIcons)

#include "test_icons.moc"
