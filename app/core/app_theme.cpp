/*
 * Turns a VorlinColors palette into the application's theme and applies it. AppTheme builds text
 * styles, a colour scheme, a QPalette, the style sheet and the per-widget theme records of
 * ThemeData. applyTheme installs tokens, palette and sheet on the QApplication and styles the
 * kit's snack bars, dialogs and focus rings; its first call also saves the platform palette, loads
 * fonts, installs VorlinStyle and sets class fonts. The sheet goes through a shared SheetState:
 * while any holdStyleSheet is unreleased, a new palette is only recorded, and the last release
 * installs it. setVariant, setInputError and setTextRole set the properties the sheet matches and
 * re-polish the widget.
 */
#include "core/app_theme.h"

#include "core/fonts.h"
#include "core/theme_helpers.h"
#include "core/vorlin_style.h"

#include <ui/dialog.h>
#include <ui/keyboard.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <optional>
#include <utility>

namespace vorlin {

namespace theme {

// `top` painted over `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    // Source-over compositing with straight alpha. The result alpha is ta + ba(1 − ta), and each
    // channel is the alpha-weighted mix divided by it. Example: white at 0.08 over opaque black
    // gives alpha 1 and channels 0.08.
    const qreal ta = top.alphaF();
    const qreal ba = bottom.alphaF();
    const qreal a = ta + ba * (1 - ta);
    // When both colours are fully transparent, the result is transparent black, and the division
    // by zero alpha is avoided.
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    auto channel = [&](qreal t, qreal b) { return (t * ta + b * ba * (1 - ta)) / a; };
    QColor result;
    result.setRgbF(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
                   channel(top.blueF(), bottom.blueF()), a);
    return result;
}

const char* roleName(TextRole role) {
    switch (role) {
    case TextRole::DisplayLarge:
        return "displayLarge";
    case TextRole::DisplayMedium:
        return "displayMedium";
    case TextRole::DisplaySmall:
        return "displaySmall";
    case TextRole::HeadlineLarge:
        return "headlineLarge";
    case TextRole::HeadlineMedium:
        return "headlineMedium";
    case TextRole::HeadlineSmall:
        return "headlineSmall";
    case TextRole::TitleLarge:
        return "titleLarge";
    case TextRole::TitleMedium:
        return "titleMedium";
    case TextRole::TitleSmall:
        return "titleSmall";
    case TextRole::BodyLarge:
        return "bodyLarge";
    case TextRole::BodyMedium:
        return "bodyMedium";
    case TextRole::BodySmall:
        return "bodySmall";
    case TextRole::LabelLarge:
        return "labelLarge";
    case TextRole::LabelMedium:
        return "labelMedium";
    case TextRole::LabelSmall:
        return "labelSmall";
    }
    // Reached only for a value outside the listed enumerators; each listed role returns inside the
    // switch.
    return "bodyMedium";
}

} // namespace theme

