/*
 * Checks the application theme: the light and dark palettes, colour schemes and text styles
 * AppTheme derives from VorlinColors tokens, the style sheet set on the application and what it
 * does to real widgets drawn offscreen, holding and releasing that sheet, the embedded fonts, and
 * ThemeAnimator's transitions. A message handler installed for the whole run records every
 * non-debug message, and init() clears the record before each test, so style-sheet parse warnings
 * can fail a test. The application's sheet and palette are shared by all tests, so each test that
 * reads them applies or clears a theme first instead of relying on test order.
 */
#include "core/app_theme.h"
#include "core/fonts.h"
#include "core/theme_animator.h"
#include "core/theme_helpers.h"

#include <async/async.h>
#include <ui/dialog.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include <fontconfig/fontconfig.h>
#include <functional>
#include <vector>

using vorlin::AppTheme;
using vorlin::Brightness;
using vorlin::VorlinColors;

// Lets these enum types serve as data-driven test columns through addColumn and QFETCH.
Q_DECLARE_METATYPE(QPalette::ColorGroup)
Q_DECLARE_METATYPE(QPalette::ColorRole)
Q_DECLARE_METATYPE(VorlinColors::Token)

namespace {

// Non-debug messages since the last init(); styleSheetParsesAndApplies reads them to catch
// style-sheet parse warnings.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Only warnings and worse are kept, but every message, debug included, still goes on to the
    // previous handler.
    if (type != QtDebugMsg)
        g_messages << message;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

const VorlinColors& paletteFor(bool dark) {
    return dark ? VorlinColors::dark() : VorlinColors::light();
}

// A page with one of each styled widget, polished under the current style sheet.
std::unique_ptr<QWidget> samplePage() {
    auto page = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(page.get());
    layout->addWidget(new QPushButton(QStringLiteral("Filled")));
    // The first button above gets no variant and stands for the plain filled button; each one here
    // gets one variant.
    for (const char* v : {vorlin::variant::elevated, vorlin::variant::outlined, vorlin::variant::text,
                          vorlin::variant::chip, vorlin::variant::icon}) {
        auto* b = new QPushButton(QString::fromLatin1(v));
        vorlin::setVariant(b, v);
        layout->addWidget(b);
    }
    auto* card = new QFrame;
    vorlin::setVariant(card, vorlin::variant::card);
    layout->addWidget(card);
    auto* error = new QLineEdit;
    vorlin::setInputError(error, true);
    layout->addWidget(error);
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QComboBox);
    layout->addWidget(new QTextBrowser);
    auto* tabs = new QTabWidget;
    tabs->addTab(new QWidget, QStringLiteral("One"));
    layout->addWidget(tabs);
    layout->addWidget(new QListWidget);
    layout->addWidget(new QProgressBar);
    layout->addWidget(new QToolButton);
    auto* label = new QLabel(QStringLiteral("Title"));
    vorlin::setTextRole(label, vorlin::TextRole::TitleLarge);
    layout->addWidget(label);
    // Shown with a size so each widget has geometry, then polished at once so the sheet's rules,
    // and any warnings from parsing them, apply before the test reads palettes, fonts or pixels.
    page->resize(400, 800);
    page->show();
    for (QWidget* w : page->findChildren<QWidget*>())
        w->ensurePolished();
    return page;
}

} // namespace

