#include "core/app_theme.h"

#include "core/fonts.h"
#include "core/icons.h"
#include "core/vorlin_style.h"

#include <ui/dialog.h>
#include <ui/snack_bar.h>

#include <QApplication>
#include <QStyle>
#include <QToolTip>
#include <QWidget>

#include <optional>
#include <utility>

namespace vorlin {

namespace {

QColor withAlpha(const QColor& color, qreal opacity) {
    QColor c = color;
    c.setAlphaF(opacity);
    return c;
}

// `top` painted over `bottom`.
QColor over(const QColor& top, const QColor& bottom) {
    const qreal ta = top.alphaF();
    const qreal ba = bottom.alphaF();
    const qreal a = ta + ba * (1 - ta);
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    auto channel = [&](qreal t, qreal b) { return (t * ta + b * ba * (1 - ta)) / a; };
    QColor result;
    result.setRgbF(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
                   channel(top.blueF(), bottom.blueF()), a);
    return result;
}

QString css(const QColor& color) {
    return color.name(QColor::HexArgb);
}

TextStyle style(int size, int weight, qreal letterSpacing, qreal height, const QColor& color) {
    return TextStyle{fonts::sans(), size, weight, letterSpacing, height, false, color};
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
    return "bodyMedium";
}

constexpr TextRole allRoles[] = {
    TextRole::DisplayLarge,   TextRole::DisplayMedium, TextRole::DisplaySmall, TextRole::HeadlineLarge,
    TextRole::HeadlineMedium, TextRole::HeadlineSmall, TextRole::TitleLarge,   TextRole::TitleMedium,
    TextRole::TitleSmall,     TextRole::BodyLarge,     TextRole::BodyMedium,   TextRole::BodySmall,
    TextRole::LabelLarge,     TextRole::LabelMedium,   TextRole::LabelSmall,
};

QString fontCss(const TextStyle& s) {
    QString out = QStringLiteral("font-family: \"%1\"; font-size: %2px; font-weight: %3;")
                      .arg(s.family)
                      .arg(s.size)
                      .arg(s.weight);
    if (s.letterSpacing != 0)
        out += QStringLiteral(" letter-spacing: %1px;").arg(s.letterSpacing);
    if (s.italic)
        out += QStringLiteral(" font-style: italic;");
    return out;
}

std::optional<QPalette>& savedPlatformPalette() {
    static std::optional<QPalette> palette;
    return palette;
}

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
    return bodyMedium;
}

Brightness brightnessOf(const VorlinColors& palette) {
    return palette.canvas().lightness() < 128 ? Brightness::Dark : Brightness::Light;
}

ThemeData AppTheme::lightTheme() {
    return build(Brightness::Light, VorlinColors::light());
}

ThemeData AppTheme::darkTheme() {
    return build(Brightness::Dark, VorlinColors::dark());
}

TextStyle AppTheme::editorial(const QWidget* context) {
    return TextStyle{fonts::serif(), 32, 400, -0.64, 1.05, true, tokens(context).ink()};
}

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

SnackBarTheme AppTheme::snackBarTheme(const VorlinColors& p) {
    SnackBarTheme s;
    s.background = p.sunken();
    s.border = p.line();
    s.actionText = p.accentLight();
    s.content = textTheme(p).bodyMedium;
    s.content.color = p.ink();
    return s;
}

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

QString AppTheme::styleSheet(const VorlinColors& p) {
    const TextTheme text = textTheme(p);
    const QString ink = css(p.ink());
    const QString accent = css(p.accent());
    const QString onAccent = css(p.onAccent());
    const QString line = css(p.line());
    const QString sunken = css(p.sunken());
    const QString disabledFg = css(withAlpha(p.ink(), 0.38));
    const QString disabledBg = css(withAlpha(p.ink(), 0.12));

    QString s;
    s.reserve(12000);
    auto rule = [&s](const QString& selector, const QString& body) {
        s += selector;
        s += QStringLiteral(" { ");
        s += body;
        s += QStringLiteral(" }\n");
    };

    // Buttons. A plain push button is the filled one.
    rule(QStringLiteral("QPushButton"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 7px; "
                        "padding: 12px 20px; min-height: 20px; min-width: 24px;")
             .arg(accent, onAccent));
    rule(QStringLiteral("QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral("QPushButton:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));
    rule(QStringLiteral("QPushButton:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(disabledBg, disabledFg));

    rule(QStringLiteral("QPushButton[variant=\"elevated\"]"),
         QStringLiteral("padding: 10px 24px; min-width: 16px;"));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.accentHover(), 0.2), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.accentDeep(), 0.3), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(sunken, css(p.disabled())));