namespace {

using theme::over;
using theme::roleName;

// Every style built here uses the sans family and is upright. Of the styles in this file, only
// editorial is italic.
TextStyle style(int size, int weight, qreal letterSpacing, qreal height, const QColor& color) {
    return TextStyle{fonts::sans(), size, weight, letterSpacing, height, false, color};
}

// holds counts holdStyleSheet calls not yet released. palette is the last palette given to
// applyTheme and stays empty until the first call.
struct SheetState {
    int holds = 0;
    std::optional<VorlinColors> palette;
    // The window's own palette is applied again once it stands: its sheet is made once.
    std::optional<std::pair<VorlinColors, QString>> made;
};

// A function-local static, created on first use and shared by every function in this file that
// touches the sheet.
SheetState& sheetState() {
    static SheetState state;
    return state;
}

// Does nothing while a hold is open or before any palette is known. The sheet text is rebuilt only
// when the wanted palette differs from the cached one. setStyleSheet is called only when the text
// differs, because setting a sheet re-styles every widget.
void setStyleSheetOf(QApplication& app) {
    SheetState& state = sheetState();
    if (state.holds > 0 || !state.palette)
        return;
    if (!state.made || state.made->first != *state.palette)
        state.made.emplace(*state.palette, AppTheme::styleSheet(*state.palette));
    if (app.styleSheet() != state.made->second)
        app.setStyleSheet(state.made->second);
}

// Holds the palette Qt had before the first applyTheme replaced it. It is empty until then.
std::optional<QPalette>& savedPlatformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

// The default font is bodyMedium. Inputs get bodyLarge, buttons, tool buttons and tab bars get
// labelLarge, text browsers and menus get bodyMedium, and tooltips get labelMedium. The font parts
// of textTheme do not depend on the palette, so setting them on the first applyTheme covers every
// palette.
void applyClassFonts(const TextTheme& text) {
    QApplication::setFont(text.bodyMedium.font());
    const QFont input = text.bodyLarge.font();
    for (const char* cls : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox", "QComboBox"})
        QApplication::setFont(input, cls);
    const QFont label = text.labelLarge.font();
    for (const char* cls : {"QPushButton", "QToolButton", "QTabBar"})
        QApplication::setFont(label, cls);
    QApplication::setFont(text.bodyMedium.font(), "QTextBrowser");
    QApplication::setFont(text.bodyMedium.font(), "QMenu");
    QToolTip::setFont(text.labelMedium.font());
}

} // namespace

// Only family, size, weight, spacing and italic reach the QFont; colour and line height do not.
QFont TextStyle::font() const {
    return fonts::font(family, size, weight, letterSpacing, italic);
}

const TextStyle& TextTheme::style(TextRole role) const {
    switch (role) {
    case TextRole::DisplayLarge:
        return displayLarge;
    case TextRole::DisplayMedium:
        return displayMedium;
    case TextRole::DisplaySmall:
        return displaySmall;
    case TextRole::HeadlineLarge:
        return headlineLarge;
    case TextRole::HeadlineMedium:
        return headlineMedium;
    case TextRole::HeadlineSmall:
        return headlineSmall;
    case TextRole::TitleLarge:
        return titleLarge;
    case TextRole::TitleMedium:
        return titleMedium;
    case TextRole::TitleSmall:
        return titleSmall;
    case TextRole::BodyLarge:
        return bodyLarge;
    case TextRole::BodyMedium:
        return bodyMedium;
    case TextRole::BodySmall:
        return bodySmall;
    case TextRole::LabelLarge:
        return labelLarge;
    case TextRole::LabelMedium:
        return labelMedium;
    case TextRole::LabelSmall:
        return labelSmall;
    }
    // Reached only for a value outside the listed enumerators.
    return bodyMedium;
}

// Lightness runs from 0 to 255. A canvas below 128 counts as dark, and 128 or above as light.
Brightness brightnessOf(const VorlinColors& palette) {
    return palette.canvas().lightness() < 128 ? Brightness::Dark : Brightness::Light;
}

ThemeData AppTheme::lightTheme() {
    return build(Brightness::Light, VorlinColors::light());
}

ThemeData AppTheme::darkTheme() {
    return build(Brightness::Dark, VorlinColors::dark());
}

// A serif italic at 32px with tight spacing, coloured with the ink of tokens(context).
TextStyle AppTheme::editorial(const QWidget* context) {
    return TextStyle{fonts::serif(), 32, 400, -0.64, 1.05, true, tokens(context).ink()};
}

// Maps palette roles onto the scheme's slots. The tertiary container reuses the tertiary pair, the
// inverse surface swaps ink and surface, and shadow and scrim are opaque black.
ColorScheme AppTheme::colorScheme(Brightness brightness, const VorlinColors& p) {
    ColorScheme s;
    s.brightness = brightness;
    s.primary = p.accent();
    s.onPrimary = p.onAccent();
    s.secondary = p.accentLight();
    s.onSecondary = p.onAccent();
    s.tertiary = p.info();
    s.onTertiary = p.onAccent();
    s.tertiaryContainer = s.tertiary;
    s.onTertiaryContainer = s.onTertiary;
    s.error = p.danger();
    s.onError = p.onAccent();
    s.primaryContainer = p.accentTint();
    s.onPrimaryContainer = p.accentLight();
    s.secondaryContainer = p.accentTint();
    s.onSecondaryContainer = p.ink();
    s.errorContainer = p.dangerBg();
    s.onErrorContainer = p.danger();
    s.surface = p.surface();
    s.onSurface = p.ink();
    s.surfaceDim = p.canvas();
    s.surfaceBright = p.raised();
    s.surfaceContainerLowest = p.canvas();
    s.surfaceContainerLow = p.surface();
    s.surfaceContainer = p.surface();
    s.surfaceContainerHigh = p.raised();
    s.surfaceContainerHighest = p.sunken();
    s.onSurfaceVariant = p.ink3();
    s.outline = p.lineStrong();
    s.outlineVariant = p.line();
    s.shadow = QColor(0, 0, 0);
    s.scrim = QColor(0, 0, 0);
    s.inverseSurface = p.ink();
    s.onInverseSurface = p.surface();
    s.inversePrimary = p.accentDeep();
    return s;
}

// Sizes are in px and weights are CSS numbers. Letter spacing is in px, as fontCss writes it.
// Displays, headlines, titles, bodyLarge and labelLarge use ink; bodyMedium and labelMedium use
// ink2; bodySmall and labelSmall use muted. Worked number: displayLarge's -1.96 is 3.5% of 56.
TextTheme AppTheme::textTheme(const VorlinColors& p) {
    TextTheme t;
    t.displayLarge = style(56, 500, -1.96, 1.0, p.ink());
    t.displayMedium = style(40, 500, -1.2, 1.1, p.ink());
    t.displaySmall = style(28, 500, -0.56, 1.143, p.ink());
    t.headlineLarge = style(22, 500, -0.33, 1.273, p.ink());
    t.headlineMedium = style(18, 500, -0.18, 1.333, p.ink());
    t.headlineSmall = style(15, 500, -0.075, 1.333, p.ink());
    t.titleLarge = style(18, 600, -0.18, 1.333, p.ink());
    t.titleMedium = style(15, 600, 0, 1.4, p.ink());
    t.titleSmall = style(13, 600, 0, 1.385, p.ink());
    t.bodyLarge = style(16, 400, 0, 1.5, p.ink());
    t.bodyMedium = style(14, 400, 0, 1.429, p.ink2());
    t.bodySmall = style(13, 400, 0, 1.385, p.muted());
    t.labelLarge = style(13, 500, 0, 1.231, p.ink());
    t.labelMedium = style(12, 500, 0.12, 1.167, p.ink2());
    t.labelSmall = style(11, 500, 1.54, 1.091, p.muted());
    return t;
}

// Label and hint reuse bodyMedium's font and the floating label uses labelMedium's. Helper and
// error text use bodySmall. Each gets its own colour.
InputDecorationTheme AppTheme::inputTheme(const VorlinColors& p, const TextTheme& text) {
    InputDecorationTheme i;
    i.border = p.line();
    i.focusedBorder = p.accent();
    i.errorBorder = p.danger();
    i.disabledBorder = p.lineFaint();
    i.fill = p.sunken();
    i.label = text.bodyMedium;
    i.label.color = p.muted();
    i.floatingLabel = text.labelMedium;
    i.floatingLabel.color = p.accentLight();
    i.hint = text.bodyMedium;
    i.hint.color = p.faint();
    i.helper = text.bodySmall;
    i.helper.color = p.muted();
    i.error = text.bodySmall;
    i.error.color = p.danger();
    i.iconColor = p.muted();
    return i;
}

// The content takes bodyMedium's font but is recoloured from ink2 to ink.
SnackBarTheme AppTheme::snackBarTheme(const VorlinColors& p) {
    SnackBarTheme s;
    s.background = p.sunken();
    s.border = p.line();
    s.actionText = p.accentLight();
    s.content = textTheme(p).bodyMedium;
    s.content.color = p.ink();
    return s;
}

// The three colour groups get the same colours except Disabled. There, text uses the disabled
// tone, the highlight turns sunken and highlighted text turns disabled.
QPalette AppTheme::palette(const VorlinColors& p) {
    QPalette pal;
    const QColor ink = p.ink();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? p.disabled() : ink;
        pal.setColor(group, QPalette::Window, p.canvas());
        pal.setColor(group, QPalette::WindowText, text);
        pal.setColor(group, QPalette::Base, p.surface());
        pal.setColor(group, QPalette::AlternateBase, p.raised());
        pal.setColor(group, QPalette::Text, text);
        pal.setColor(group, QPalette::PlaceholderText, p.faint());
        pal.setColor(group, QPalette::Button, p.sunken());
        pal.setColor(group, QPalette::ButtonText, text);
        pal.setColor(group, QPalette::BrightText, p.onAccent());
        pal.setColor(group, QPalette::Highlight, disabled ? p.sunken() : p.accent());
        pal.setColor(group, QPalette::HighlightedText, disabled ? p.disabled() : p.onAccent());
        pal.setColor(group, QPalette::Link, p.accent());
        pal.setColor(group, QPalette::LinkVisited, p.accentDeep());
        pal.setColor(group, QPalette::ToolTipBase, p.sunken());
        pal.setColor(group, QPalette::ToolTipText, ink);
        // Bevel colours for the base style, opaque over the canvas.
        pal.setColor(group, QPalette::Light, p.raised());
        pal.setColor(group, QPalette::Midlight, p.sunken());
        pal.setColor(group, QPalette::Mid, over(p.line(), p.canvas()));
        pal.setColor(group, QPalette::Dark, over(p.lineStrong(), p.canvas()));
        pal.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return pal;
}

// Assembles every ThemeData part from one palette. The style sheet is built afresh here, not
// through the SheetState cache.
ThemeData AppTheme::build(Brightness brightness, const VorlinColors& p) {
    ThemeData t;
    t.brightness = brightness;
    t.tokens = p;
    t.fontFamily = fonts::sans();
    t.colorScheme = colorScheme(brightness, p);
    t.textTheme = textTheme(p);
    const TextTheme& text = t.textTheme;

    t.scaffoldBackground = p.canvas();
    t.canvasColor = p.surface();
    t.dividerColor = p.line();

    t.appBar.background = p.surface();
    t.appBar.foreground = p.ink();
    t.appBar.iconColor = p.ink2();
    t.appBar.actionsIconColor = p.ink3();
    t.appBar.title = text.titleLarge;

    t.card.background = p.surface();
    t.card.border = p.line();

    t.chip.background = p.sunken();
    t.chip.selectedBackground = p.accentTint();
    t.chip.border = p.line();
    t.chip.label = text.labelMedium;

    t.input = inputTheme(p, text);

    t.navigationBar.background = p.surface();
    t.navigationBar.indicator = p.accentTint();
    t.navigationBar.selectedIcon = p.accent();
    t.navigationBar.unselectedIcon = p.muted();
    t.navigationBar.label = text.labelSmall;

    t.navigationRail.background = p.surface();
    t.navigationRail.indicator = p.accentTint();
    t.navigationRail.selectedIcon = p.accent();
    t.navigationRail.unselectedIcon = p.muted();
    t.navigationRail.selectedLabel = text.labelMedium;
    t.navigationRail.selectedLabel.color = p.ink();
    t.navigationRail.unselectedLabel = text.labelMedium;
    t.navigationRail.unselectedLabel.color = p.muted();

    t.floatingActionButton.background = p.accent();
    t.floatingActionButton.foreground = p.onAccent();

    t.dialog.background = p.raised();
    t.dialog.border = p.line();
    t.dialog.title = text.titleLarge;
    t.dialog.content = text.bodyMedium;

    t.bottomSheet.background = p.raised();
    t.bottomSheet.border = p.line();

    t.snackBar = snackBarTheme(p);

    t.listTile.iconColor = p.ink3();
    t.listTile.textColor = p.ink();
    t.listTile.hover = p.hover();
    t.listTile.pressed = p.pressed();
    t.listTile.selected = p.accentTint();
    t.listTile.title = text.bodyLarge;
    t.listTile.subtitle = text.bodySmall;
    t.listTile.subtitle.color = p.muted();

    t.switchTheme.thumbOn = p.onAccent();
    t.switchTheme.thumbOff = p.ink3();
    t.switchTheme.trackOn = p.accent();
    t.switchTheme.trackOff = p.sunken();
    t.switchTheme.outlineOn = QColor(0, 0, 0, 0);
    t.switchTheme.outlineOff = p.lineStrong();

    t.tabBar.indicator = p.accent();
    t.tabBar.divider = p.line();
    t.tabBar.selectedLabel = p.ink();
    t.tabBar.unselectedLabel = p.muted();
    t.tabBar.label = text.labelLarge;

    t.progress.color = p.accent();
    t.progress.track = p.sunken();

    t.tooltip.background = p.sunken();
    t.tooltip.border = p.line();
    t.tooltip.text = text.labelMedium;
    t.tooltip.text.color = p.ink();

    t.palette = palette(p);
    t.styleSheet = styleSheet(p);
    return t;
}

// Returns the palette Qt had before applyTheme first ran, or the current application palette if
// applyTheme has not run yet.
QPalette platformPalette() {
    return savedPlatformPalette().value_or(QGuiApplication::palette());
}

void applyTheme(QApplication& app, const VorlinColors& palette) {
    // One-time setup on the first call. The platform palette is saved before
    // QApplication::setPalette below overwrites it, and fonts::load runs before any class font is
    // set.
    static bool first = true;
    if (first) {
        first = false;
        savedPlatformPalette() = QGuiApplication::palette();
        fonts::load();
        QApplication::setStyle(new VorlinStyle);
        applyClassFonts(AppTheme::textTheme(palette));
    }
    setApplicationTokens(&palette);
    const QPalette pal = AppTheme::palette(palette);
    QApplication::setPalette(pal);
    // Tooltips keep a palette of their own, so they are given the same one.
    QToolTip::setPalette(pal);
    // The palette is recorded even while a hold is open, so the palette applied last during a hold
    // is the one releaseStyleSheet installs.
    sheetState().palette = palette;
    setStyleSheetOf(app);

    const SnackBarTheme snack = AppTheme::snackBarTheme(palette);
    kit::ui::setSnackBarStyle({.background = snack.background,
                               .text = snack.content.color,
                               .border = snack.border,
                               .actionText = snack.actionText,
                               .errorBackground = palette.danger(),
                               .errorText = palette.onAccent(),
                               .cornerRadius = snack.radius,
                               .floating = snack.floating});
    // Dialogs get a translucent black barrier and the raised surface with a 10px corner.
    kit::ui::setDialogStyle({.barrier = QColor(0, 0, 0, 138),
                             .background = palette.raised(),
                             .border = palette.line(),
                             .cornerRadius = 10});
    kit::ui::setFocusRingColor(palette.ring());
    kit::ui::installKeyboardRule(&app);
}

void holdStyleSheet() {
    ++sheetState().holds;
}

// Holds nest, and only the release that brings the count to zero installs the pending sheet. A
// release with no open hold is ignored, so the count never goes negative.
void releaseStyleSheet() {
    SheetState& state = sheetState();
    if (state.holds == 0 || --state.holds > 0)
        return;
    // Nothing is styled when the running application is not a QApplication.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        setStyleSheetOf(*app);
}

// Listed surface variants get WA_StyledBackground so the sheet's background colour paints on plain
// widgets and frames. listRow also gets WA_Hover so its :hover rules fire. Switching later to
// another variant leaves these attributes set. Unpolish then polish makes the style read the new
// property again, which Qt does not do on its own when a dynamic property changes. A null widget
// is ignored.
void setVariant(QWidget* widget, const char* name) {
    if (!widget)
        return;
    widget->setProperty(variant::property, QString::fromLatin1(name));
    if (qstrcmp(name, variant::listRow) == 0)
        widget->setAttribute(Qt::WA_Hover);
    if (qstrcmp(name, variant::card) == 0 || qstrcmp(name, variant::dialog) == 0 ||
        qstrcmp(name, variant::sheet) == 0 || qstrcmp(name, variant::snackBar) == 0 ||
        qstrcmp(name, variant::appBar) == 0 || qstrcmp(name, variant::navigation) == 0 ||
        qstrcmp(name, variant::divider) == 0 || qstrcmp(name, variant::listRow) == 0)
        widget->setAttribute(Qt::WA_StyledBackground);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void setInputError(QWidget* input, bool error) {
    // Returns early when the value is unchanged, so repeated calls do not re-polish. A property
    // that was never set reads as false, so passing false for a fresh input does nothing.
    if (!input || input->property("error").toBool() == error)
        return;
    input->setProperty("error", error);
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

void setTextRole(QWidget* widget, TextRole role) {
    if (!widget)
        return;
    widget->setProperty("textRole", QString::fromLatin1(roleName(role)));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    // The role can change the font size, so the size hint is invalidated as well as the paint.
    widget->updateGeometry();
    widget->update();
}

} // namespace vorlin