class TestAppTheme : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Keeps the previous handler, both for chaining in recordMessage and for restoring in
        // cleanupTestCase.
        g_previousHandler = qInstallMessageHandler(recordMessage);
        // As the program does, before any font is used.
        vorlin::fonts::load();
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previousHandler); }
    void init() { g_messages.clear(); }

    void paletteRoles_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QPalette::ColorGroup>("group");
        QTest::addColumn<QPalette::ColorRole>("role");
        QTest::addColumn<VorlinColors::Token>("token");
        // Eleven rows per brightness, 22 in all, named like "dark placeholder".
        for (bool dark : {false, true}) {
            const char* mode = dark ? "dark" : "light";
            auto row = [&](const char* name, QPalette::ColorGroup g, QPalette::ColorRole r,
                           VorlinColors::Token t) {
                QTest::addRow("%s %s", mode, name) << dark << g << r << t;
            };
            row("window", QPalette::Active, QPalette::Window, VorlinColors::canvasToken);
            row("window text", QPalette::Active, QPalette::WindowText, VorlinColors::inkToken);
            row("base", QPalette::Active, QPalette::Base, VorlinColors::surfaceToken);
            // Text is checked in the Inactive group here and in Disabled below, so the mapping is
            // covered beyond the active group.
            row("text", QPalette::Inactive, QPalette::Text, VorlinColors::inkToken);
            row("button", QPalette::Active, QPalette::Button, VorlinColors::sunkenToken);
            row("highlight", QPalette::Active, QPalette::Highlight, VorlinColors::accentToken);
            row("highlighted text", QPalette::Active, QPalette::HighlightedText, VorlinColors::onAccentToken);
            row("placeholder", QPalette::Active, QPalette::PlaceholderText, VorlinColors::faintToken);
            row("tooltip", QPalette::Active, QPalette::ToolTipBase, VorlinColors::sunkenToken);
            row("link", QPalette::Active, QPalette::Link, VorlinColors::accentToken);
            row("disabled text", QPalette::Disabled, QPalette::Text, VorlinColors::disabledToken);
        }
    }
    void paletteRoles() {
        QFETCH(bool, dark);
        QFETCH(QPalette::ColorGroup, group);
        QFETCH(QPalette::ColorRole, role);
        QFETCH(VorlinColors::Token, token);
        const auto theme = dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
        QCOMPARE(theme.palette.color(group, role), paletteFor(dark).color(token));
        // Whatever the row, the theme also reports its brightness and carries the whole palette as
        // its tokens.
        QCOMPARE(theme.brightness, dark ? Brightness::Dark : Brightness::Light);
        QCOMPARE(theme.tokens, paletteFor(dark));
    }

    void colorSchemeRoles_data() {
        QTest::addColumn<bool>("dark");
        for (bool dark : {false, true})
            QTest::newRow(dark ? "dark" : "light") << dark;
    }
    void colorSchemeRoles() {
        QFETCH(bool, dark);
        const VorlinColors& p = paletteFor(dark);
        const auto s = (dark ? AppTheme::darkTheme() : AppTheme::lightTheme()).colorScheme;
        QCOMPARE(s.primary, p.accent());
        QCOMPARE(s.onPrimary, p.onAccent());
        QCOMPARE(s.secondary, p.accentLight());
        QCOMPARE(s.tertiary, p.info());
        QCOMPARE(s.onTertiary, p.onAccent());
        // The tertiary containers reuse the tertiary pair rather than tokens of their own.
        QCOMPARE(s.tertiaryContainer, s.tertiary);
        QCOMPARE(s.onTertiaryContainer, s.onTertiary);
        QCOMPARE(s.error, p.danger());
        QCOMPARE(s.primaryContainer, p.accentTint());
        QCOMPARE(s.secondaryContainer, p.accentTint());
        QCOMPARE(s.onPrimaryContainer, p.accentLight());
        QCOMPARE(s.onSecondaryContainer, p.ink());
        QCOMPARE(s.errorContainer, p.dangerBg());
        QCOMPARE(s.surfaceContainerHighest, p.sunken());
        QCOMPARE(s.outline, p.lineStrong());
        QCOMPARE(s.outlineVariant, p.line());
        QCOMPARE(s.inversePrimary, p.accentDeep());
    }

    void textThemeValues_data() {
        QTest::addColumn<vorlin::TextRole>("role");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("weight");
        QTest::addColumn<double>("letterSpacing");
        QTest::addColumn<double>("height");
        QTest::addColumn<VorlinColors::Token>("color");
        QTest::newRow("display large")
            << vorlin::TextRole::DisplayLarge << 56 << 500 << -1.96 << 1.0 << VorlinColors::inkToken;
        QTest::newRow("display small")
            << vorlin::TextRole::DisplaySmall << 28 << 500 << -0.56 << 1.143 << VorlinColors::inkToken;
        QTest::newRow("title large") << vorlin::TextRole::TitleLarge << 18 << 600 << -0.18 << 1.333
                                     << VorlinColors::inkToken;
        QTest::newRow("body medium") << vorlin::TextRole::BodyMedium << 14 << 400 << 0.0 << 1.429
                                     << VorlinColors::ink2Token;
        QTest::newRow("body small") << vorlin::TextRole::BodySmall << 13 << 400 << 0.0 << 1.385
                                    << VorlinColors::mutedToken;
        QTest::newRow("label small") << vorlin::TextRole::LabelSmall << 11 << 500 << 1.54 << 1.091
                                     << VorlinColors::mutedToken;
    }
    void textThemeValues() {
        QFETCH(vorlin::TextRole, role);
        QFETCH(int, size);
        QFETCH(int, weight);
        QFETCH(double, letterSpacing);
        QFETCH(double, height);
        QFETCH(VorlinColors::Token, color);
        const auto light = AppTheme::lightTheme().textTheme.style(role);
        const auto dark = AppTheme::darkTheme().textTheme.style(role);
        // Size, weight, spacing and line height are the same in both themes; only the colour is
        // taken from each palette.
        for (const auto& s : {light, dark}) {
            QCOMPARE(s.family, QStringLiteral("Geist"));
            QCOMPARE(s.size, size);
            QCOMPARE(s.weight, weight);
            QCOMPARE(s.letterSpacing, letterSpacing);
            QCOMPARE(s.height, height);
        }
        QCOMPARE(light.color, VorlinColors::light().color(color));
        QCOMPARE(dark.color, VorlinColors::dark().color(color));
        // The QFont built from the style must carry the same pixel size and weight as the style
        // itself.
        const QFont f = light.font();
        QCOMPARE(f.pixelSize(), size);
        QCOMPARE(int(f.weight()), weight);
        // For -0.18 the nearest 1/64 step is -12/64 = -0.1875, off by 0.0075, inside the allowed
        // 0.015625.
        QVERIFY(std::abs(f.letterSpacing() - letterSpacing) <= 1.0 / 64); // fonts keep 1/64 px
    }

    void themesDifferOnlyInPalette() {
        const auto light = AppTheme::lightTheme();
        const auto dark = AppTheme::darkTheme();
        QCOMPARE(light.input.radius, dark.input.radius);
        QCOMPARE(light.input.contentPadding, dark.input.contentPadding);
        // Fixed radii: 10 for cards and 7 for snack bars.
        QCOMPARE(light.card.radius, 10);
        QCOMPARE(dark.snackBar.radius, 7);
        QCOMPARE(light.navigationBar.height, dark.navigationBar.height);
        // Each theme's sheet uses its own palette, and no colour of the other.
        auto inPalette = [](const VorlinColors& p, const QString& hex) {
            for (int i = 0; i < VorlinColors::tokenCount; ++i)
                if (p.color(VorlinColors::Token(i)).name(QColor::HexArgb) == hex)
                    return true;
            return false;
        };
        for (auto t : {VorlinColors::surfaceToken, VorlinColors::raisedToken, VorlinColors::sunkenToken,
                       VorlinColors::lineToken, VorlinColors::lineStrongToken, VorlinColors::accentToken,
                       VorlinColors::dangerToken, VorlinColors::mutedToken}) {
            const char* name = VorlinColors::tokenName(t);
            const QString lightHex = VorlinColors::light().color(t).name(QColor::HexArgb);
            const QString darkHex = VorlinColors::dark().color(t).name(QColor::HexArgb);
            // Each sheet must contain its own palette's colour in HexArgb form, the form the
            // sheets are searched in.
            QVERIFY2(light.styleSheet.contains(lightHex), name);
            QVERIFY2(dark.styleSheet.contains(darkHex), name);
            // A colour present in both palettes may rightly appear in either sheet, so absence is
            // checked only for a colour the other palette lacks.
            if (!inPalette(VorlinColors::dark(), lightHex))
                QVERIFY2(!dark.styleSheet.contains(lightHex), name);
            if (!inPalette(VorlinColors::light(), darkHex))
                QVERIFY2(!light.styleSheet.contains(darkHex), name);
        }
    }

    void inputAndSnackBarStyles() {
        const auto t = AppTheme::darkTheme();
        const VorlinColors& p = VorlinColors::dark();
        QCOMPARE(t.input.border, p.line());
        QCOMPARE(t.input.focusedBorder, p.accent());
        QCOMPARE(t.input.focusedBorderWidth, 2);
        QCOMPARE(t.input.errorBorder, p.danger());
        QCOMPARE(t.input.disabledBorder, p.lineFaint());
        QCOMPARE(t.input.fill, p.sunken());
        QCOMPARE(t.input.floatingLabel.color, p.accentLight());
        QCOMPARE(t.input.floatingLabel.size, 12);
        QCOMPARE(t.input.hint.color, p.faint());
        QCOMPARE(t.input.error.color, p.danger());
        QCOMPARE(t.snackBar.background, p.sunken());
        QCOMPARE(t.snackBar.actionText, p.accentLight());
        QCOMPARE(t.snackBar.content.color, p.ink());
        QCOMPARE(t.snackBar.content.size, 14);
        QCOMPARE(t.switchTheme.trackOff, p.sunken());
        // Zero alpha: when on, the switch's outline is not visible.
        QCOMPARE(t.switchTheme.outlineOn.alpha(), 0);
    }

    void styleSheetParsesAndApplies_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void styleSheetParsesAndApplies() {
        QFETCH(bool, dark);
        const VorlinColors& p = paletteFor(dark);
        // Sets both the application's sheet and palette; later tests that read them apply their
        // own theme again.
        vorlin::applyTheme(*qApp, p);
        auto page = samplePage();
        // Any recorded warning or error mentioning parse, in any letter case, fails the test with
        // its text.
        for (const QString& m : std::as_const(g_messages))
            QVERIFY2(!m.contains(QLatin1String("parse"), Qt::CaseInsensitive), qPrintable(m));
        const QString sheet = qApp->styleSheet();
        for (QColor c : {p.accent(), p.onAccent(), p.sunken(), p.line(), p.lineStrong(), p.raised(),
                         p.surface(), p.danger(), p.accentTint(), p.muted()})
            QVERIFY2(sheet.contains(c.name(QColor::HexArgb)), qPrintable(c.name(QColor::HexArgb)));
        QCOMPARE(QApplication::palette().color(QPalette::Window), p.canvas());
        // tokens() read from a widget on the page gives back the palette just applied.
        QCOMPARE(vorlin::tokens(page.get()), p);

        // The sheet reaches the widgets: a plain button is painted on the accent.
        auto* button = page->findChild<QPushButton*>();
        QVERIFY(button);
        const QImage image = button->grab().toImage();
        // Two rows from the top at the horizontal centre, the pixel must be exactly the accent.
        QCOMPARE(image.pixelColor(image.width() / 2, 2), p.accent());
        auto* label = page->findChild<QLabel*>();
        QCOMPARE(label->palette().color(QPalette::WindowText), p.ink());
        // TitleLarge: 18 px at weight 600, the weight QFont names DemiBold.
        QCOMPARE(label->font().pixelSize(), 18);
        QCOMPARE(label->font().weight(), QFont::DemiBold);
    }

    // Held, the sheet stays off the application while themes are applied; at the last release, the last
    // theme's sheet is set.
    void heldStyleSheetFollowsTheLastTheme() {
        // An empty start makes each isEmpty check below prove the hold kept the sheet off.
        qApp->setStyleSheet(QString());
        vorlin::holdStyleSheet();
        vorlin::applyTheme(*qApp, VorlinColors::light());
        vorlin::applyTheme(*qApp, VorlinColors::dark());
        QVERIFY(qApp->styleSheet().isEmpty());
        // The palette is applied even while the sheet is held.
        QCOMPARE(QApplication::palette().color(QPalette::Window), VorlinColors::dark().canvas());
        // Holds nest: after a second hold one release leaves the sheet off, and the release
        // matching the first hold sets the dark sheet.
        vorlin::holdStyleSheet();
        vorlin::releaseStyleSheet();
        QVERIFY(qApp->styleSheet().isEmpty());
        vorlin::releaseStyleSheet();
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(VorlinColors::dark()));
        // A release with no hold outstanding; the following applyTheme still sets its sheet at
        // once.
        vorlin::releaseStyleSheet();
        vorlin::applyTheme(*qApp, VorlinColors::light());
        QCOMPARE(qApp->styleSheet(), AppTheme::styleSheet(VorlinColors::light()));
    }

    // Scroll bars are thin, with no arrow buttons, and a handle never shorter than its minimum.
    void scrollBarsAreThinWithoutArrows_data() { styleSheetParsesAndApplies_data(); }
    void scrollBarsAreThinWithoutArrows() {
        QFETCH(bool, dark);
        const VorlinColors& p = paletteFor(dark);
        vorlin::applyTheme(*qApp, p);
        QWidget page;
        page.setAutoFillBackground(true);
        page.resize(40, 300);
        auto* bar = new QScrollBar(Qt::Vertical, &page);
        // A range of 100000 with a page of 300 gives a proportional handle of about 300 × 300 /
        // 100300 ≈ 0.9 px, so the 36 px minimum decides its length.
        bar->setRange(0, 100000);
        bar->setPageStep(300);
        // Away from the pointer, which the offscreen platform puts at the window's corner.
        bar->setValue(50000);
        bar->setGeometry(0, 0, bar->sizeHint().width(), 300);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // The width comes from sizeHint, so 10 is the width the sheet gives a vertical bar.
        QCOMPARE(bar->width(), 10);
        // Filled in by hand from the bar so the style can be asked for each sub-control's
        // rectangle.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = Qt::Vertical;
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.pageStep = bar->pageStep();
        option.sliderPosition = bar->value();
        QStyle* style = bar->style();
        // Empty add-line and sub-line rectangles mean no arrow buttons, leaving all 300 px as
        // track.
        QVERIFY(
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, bar).isEmpty());
        QVERIFY(
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, bar).isEmpty());
        const QRect handle =
            style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        QCOMPARE(handle.size(), QSize(10, 36));
        // With no arrows the handle travels 300 − 36 = 264 px, and value 50000 of 100000 puts its
        // top at 132.
        QCOMPARE(handle.top(), (300 - 36) * 50000 / 100000);
        const QImage image = page.grab().toImage();
        const QColor shown = image.pixelColor(5, handle.center().y());
        // Expected colour: lineStrong put over the canvas with theme::over; each channel may be
        // one off for rounding.
        const QColor handleColor = vorlin::theme::over(p.lineStrong(), p.canvas());
        QVERIFY2(std::abs(shown.red() - handleColor.red()) <= 1 &&
                     std::abs(shown.green() - handleColor.green()) <= 1 &&
                     std::abs(shown.blue() - handleColor.blue()) <= 1,
                 qPrintable(shown.name()));
        // Row 20 lies above the handle, where the track shows the page's canvas.
        QCOMPARE(image.pixelColor(5, 20), p.canvas());
        // Column 0 at the handle's height is canvas too, so the drawn handle sits inside its 10 px
        // rectangle.
        QCOMPARE(image.pixelColor(0, handle.center().y()), p.canvas());
    }

    // A confirmation's coloured button keeps the filled buttons' shape and shows the theme's focus ring
    // under keyboard focus, with nothing drawn inside it.
    void colouredConfirmShowsTheFocusRing_data() { styleSheetParsesAndApplies_data(); }
    void colouredConfirmShowsTheFocusRing() {
        QFETCH(bool, dark);
        const VorlinColors& p = paletteFor(dark);
        vorlin::applyTheme(*qApp, p);
        QWidget window;
        window.resize(600, 400);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Run detached because the dialog's task returns only once the dialog is answered; the
        // test drives it through its widgets meanwhile.
        kit::async::runDetached(
            [&window, fill = p.danger()]() -> QCoro::Task<void> {
                co_await kit::ui::confirmDialog(&window, "Delete?", "It goes for good.", "Cancel", "Delete",
                                                fill);
            },
            "confirm");
        QPushButton* confirm = nullptr;
        // Polled until the confirm button, found by object name, exists and is shown.
        QTRY_VERIFY((confirm = window.findChild<QPushButton*>("confirmDialogConfirm")) &&
                    confirm->isVisible());
        QCOMPARE(confirm->height(), 44);
        // Grabbed before and after tab focus at the same size, so the two images can be compared
        // pixel by pixel.
        const QImage plain = confirm->grab().toImage();
        confirm->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(confirm->hasFocus());
        const QImage focused = confirm->grab().toImage();
        QCOMPARE(focused.size(), plain.size());
        const int middle = focused.height() / 2;
        // Column 1 at mid-height is the fill without focus and something else with it: the ring
        // covers the button's outer edge.
        QCOMPARE(plain.pixelColor(1, middle).rgb(), p.danger().rgb());
        QVERIFY(focused.pixelColor(1, middle).rgb() != p.danger().rgb());
        // Inside the ring, up to the label and away from the rounded corners, only the fill.
        const int corner = 10;
        // Columns 3 to 9 over rows 10 to height − 11, and below rows 3 to 9 over columns 10 to
        // width − 11, must be exactly the fill colour.
        for (int x = 3; x < corner; ++x)
            for (int y = corner; y < focused.height() - corner; ++y)
                QVERIFY2(focused.pixelColor(x, y).rgb() == p.danger().rgb(),
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
        for (int y = 3; y < corner; ++y)
            for (int x = corner; x < focused.width() - corner; ++x)
                QVERIFY2(focused.pixelColor(x, y).rgb() == p.danger().rgb(),
                         qPrintable(QString("%1,%2").arg(x).arg(y)));
        // Escape dismisses the dialog; the test waits until its button is gone before the window,
        // which the dialog was given as parent, is destroyed.
        QTest::keyClick(confirm, Qt::Key_Escape);
        QTRY_VERIFY(!window.findChild<QPushButton*>("confirmDialogConfirm"));
    }

    void editorialFollowsPalette() {
        vorlin::applyTheme(*qApp, VorlinColors::light());
        QWidget page;
        auto* scoped = new QWidget(&page);
        auto style = AppTheme::editorial(&page);
        QCOMPARE(style.family, QStringLiteral("Newsreader"));
        QCOMPARE(style.size, 32);
        QCOMPARE(style.weight, 400);
        QVERIFY(style.italic);
        QCOMPARE(style.letterSpacing, -0.64);
        QCOMPARE(style.height, 1.05);
        QCOMPARE(style.color, VorlinColors::light().ink());
        // With the scope set on the child, the child resolves dark ink while the application is
        // still light.
        vorlin::setThemeScope(scoped, std::nullopt);
        QCOMPARE(AppTheme::editorial(scoped).color, VorlinColors::dark().ink());
        vorlin::applyTheme(*qApp, VorlinColors::dark());
        // The page has no scope of its own and follows the application palette, now dark.
        QCOMPARE(AppTheme::editorial(&page).color, VorlinColors::dark().ink());
    }

    void embeddedFonts_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("family");
        QTest::addColumn<bool>("italic");
        QTest::newRow("sans") << "Geist-Regular.ttf"
                              << "Geist" << false;
        QTest::newRow("mono") << "GeistMono-Regular.ttf"
                              << "GeistMono" << false;
        QTest::newRow("serif, WOFF") << "newsreader-latin-400-italic.woff"
                                     << "Newsreader" << true;
    }
    void embeddedFonts() {
        QFETCH(QString, file);
        QFETCH(QString, family);
        QFETCH(bool, italic);
        // Skipped when the asset file is absent, so a build without installed fonts does not fail
        // here.
        if (!QFile::exists(QStringLiteral(VORLIN_ASSETS_DIR "/fonts/") + file))
            QSKIP("font assets not installed");
        vorlin::fonts::load();
        QVERIFY(vorlin::fonts::isEmbedded(family));
        const QFontInfo info(vorlin::fonts::font(family, 14, 400, 0, italic));
        // Spaces are removed before comparing, so a reported "Geist Mono" matches the data's
        // GeistMono.
        QVERIFY2(info.family().remove(QLatin1Char(' ')) == family, qPrintable(info.family()));
        QCOMPARE(info.italic(), italic);
        QFont medium = vorlin::fonts::font(family, 14, 500, 0, italic);
        // Only the sans family is required to resolve weight 500 to a face named Medium.
        if (family == QLatin1String("Geist"))
            QCOMPARE(QFontInfo(medium).styleName(), QStringLiteral("Medium"));
    }

    // The screens' families come from a folder of the cache that joined fontconfig's fonts, not from
    // files registered one by one; the PDF's Noto Sans is not among them.
    void screenFontsComeFromTheirFolder() {
        if (!QFile::exists(QStringLiteral(VORLIN_ASSETS_DIR "/fonts/Geist-Regular.ttf")))
            QSKIP("font assets not installed");
        vorlin::fonts::load();
        QStringList folderFiles;
        // Fonts in fontconfig's application set of the current configuration, each read for its
        // file path; with a null set the loop does nothing.
        FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
        for (int i = 0; set && i < set->nfont; ++i) {
            FcChar8* file = nullptr;
            if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch)
                folderFiles << QFile::decodeName(reinterpret_cast<const char*>(file));
        }
        // Each of the three files must be listed from under this cache folder.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                              QStringLiteral("/vorlin/fonts/");
        for (const char* name :
             {"Geist-Regular.ttf", "GeistMono-Medium.ttf", "newsreader-latin-400-italic.woff"})
            QVERIFY2(std::any_of(folderFiles.begin(), folderFiles.end(),
                                 [&](const QString& f) { return f.startsWith(cache) && f.endsWith(name); }),
                     name);
        // Id 0 is the first id QFontDatabase::addApplicationFont hands out, so an empty list there
        // means no file was registered that way.
        QVERIFY(QFontDatabase::applicationFontFamilies(0).isEmpty());
        QVERIFY(vorlin::fonts::isEmbedded(QStringLiteral("Geist")));
    }

    void macFamiliesHaveStandIns() {
        vorlin::fonts::load();
        QFont menlo(QStringLiteral("Menlo"));
        menlo.setPixelSize(13);
        // Menlo at 13 px must resolve to a fixed-pitch font, and SF Pro must have substitutes.
        QVERIFY(QFontInfo(menlo).fixedPitch());
        QVERIFY(!QFont::substitutes(QStringLiteral("SF Pro")).isEmpty());
    }

    void animatorReachesTarget() {
        std::vector<VorlinColors> applied;
        // The callback records, in order, each palette the animator applies.
        vorlin::ThemeAnimator animator([&](const VorlinColors& p) { applied.push_back(p); });
        animator.animateTo(VorlinColors::light());
        QCOMPARE(applied.size(), size_t(1)); // the first palette is shown at once
        QVERIFY(!animator.isRunning());

        QSignalSpy finished(&animator, &vorlin::ThemeAnimator::finished);
        QElapsedTimer clock;
        clock.start();
        animator.animateTo(VorlinColors::dark());
        QVERIFY(animator.isRunning());
        // Up to 2 s for the finished signal; the run must have lasted at least durationMs less 20
        // ms of timer slack.
        QVERIFY(finished.wait(2000));
        QVERIFY(clock.elapsed() >= vorlin::ThemeAnimator::durationMs - 20);
        QCOMPARE(applied.back(), VorlinColors::dark());
        QCOMPARE(*animator.current(), VorlinColors::dark());
        // The count includes the light palette shown by the first call.
        QVERIFY(applied.size() >= 3);
        // Frames, not a flood: a handful of steps for 200 ms, each moving the canvas towards dark.
        QVERIFY(applied.size() < 40);
        bool intermediate = false;
        for (size_t i = 1; i < applied.size(); ++i) {
            const VorlinColors& p = applied[i];
            if (p != VorlinColors::light() && p != VorlinColors::dark())
                intermediate = true;
            // No frame's canvas red may rise above the frame before it, so the canvas never steps
            // back towards light.
            QVERIFY(p.canvas().red() <= applied[i - 1].canvas().red());
        }
        QVERIFY(intermediate);

        // The same target again changes nothing.
        const size_t count = applied.size();
        animator.animateTo(VorlinColors::dark());
        QVERIFY(!animator.isRunning());
        QCOMPARE(applied.size(), count);
    }

    void animatorRetargetsFromBlend() {
        std::vector<VorlinColors> applied;
        vorlin::ThemeAnimator animator([&](const VorlinColors& p) { applied.push_back(p); });
        // Starts from light set directly, so the animateTo below runs a transition.
        animator.jumpTo(VorlinColors::light());
        animator.animateTo(VorlinColors::dark());
        // Waits for a frame past light, then keeps it as the point where the run is turned.
        QTRY_VERIFY_WITH_TIMEOUT(applied.size() >= 2 && applied.back() != VorlinColors::light(), 2000);
        const VorlinColors shown = applied.back();
        // If the run already reached dark, there is no blend left to turn from.
        if (shown == VorlinColors::dark())
            QSKIP("animation ended before it could be turned");
        QSignalSpy finished(&animator, &vorlin::ThemeAnimator::finished);
        // Turned back to light while the run is partway.
        animator.animateTo(VorlinColors::light());
        QVERIFY(finished.wait(2000));
        QCOMPARE(applied.back(), VorlinColors::light());
        // No jump back to dark on the way.
        for (size_t i = 0; i < applied.size(); ++i)
            QVERIFY(applied[i] != VorlinColors::dark());
    }

    void animatorAppliesToApplication() {
        vorlin::applyTheme(*qApp, VorlinColors::light());
        // Built without a callback; the checks below show it then applies each frame to the
        // application.
        vorlin::ThemeAnimator animator;
        animator.jumpTo(VorlinColors::light());
        QSignalSpy finished(&animator, &vorlin::ThemeAnimator::finished);
        animator.animateTo(VorlinColors::dark());
        QVERIFY(finished.wait(2000));
        // Once the run ends, the application's tokens, palette and sheet all come from the dark
        // palette.
        QCOMPARE(vorlin::tokens(), VorlinColors::dark());
        QCOMPARE(QApplication::palette().color(QPalette::Window), VorlinColors::dark().canvas());
        QVERIFY(qApp->styleSheet().contains(VorlinColors::dark().accent().name(QColor::HexArgb)));
    }
};

QTEST_MAIN(TestAppTheme)

#include "test_app_theme.moc"