    rule(QStringLiteral("QPushButton[variant=\"outlined\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; padding: 11px 19px;")
             .arg(sunken, ink, css(p.lineStrong())));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.sunken()))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.10), p.sunken()))));
    rule(QStringLiteral("QPushButton[variant=\"outlined\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1; border-color: %2;")
             .arg(disabledFg, disabledBg));

    rule(QStringLiteral("QPushButton[variant=\"text\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 16px; min-height: 28px; "
                        "min-width: 12px;")
             .arg(accent));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accent(), 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accent(), 0.10))));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));

    // The sign-in screens' large buttons and their muted text button.
    rule(QStringLiteral("QPushButton[tall=\"true\"]"),
         QStringLiteral("border-radius: 12px; min-height: 28px;"));
    rule(QStringLiteral("QPushButton[variant=\"text\"][muted=\"true\"]"),
         QStringLiteral("color: %1;").arg(css(p.muted())));
    // Buttons of the settings screens that remove something.
    rule(QStringLiteral("QPushButton[variant=\"text\"][tone=\"danger\"]"),
         QStringLiteral("color: %1;").arg(css(p.danger())));
    rule(QStringLiteral("QPushButton[fill=\"danger\"]"),
         QStringLiteral("background-color: %1; color: #FFFFFF;").arg(css(p.danger())));
    rule(QStringLiteral("QPushButton[fill=\"danger\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(disabledBg, disabledFg));

    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 16px; min-height: 28px; "
                        "min-width: 12px;")
             .arg(css(p.danger())));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.danger(), 0.08))));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.danger(), 0.10))));
    rule(QStringLiteral("QPushButton[variant=\"dangerText\"]:disabled"),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));

    rule(QStringLiteral("QPushButton[variant=\"tonal\"]"),
         QStringLiteral("background-color: %1; color: %2; padding: 6px 16px; min-height: 20px;")
             .arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.accentTintStrong())));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2;").arg(sunken, css(p.disabled())));

    rule(QStringLiteral("QToolButton"),
         QStringLiteral(
             "background-color: transparent; color: %1; border: none; border-radius: 5px; padding: 4px;")
             .arg(css(p.ink2())));
    rule(QStringLiteral("QToolButton[variant=\"icon\"], QPushButton[variant=\"icon\"]"),
         QStringLiteral("background-color: transparent; color: %1; border: none; border-radius: 22px; "
                        "padding: 0px; min-width: 44px; min-height: 44px;")
             .arg(css(p.ink2())));
    const QString iconButtons = QStringLiteral("QToolButton%1, QPushButton[variant=\"icon\"]%1");
    rule(iconButtons.arg(QStringLiteral(":hover")),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.ink2(), 0.08))));
    rule(iconButtons.arg(QStringLiteral(":pressed")),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.ink2(), 0.10))));
    rule(iconButtons.arg(QStringLiteral(":disabled")),
         QStringLiteral("background-color: transparent; color: %1;").arg(disabledFg));
    rule(QStringLiteral("QToolButton::menu-indicator"), QStringLiteral("image: none; width: 0px;"));

    rule(QStringLiteral("QPushButton[variant=\"fab\"], QToolButton[variant=\"fab\"]"),
         QStringLiteral(
             "background-color: %1; color: %2; border: none; border-radius: 10px; padding: 0px 16px; "
             "min-width: 24px; min-height: 56px;")
             .arg(accent, onAccent));
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:hover, QToolButton[variant=\"fab\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:pressed, QToolButton[variant=\"fab\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));

    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"], QToolButton[variant=\"fabSmall\"]"),
         QStringLiteral("background-color: %1; color: %2; border: none; border-radius: 12px; padding: 0px; "
                        "min-width: 40px; max-width: 40px; min-height: 40px; max-height: 40px;")
             .arg(accent, onAccent));
    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"]:hover, QToolButton[variant=\"fabSmall\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.08), p.accent()))));
    rule(QStringLiteral(
             "QPushButton[variant=\"fabSmall\"]:pressed, QToolButton[variant=\"fabSmall\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.onAccent(), 0.10), p.accent()))));

    // Keyboard focus: the ring around a button, in place of the base style's dotted rectangle. The border
    // takes the place of padding, so a button keeps its size.
    const QString ring = css(p.ring());
    rule(QStringLiteral("QPushButton:focus"),
         QStringLiteral("outline: none; border: 2px solid %1; background-clip: padding; padding: 10px 18px;")
             .arg(ring));
    rule(QStringLiteral("QPushButton[variant=\"elevated\"]:focus"), QStringLiteral("padding: 8px 22px;"));
    rule(QStringLiteral("QPushButton[variant=\"text\"]:focus, QPushButton[variant=\"dangerText\"]:focus"),
         QStringLiteral("padding: 6px 14px;"));
    rule(QStringLiteral("QPushButton[variant=\"tonal\"]:focus"), QStringLiteral("padding: 4px 14px;"));
    rule(QStringLiteral("QPushButton[variant=\"listRow\"]:focus"), QStringLiteral("padding: 2px 14px;"));
    rule(QStringLiteral("QToolButton:focus"),
         QStringLiteral("outline: none; border: 2px solid %1; padding: 2px;").arg(ring));
    rule(QStringLiteral("QToolButton[variant=\"icon\"]:focus, QPushButton[variant=\"icon\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0px; min-width: 40px; min-height: 40px;").arg(ring));
    rule(QStringLiteral("QPushButton[variant=\"fab\"]:focus, QToolButton[variant=\"fab\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 0px 14px; min-height: 52px;").arg(ring));
    rule(QStringLiteral("QPushButton[variant=\"fabSmall\"]:focus, QToolButton[variant=\"fabSmall\"]:focus"),
         QStringLiteral("border: 2px solid %1; min-width: 36px; max-width: 36px; min-height: 36px; "
                        "max-height: 36px;")
             .arg(ring));

    // Chips.
    rule(QStringLiteral("QPushButton[variant=\"chip\"], QLabel[variant=\"chip\"]"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                        "padding: 3px 11px; min-height: 18px; min-width: 0px; %4")
             .arg(sunken, css(text.labelMedium.color), line, fontCss(text.labelMedium)));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink2(), 0.08), p.sunken()))));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:checked"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:checked:hover"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.accentTint()))));
    rule(QStringLiteral("QPushButton[variant=\"chip\"]:disabled"),
         QStringLiteral("background-color: %1; color: %2; border-color: %1;").arg(disabledBg, disabledFg));

    rule(QStringLiteral("QPushButton[variant=\"chip\"]:focus"),
         QStringLiteral("border: 2px solid %1; padding: 2px 10px;").arg(ring));

    // Inputs.
    const QString inputs =
        QStringLiteral("QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox");
    auto eachInput = [](const QString& state) {
        QStringList selectors;
        for (const char* cls : {"QLineEdit", "QTextEdit", "QPlainTextEdit", "QAbstractSpinBox", "QComboBox"})
            selectors << QString::fromLatin1(cls) + state;
        return selectors.join(QStringLiteral(", "));
    };
    rule(inputs, QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                                "padding: 11px 15px; selection-background-color: %4; selection-color: %2;")
                     .arg(sunken, ink, line, css(p.accentTintStrong())));
    rule(eachInput(QStringLiteral(":focus")),
         QStringLiteral("border: 2px solid %1; padding: 10px 14px;").arg(accent));
    rule(eachInput(QStringLiteral("[error=\"true\"]")),
         QStringLiteral("border: 1px solid %1;").arg(css(p.danger())));
    rule(eachInput(QStringLiteral("[error=\"true\"]:focus")),
         QStringLiteral("border: 2px solid %1; padding: 10px 14px;").arg(css(p.danger())));
    rule(eachInput(QStringLiteral(":disabled")),
         QStringLiteral("border: 1px solid %1; color: %2; padding: 11px 15px;")
             .arg(css(p.lineFaint()), css(p.disabled())));
    // Arrows of combo and spin boxes: the sheet can only show image files, so tinted copies are written.
    const QColor arrow = p.muted();
    const QString down = tintedIconFile(QStringLiteral("expand_more"), arrow);
    const QString up = tintedIconFile(QStringLiteral("expand_less"), arrow);
    rule(QStringLiteral("QComboBox::drop-down"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: center right; width: 36px; border: none;"));
    if (!down.isEmpty()) {
        rule(QStringLiteral("QComboBox::down-arrow"),
             QStringLiteral("image: url(%1); width: 20px; height: 20px;").arg(down));
    }
    rule(QStringLiteral("QAbstractSpinBox::up-button"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: top right; width: 32px; border: none; "
             "margin-top: 6px;"));
    rule(QStringLiteral("QAbstractSpinBox::down-button"),
         QStringLiteral(
             "subcontrol-origin: border; subcontrol-position: bottom right; width: 32px; border: none; "
             "margin-bottom: 6px;"));
    if (!up.isEmpty() && !down.isEmpty()) {
        rule(QStringLiteral("QAbstractSpinBox::up-arrow"),
             QStringLiteral("image: url(%1); width: 16px; height: 16px;").arg(up));
        rule(QStringLiteral("QAbstractSpinBox::down-arrow"),
             QStringLiteral("image: url(%1); width: 16px; height: 16px;").arg(down));
    }
    // Calendars (date pickers): a plain header in the dialog card's colours.
    rule(QStringLiteral("QCalendarWidget QWidget#qt_calendar_navigationbar"),
         QStringLiteral("background-color: %1;").arg(css(p.raised())));
    rule(QStringLiteral("QCalendarWidget QToolButton"),
         QStringLiteral("color: %1; padding: 4px 8px;").arg(ink));
    // The days paint their own selection.
    rule(QStringLiteral("QCalendarWidget QAbstractItemView"),
         QStringLiteral("background-color: %1; selection-background-color: transparent; outline: 0px;")
             .arg(css(p.raised())));
    const QString previous = tintedIconFile(QStringLiteral("chevron_left"), p.ink2());
    const QString next = tintedIconFile(QStringLiteral("chevron_right"), p.ink2());
    if (!previous.isEmpty() && !next.isEmpty()) {
        rule(QStringLiteral("QCalendarWidget QToolButton#qt_calendar_prevmonth"),
             QStringLiteral("qproperty-icon: url(%1);").arg(previous));
        rule(QStringLiteral("QCalendarWidget QToolButton#qt_calendar_nextmonth"),
             QStringLiteral("qproperty-icon: url(%1);").arg(next));
    }
    // A drop-down's list opens as tall as its entries (up to the screen, see the style), without the
    // scroll arrows of the pop-up form, which take room from the last entry.
    rule(QStringLiteral("QComboBox"), QStringLiteral("combobox-popup: 0;"));
    rule(QStringLiteral("QComboBox QAbstractItemView"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; outline: 0px; "
                        "selection-background-color: %4; selection-color: %2;")
             .arg(css(p.surface()), ink, line, css(p.accentTint())));
    // Read-only rich text views are not inputs.
    rule(QStringLiteral("QTextBrowser, QTextBrowser:focus, QTextBrowser:disabled"),
         QStringLiteral("background-color: transparent; border: none; padding: 0px; color: %1;").arg(ink));

    // Surfaces.
    rule(QStringLiteral("QFrame[variant=\"card\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 10px;")
             .arg(css(p.surface()), line));
    rule(QStringLiteral("QFrame[variant=\"card\"]:focus"), QStringLiteral("border: 2px solid %1;").arg(ring));
    rule(QStringLiteral("QFrame[variant=\"dialog\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 10px;")
             .arg(css(p.raised()), line));
    rule(QStringLiteral("QFrame[variant=\"sheet\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-top-left-radius: 14px; "
                        "border-top-right-radius: 14px; border-bottom-left-radius: 0px; "
                        "border-bottom-right-radius: 0px;")
             .arg(css(p.raised()), line));
    rule(QStringLiteral("QFrame[variant=\"appBar\"], QFrame[variant=\"navigation\"]"),
         QStringLiteral("background-color: %1; border: none;").arg(css(p.surface())));
    rule(QStringLiteral("QFrame[variant=\"divider\"]"),
         QStringLiteral("background-color: %1; border: none;").arg(line));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"]"),
         QStringLiteral("background-color: %1; border: 1px solid %2; border-radius: 7px;").arg(sunken, line));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QLabel"),
         QStringLiteral("color: %1; background: transparent; border: none; %2")
             .arg(ink, fontCss(text.bodyMedium)));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QPushButton"),
         QStringLiteral("background-color: transparent; color: %1; padding: 8px 12px; min-height: 20px;")
             .arg(css(p.accentLight())));
    rule(QStringLiteral("QFrame[variant=\"snackBar\"] QPushButton:hover"),
         QStringLiteral("background-color: %1;").arg(css(withAlpha(p.accentLight(), 0.08))));

    // List rows.
    rule(QStringLiteral("QFrame[variant=\"listRow\"], QPushButton[variant=\"listRow\"]"),
         QStringLiteral("background-color: transparent; color: %1; border: none; border-radius: 7px; "
                        "padding: 4px 16px; text-align: left;")
             .arg(ink));
    rule(QStringLiteral("QFrame[variant=\"listRow\"]:hover, QPushButton[variant=\"listRow\"]:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.hover())));
    rule(QStringLiteral("QPushButton[variant=\"listRow\"]:pressed"),
         QStringLiteral("background-color: %1;").arg(css(p.pressed())));
    // Lists and trees lie on the page; tables (a calendar's days among them) keep the palette's base and
    // highlight.
    rule(QStringLiteral("QAbstractItemView"),
         QStringLiteral("color: %1; border: none; outline: 0px;").arg(ink));
    rule(QStringLiteral("QListView, QTreeView"),
         QStringLiteral("background-color: transparent; selection-background-color: %1; selection-color: %2;")
             .arg(css(p.accentTint()), ink));
    rule(QStringLiteral("QListView::item, QTreeView::item"),
         QStringLiteral("padding: 4px 16px; border-radius: 7px;"));
    rule(QStringLiteral("QListView::item:hover, QTreeView::item:hover"),
         QStringLiteral("background-color: %1;").arg(css(p.hover())));
    rule(QStringLiteral("QListView::item:selected, QTreeView::item:selected"),
         QStringLiteral("background-color: %1; color: %2;").arg(css(p.accentTint()), ink));
    rule(
        QStringLiteral("QHeaderView::section"),
        QStringLiteral("background-color: transparent; color: %1; border: none; border-bottom: 1px solid %2; "
                       "padding: 6px 16px;")
            .arg(css(p.muted()), line));

    // Tabs.
    rule(QStringLiteral("QTabWidget::pane"),
         QStringLiteral("border: none; border-top: 1px solid %1;").arg(line));
    rule(QStringLiteral("QTabBar"), QStringLiteral("background: transparent; qproperty-drawBase: 0;"));
    rule(QStringLiteral("QTabBar::tab"),
         QStringLiteral(
             "background: transparent; color: %1; border: none; border-bottom: 2px solid transparent; "
             "margin: 0px 12px; padding: 12px 0px 10px 0px;")
             .arg(css(p.muted())));
    rule(QStringLiteral("QTabBar::tab:selected"),
         QStringLiteral("color: %1; border-bottom: 2px solid %2;").arg(ink, accent));
    rule(QStringLiteral("QTabBar::tab:hover:!selected"), QStringLiteral("color: %1;").arg(css(p.ink2())));

    // Scroll bars.
    rule(QStringLiteral("QScrollBar:vertical"),
         QStringLiteral("background: transparent; width: 10px; margin: 0px; border: none;"));
    rule(QStringLiteral("QScrollBar:horizontal"),
         QStringLiteral("background: transparent; height: 10px; margin: 0px; border: none;"));
    rule(QStringLiteral("QScrollBar::handle"),
         QStringLiteral("background: %1; border-radius: 3px; margin: 2px;").arg(css(p.lineStrong())));
    rule(QStringLiteral("QScrollBar::handle:vertical"), QStringLiteral("min-height: 32px;"));
    rule(QStringLiteral("QScrollBar::handle:horizontal"), QStringLiteral("min-width: 32px;"));
    rule(QStringLiteral("QScrollBar::handle:hover, QScrollBar::handle:pressed"),
         QStringLiteral("background: %1;").arg(css(p.faint())));
    rule(QStringLiteral("QScrollBar::add-line, QScrollBar::sub-line"),
         QStringLiteral("width: 0px; height: 0px; border: none; background: none;"));
    rule(QStringLiteral("QScrollBar::add-page, QScrollBar::sub-page"), QStringLiteral("background: none;"));

    // Menus and tooltips.
    rule(QStringLiteral("QMenu"),
         QStringLiteral(
             "background-color: %1; color: %2; border: 1px solid %3; border-radius: 7px; padding: 4px;")
             .arg(css(p.surface()), ink, line));
    rule(QStringLiteral("QMenu::item"),
         QStringLiteral("background: transparent; padding: 8px 16px; border-radius: 5px;"));
    rule(QStringLiteral("QMenu::item:selected"),
         QStringLiteral("background-color: %1;").arg(css(over(withAlpha(p.ink(), 0.08), p.surface()))));
    rule(QStringLiteral("QMenu::item:disabled"), QStringLiteral("color: %1;").arg(css(p.disabled())));
    rule(QStringLiteral("QMenu::separator"),
         QStringLiteral("height: 1px; background: %1; margin: 4px 8px;").arg(line));
    rule(QStringLiteral("QToolTip"),
         QStringLiteral("background-color: %1; color: %2; border: 1px solid %3; border-radius: 5px; "
                        "padding: 4px 8px; %4")
             .arg(sunken, ink, line, fontCss(text.labelMedium)));

    // Progress.
    rule(QStringLiteral("QProgressBar"),
         QStringLiteral("background-color: %1; border: none; border-radius: 2px; color: transparent; "
                        "text-align: center;")
             .arg(sunken));
    rule(QStringLiteral("QProgressBar::chunk"),
         QStringLiteral("background-color: %1; border-radius: 2px;").arg(accent));

    // Text roles.
    for (TextRole role : allRoles) {
        const TextStyle& t = text.style(role);
        rule(QStringLiteral("*[textRole=\"%1\"]").arg(QLatin1String(roleName(role))),
             QStringLiteral("color: %1; %2").arg(css(t.color), fontCss(t)));
    }
    return s;
}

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

QPalette platformPalette() {
    return savedPlatformPalette().value_or(QGuiApplication::palette());
}

void applyTheme(QApplication& app, const VorlinColors& palette) {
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
    QToolTip::setPalette(pal);
    // The window's own palette is applied again once it stands: its sheet is made once.
    static std::optional<std::pair<VorlinColors, QString>> made;
    if (!made || made->first != palette)
        made.emplace(palette, AppTheme::styleSheet(palette));
    if (app.styleSheet() != made->second)
        app.setStyleSheet(made->second);

    const SnackBarTheme snack = AppTheme::snackBarTheme(palette);
    kit::ui::setSnackBarStyle({.background = snack.background,
                               .text = snack.content.color,
                               .border = snack.border,
                               .actionText = snack.actionText,
                               .errorBackground = palette.danger(),
                               .errorText = palette.onAccent(),
                               .cornerRadius = snack.radius,
                               .floating = snack.floating});
    kit::ui::setDialogStyle({.barrier = QColor(0, 0, 0, 138),
                             .background = palette.raised(),
                             .border = palette.line(),
                             .cornerRadius = 10});
}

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
    widget->updateGeometry();
    widget->update();
}

} // namespace vorlin
